/*
 * Lays JSON candles out as lines and rectangles for a given size, and paints that geometry in a
 * separate step. Both layouts, mini() and tick(), take their price range from priceRange() and
 * their candles from place(); tick() adds a price grid and a line at the last close. The view runs
 * its builder on each resize and keeps the result, so a paint only draws. Missing candles or a
 * flat price range give an empty sketch, which paints nothing.
 */
#include "widgets/chart_tools/candle_sketch.h"

#include "base/app_globals.h"
#include "services/trade/market_api_service.h"
#include "ui/colors.h"
#include "ui/dialog_parts.h"
#include "widgets/chart_tools/market_data_text.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// The area the candles fill, starting at x = 0. A body takes bodyFactor of its candle's slot, held
// between bodyMin and bodyMax pixels.
struct Frame {
    double top = 0;
    double height = 0;
    double width = 0;
    double bodyFactor = 0.6, bodyMin = 1, bodyMax = 12;
};

double price(const Json &candle, const char *key)
{
    return MarketApiService::priceOf(candle, key);
}

// The greatest high and the least low of the candles from `first` on; false when the range is
// flat (or there are none).
bool priceRange(const Json &candles, size_t first, double *maxHigh, double *minLow)
{
    if (first >= candles.size())
        return false;
    double high = price(candles[first], "high"), low = price(candles[first], "low");
    for (size_t i = first; i < candles.size(); ++i) {
        high = std::max(high, price(candles[i], "high"));
        low = std::min(low, price(candles[i], "low"));
    }
    *maxHigh = high;
    *minLow = low;
    return high > low;
}

// The candles from `first` on, side by side over the frame; empty when the range is flat.
CandleSketch place(const Json &candles, size_t first, const Frame &frame)
{
    CandleSketch sketch;
    double high = 0, low = 0;
    if (!priceRange(candles, first, &high, &low))
        return sketch;
    // At least 1, since priceRange() has already turned down an empty range.
    const size_t n = candles.size() - first;
    const double slot = frame.width / double(n);
    // With the default limits, 40 candles over 300 px have slots of 7.5 and bodies of 4.5; 200
    // candles have slots of 1.5, and their bodies of 0.9 are raised to 1.
    const double body = std::clamp(slot * frame.bodyFactor, frame.bodyMin, frame.bodyMax);
    // The highest price lands on the frame's top and the lowest on its bottom; the range is above
    // zero here, so the division holds.
    const auto y = [&](double v) { return frame.top + (high - v) / (high - low) * frame.height; };
    for (size_t i = 0; i < n; ++i) {
        const Json &candle = candles[first + i];
        const double open = price(candle, "open"), close = price(candle, "close");
        const double x = double(i) * slot + slot / 2;
        QRectF rect(QPointF(x - body / 2, y(std::max(open, close))),
                    QPointF(x + body / 2, y(std::min(open, close))));
        // An open equal to the close gives a rectangle of no height, which would not show; it
        // grows to 0.8 px, and by as much in width.
        if (rect.height() < 0.8)
            rect.adjust(-0.4, -0.4, 0.4, 0.4);
        sketch.candles.append(CandleGlyph{
            QLineF(x, y(price(candle, "high")), x, y(price(candle, "low"))), rect, close >= open});
    }
    return sketch;
}

} // namespace

