/*
 * Paints a window of the model's bars and turns mouse input into changes of that model. Each paint
 * reads symbol, quote, bars and offset afresh, takes the price range from the bars in view and
 * maps prices to pixels through it. A pan runs from press to release: the press keeps the start
 * position and offset, each move derives a new offset from them, and the release ends the pan and
 * lets the model look for older history.
 */
#include "widgets/chart/plain_candle_canvas.h"

#include "app_globals.h"
#include "services/trade/zoln_symbols.h"
#include "widgets/chart/chart_area_model.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// Taken off the width both in the plot and in _barWidth(), so that a dragged pixel and a painted
// one stand for the same share of a bar.
constexpr int scaleWidth = 64; // the price scale on the right
constexpr int headerHeight = 22;

const QColor rising = QColor::fromRgba(0xFF00C853); // the chart is always green for rising
const QColor falling = QColor::fromRgba(0xFFFF1744);

QColor textColor()
{
    return isDarkUi ? QColor::fromRgba(0xFFB0B0C8) : QColor::fromRgba(0xFF4A4A60);
}

QColor gridColor()
{
    return isDarkUi ? QColor::fromRgba(0xFF1E1E30) : QColor::fromRgba(0xFFD8DAE4);
}

} // namespace

PlainCandleCanvas::PlainCandleCanvas(ChartAreaModel &model,
                                     std::function<QString(const QString &)> t, QWidget *parent)
    : QWidget(parent), _model(model), _t(std::move(t))
{
    setObjectName(QStringLiteral("chartCanvas"));
    setMinimumSize(120, 80);
    setCursor(Qt::CrossCursor);
}

// Pixels per bar, 7 for a widget 764 wide showing 100 bars. Both lower limits of 1 keep the result
// finite and above zero, as mouseMoveEvent() divides by it.
double PlainCandleCanvas::_barWidth() const
{
    return double(std::max(1, width() - scaleWidth)) / std::max(1, _model.visibleBars());
}

void PlainCandleCanvas::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), isDarkUi ? QColor(Qt::black) : QColor::fromRgba(0xFFE8EAF0));
    const QString symbol = _model.activeSymbol();
    const int digits = int(ZolnSymbols::digits(symbol));
    p.setPen(textColor());
    QString header = symbol + QLatin1Char(' ') + _model.activePeriod();
    // The quote may still belong to another symbol, whose prices must not stand under this one's
    // name.
    if (_model.quoteSymbol() == symbol && _model.bid() > 0)
        header += QStringLiteral("    Bid %1    Ask %2")
                      .arg(_model.bid(), 0, 'f', digits)
                      .arg(_model.ask(), 0, 'f', digits);
    p.drawText(QRect(8, 0, width() - 16, headerHeight), Qt::AlignVCenter | Qt::AlignLeft, header);

    if (!_model.tabLoaded()) {
        p.drawText(rect(), Qt::AlignCenter,
                   _t(_model.tabNoData() ? QStringLiteral("kline_no_data")
                                         : QStringLiteral("kline_loading")));
        return;
    }
    const CandleList &bars = _model.candles();
    // The offset counts the bars hidden past the right edge: of 500 bars with an offset of 20 and
    // 100 visible, indices 380 to 479 are painted. The indexing below relies on an offset of zero
    // or more.
    const int end = int(bars.size()) - _model.barOffset();
    const int begin = std::max(0, end - _model.visibleBars());
    // Also covers an empty list, so bars[begin] and bars.last() below have a bar to read.
    if (end <= begin)
        return;
    double high = bars[begin].high;
    double low = bars[begin].low;
    for (int i = begin; i < end; ++i) {
        high = std::max(high, bars[i].high);
        low = std::min(low, bars[i].low);
    }
    // A flat range would make yOf() divide by zero. Bars all at 100 get 99.9 to 100.1; the 1e-9
    // serves a price of 0.
    if (!(high > low)) {
        high += std::abs(high) * 0.001 + 1e-9;
        low -= std::abs(low) * 0.001 + 1e-9;
    }
    const QRectF plot(0, headerHeight, width() - scaleWidth, height() - headerHeight - 8);
    const double pad = (high - low) * 0.05;
    high += pad;
    low -= pad;
    const auto yOf = [&](double price) {
        return plot.top() + (high - price) / (high - low) * plot.height();
    };

    // The newest bar of the whole list, not of the window, so after panning back its close can lie
    // outside the scale.
    const double last = bars.last().close;
    const bool lastShown = last >= low && last <= high;
    for (int k = 0; k <= 4; ++k) {
        const double price = low + (high - low) * k / 4.0;
        const double y = yOf(price);
        p.setPen(gridColor());
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        // Labels and tag are both 16 px high and centred on their price, so they overlap when
        // closer than that.
        if (lastShown && std::abs(y - yOf(last)) < 16)
            continue; // the last price's tag stands there
        p.setPen(textColor());
        p.drawText(QRectF(plot.right() + 4, y - 8, scaleWidth - 6, 16),
                   Qt::AlignVCenter | Qt::AlignLeft, QString::number(price, 'f', digits));
    }

    const double w = _barWidth();
    const double body = std::max(1.0, w * 0.7);
    for (int i = begin; i < end; ++i) {
        const Candle &bar = bars[i];
        const QColor color = bar.close >= bar.open ? rising : falling;
        const double x = plot.left() + (i - begin + 0.5) * w;
        p.setPen(color);
        p.drawLine(QPointF(x, yOf(bar.high)), QPointF(x, yOf(bar.low)));
        const double top = yOf(std::max(bar.open, bar.close));
        const double bottom = yOf(std::min(bar.open, bar.close));
        // A bar that closes where it opened still gets a body one pixel high.
        p.fillRect(QRectF(x - body / 2, top, body, std::max(1.0, bottom - top)), color);
    }

    // Painted after the candles so that the line and its tag lie over them.
    if (lastShown) {
        const double y = yOf(last);
        p.setPen(QPen(QColor::fromRgba(0xFF7B68EE), 1, Qt::DashLine));
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        const QRectF tag(plot.right() + 1, y - 8, scaleWidth - 2, 16);
        p.fillRect(tag, QColor::fromRgba(0xFF7B68EE));
        p.setPen(Qt::white);
        p.drawText(tag.adjusted(3, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   QString::number(last, 'f', digits));
    }
}

void PlainCandleCanvas::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    _panStartX = event->position().x();
    _panStartOffset = _model.barOffset();
}

void PlainCandleCanvas::mouseMoveEvent(QMouseEvent *event)
{
    if (!_panStartX)
        return;
    // Dragging to the right brings older bars into view.
    const double bars = (event->position().x() - *_panStartX) / _barWidth();
    // Counted from the start of the drag, not from the last move, so rounding never adds up. With
    // 7 px bars, 24 px to the right is 3.43 bars, and an offset of 20 becomes 23.
    _model.setBarOffset(_panStartOffset + int(std::lround(bars)));
}

void PlainCandleCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !_panStartX)
        return;
    // Ends the pan, so later moves are ignored until the next left press.
    _panStartX.reset();
    _model._maybeLoadOlderHistory();
}

void PlainCandleCanvas::wheelEvent(QWheelEvent *event)
{
    // Each event zooms one step whatever the size of its delta; a purely sideways scroll has 0
    // here and zooms neither way.
    const int delta = event->angleDelta().y();
    if (delta > 0)
        _model.zoomIn();
    else if (delta < 0)
        _model.zoomOut();
    event->accept();
}