namespace CandleSketches {

CandleSketch mini(const Json &candles, QSizeF size)
{
    if (!candles.is_array() || candles.empty())
        return {};
    // Only the last 40 candles: of 60, the first one placed is number 20. The size is compared
    // before subtracting because the unsigned difference would wrap round for a shorter list.
    const size_t first = candles.size() > 40 ? candles.size() - 40 : 0;
    // Height comes before width in Frame, the reverse of QSizeF.
    return place(candles, first, Frame{0, size.height(), size.width()});
}

// Used to measure the labels and then carried in the sketch for painting them, so the measured
// room fits. The size is in pixels, as the layout's distances are.
QFont tickLabelFont()
{
    QFont font;
    font.setPixelSize(10);
    return font;
}

CandleSketch tick(const Json &candles, QSizeF size)
{
    constexpr double top = 8, bottom = 22, leastLabels = 50, labelGap = 3;
    const double h = size.height() - top - bottom;
    // The labels take at least leastLabels of the width, so a narrower sketch is turned down
    // before any text is measured.
    if (!candles.is_array() || candles.empty() || h <= 0 || size.width() <= leastLabels)
        return {};
    double high = 0, low = 0;
    if (!priceRange(candles, 0, &high, &low))
        return {};
    // The labels keep their five decimals; the room at the right grows to the widest of them.
    QStringList labels;
    const QFont font = tickLabelFont();
    const QFontMetricsF metrics(font);
    double widest = 0;
    for (int j = 0; j <= 5; ++j) {
        labels << MarketDataText::fixed(high - j * (high - low) / 5, 5);
        widest = std::max(widest, metrics.horizontalAdvance(labels.last()));
    }
    // A widest label of 52.3 px gives 53 + 3 + 1 = 57; one of 40 px leaves the room at 50.
    const double room = std::max(leastLabels, std::ceil(widest) + labelGap + 1);
    const double w = size.width() - room;
    if (w <= 0)
        return {};
    // The labels had to be measured first, as the candles get only the width they leave. place()
    // finds the same price range again, so candles and grid share one scale.
    CandleSketch sketch = place(candles, 0, Frame{top, h, w, 0.65, 1.5, 14});
    sketch.labelFont = font;
    sketch.labelWidth = room - labelGap;
    for (int j = 0; j <= 5; ++j) {
        // Step j lies at the price of label j: the high at the top, the low at top + h.
        const double y = top + j * h / 5;
        sketch.grid.append(
            PriceGridLine{QLineF(0, y, w, y), QPointF(w + labelGap, y - 6), labels[j]});
    }
    const double close = price(candles.back(), "close");
    // The mapping place() uses, written out again; the two must stay alike or the line misses the
    // last candle's close.
    const double y = top + (high - close) / (high - low) * h;
    sketch.lastClose = QLineF(0, y, w, y);
    return sketch;
}

void paint(QPainter &painter, const CandleSketch &sketch)
{
    // The painter is the caller's, so its pen, font and hints are put back at the end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A sketch from mini() has no grid, and its label font is never set.
    if (!sketch.grid.isEmpty()) {
        const QColor line = QColor::fromRgba(isDarkUi ? 0xFF333333 : 0xFFD8DCE4);
        painter.setFont(sketch.labelFont);
        const double labelHeight = QFontMetricsF(sketch.labelFont).height();
        for (const PriceGridLine &grid : sketch.grid) {
            painter.setPen(QPen(line, 0.5));
            painter.drawLine(grid.line);
            painter.setPen(DialogParts::greyText());
            painter.drawText(QRectF(grid.labelAt, QSizeF(sketch.labelWidth, labelHeight)),
                             Qt::AlignLeft | Qt::AlignTop, grid.label);
        }
    }
    for (const CandleGlyph &candle : sketch.candles) {
        const QColor colour = candle.rising ? Colors::green : Colors::red;
        painter.setPen(QPen(colour, 1));
        painter.drawLine(candle.wick);
        painter.fillRect(candle.body, colour);
    }
    if (sketch.lastClose) {
        painter.setPen(QPen(Colors::green, 0.8));
        painter.drawLine(*sketch.lastClose);
    }
    painter.restore();
}

} // namespace CandleSketches

CandleSketchView::CandleSketchView(Builder builder, Json candles, QWidget *parent)
    : QWidget(parent), _builder(std::move(builder)), _candles(std::move(candles))
{
    // Mouse events pass through to what lies beneath, as if the sketch were not there.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CandleSketchView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The geometry holds pixels of one size, so it is stale after any resize.
    _sketch = _builder(_candles, QSizeF(size()));
    update();
}

void CandleSketchView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    CandleSketches::paint(painter, _sketch);
}
