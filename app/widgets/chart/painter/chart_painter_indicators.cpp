// The indicator step of a frame: overlays on the price area and the renderers of the sub-chart
// pane, each reading the series cut to the shown window (entry k belongs to window bar k).
#include "widgets/chart/painter/chart_painter.h"

#include "ui/colors.h"
#include "widgets/chart/indicators/indicator_codes.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace C = IndicatorCode;

namespace {

using Colors::withAlpha;

} // namespace

// Walks the cached indicators in their order, so a later one paints over an earlier one. A code
// that is neither overlay nor pane draws nothing. The pane renderers only queue their names
// through _paneLabel; _drawPaneLabels places them once all are known.
void ChartPainter::_drawIndicators(QPainter &p)
{
    p.setRenderHint(QPainter::Antialiasing, true);
    // The list outlives the call, so without this the labels of the last pass would be drawn
    // again.
    _paneLabels.clear();
    for (IndicatorLines &entry : _cache.lines()) {
        const QString &code = entry.def.type();
        if (C::isOverlay(code)) {
            _drawOverlay(p, entry);
        } else if (C::isPane(code)) {
            // Without volume data these two get the notice instead of a line, and the continue
            // also keeps their label out of the row.
            if ((code == C::OBV || code == C::MFI) && !_cache.hasVolumeData()) {
                _drawNoVolumeNotice(p);
                continue;
            }
            // Lines that leave the pane's scale end at its edges, never over the candles.
            p.save();
            // Intersecting keeps a clip the caller has set. The restore below lifts this one,
            // since a following overlay must reach the price area again.
            p.setClipRect(QRectF(0, _frame.paneTop(), _frame.width, _frame.paneContentHeight()),
                          Qt::IntersectClip);
            _drawPaneIndicator(p, entry);
            p.restore();
        }
    }
    _drawPaneLabels(p);
    p.setRenderHint(QPainter::Antialiasing, false);
}

void ChartPainter::_drawOverlay(QPainter &p, IndicatorLines &entry)
{
    const QString &code = entry.def.type();
    const QColor colour = QColor::fromRgba(entry.def.color());
    const bool dashed = entry.def.dashed();
    const auto &lines = entry.lines;
    // Comes before the empty check because the profile is built from the cache's buckets, not from
    // entry.lines.
    if (code == C::VP)
        return _drawVolumeProfile(p, entry, colour);
    if (lines.empty())
        return;
    // Only an empty list is caught above, so the number of series must fit the code: three here
    // and for Donchian, four for Ichimoku. The user's dash choice applies to the middle line; the
    // outer two are dashed and fainter whatever was chosen.
    if (code == C::BOLL || code == C::Envelopes) { // middle, upper, lower
        _drawIndicatorLine(p, _cut(lines[0]), colour, dashed);
        _drawIndicatorLine(p, _cut(lines[1]), withAlpha(colour, 0xA0), true);
        _drawIndicatorLine(p, _cut(lines[2]), withAlpha(colour, 0xA0), true);
    } else if (code == C::Donchian) { // upper, middle, lower
        _drawIndicatorLine(p, _cut(lines[0]), colour, dashed);
        _drawIndicatorLine(p, _cut(lines[2]), colour, dashed);
        _drawIndicatorLine(p, _cut(lines[1]), withAlpha(colour, 0xA0), true);
    } else if (code == C::Ichimoku) {
        _drawIndicatorLine(p, _cut(lines[0]), colour, dashed);
        _drawIndicatorLine(p, _cut(lines[1]), withAlpha(colour, 0xC8), false);
        // The last two lines take the palette's rising and falling colours, so the indicator's own
        // colour shows only in the first two.
        _drawIndicatorLine(p, _cut(lines[2]), withAlpha(_palette.rising, 0x78), true);
        _drawIndicatorLine(p, _cut(lines[3]), withAlpha(_palette.falling, 0x78), true);
    } else if (code == C::Supertrend) {
        _drawSupertrend(p, _cut(lines[0]), entry.direction);
    } else if (code == C::PSAR) {
        _drawPsar(p, _cut(lines[0]), colour);
    } else {
        _drawIndicatorLine(p, _cut(lines[0]), colour, dashed);
    }
}

void ChartPainter::_drawSupertrend(QPainter &p, Values line,
                                   const IndicatorMath::Directions &direction)
{
    // The line is cut to the window but the directions are not, so bar k is looked up at the
    // window's start plus k: with a start of 100, bar 5 reads direction[105].
    const std::size_t offset = std::min(std::size_t(_window.start), direction.size());
    const auto rising = [&](std::size_t k) {
        const std::size_t at = offset + k;
        // A bar with no direction counts as rising, as does a direction of 0.
        return at >= direction.size() || direction[at] >= 0;
    };
    _upLines.clear();
    _downLines.clear();
    const auto point = [&](std::size_t k) {
        return QPointF(double(k) * _slot + _slot / 2, _scale.priceToY(line[k]));
    };
    // Starts at 1 because each segment joins bar k - 1 to bar k; a non-finite value at either end
    // leaves a gap. The left bar gives the colour: with directions 1, 1, -1 the first two segments
    // are rising and the falling colour begins only with the third.
    for (std::size_t k = 1; k < std::size_t(_window.count()) && k < line.size(); ++k) {
        if (!std::isfinite(line[k - 1]) || !std::isfinite(line[k]))
            continue;
        (rising(k - 1) ? _upLines : _downLines).append(QLineF(point(k - 1), point(k)));
    }
    _strokeLines(p, _upLines, QPen(_palette.rising, 1.6));
    _strokeLines(p, _downLines, QPen(_palette.falling, 1.6));
}

void ChartPainter::_drawPsar(QPainter &p, Values line, QColor colour)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    // The dots stand alone, so a non-finite value costs one dot and does not affect its
    // neighbours.
    for (std::size_t k = 0; k < line.size() && k < std::size_t(_window.count()); ++k)
        if (std::isfinite(line[k]))
            _qt(p).drawEllipse(QPointF(double(k) * _slot + _slot / 2, _scale.priceToY(line[k])),
                               1.5, 1.5);
    p.setBrush(Qt::NoBrush);
}

// Draws the buckets as bars that grow leftwards from the plot's right edge, scaled to the largest
// count in the shown window.
void ChartPainter::_drawVolumeProfile(QPainter &p, IndicatorLines &entry, QColor colour)
{
    const auto buckets = _cache.volumeProfile(entry, _window);
    int largest = 0;
    for (const auto &bucket : buckets)
        largest = std::max(largest, bucket.count);
    // Covers both no buckets and all counts at zero, and keeps the division below from having a
    // zero divisor.
    if (largest <= 0)
        return;
    // These rectangles are scratch space shared with the MACD histogram, so they are emptied
    // before use.
    _upRects.clear();
    const double v = _frame.plotWidth;
    for (const auto &bucket : buckets) {
        // The largest bucket is 90 long and the others in proportion: counts of 20 and 50 give 36
        // and 90.
        const double length = double(bucket.count) / largest * 90;
        const double top = _scale.priceToY(bucket.high);
        // A very narrow price range still shows as a bar 1 high, and a wide one stops at 40,
        // measured down from the bucket's high.
        const double height = std::clamp(_scale.priceToY(bucket.low) - top, 1.0, 40.0);
        _upRects.append(QRectF(v - length, top, length, height));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(colour, 0x46));
    _qt(p).drawRects(_upRects);
    p.setBrush(Qt::NoBrush);
}

void ChartPainter::_drawNoVolumeNotice(QPainter &p)
{
    const QString &text = _in->noVolumeText;
    const QFont &font = _font(11);
    // Leaves 8 on each side: in a frame 300 wide, a text of 400 is wrapped to 284 and starts at 8,
    // while one of 100 is centred at 100.
    const double room = std::max(_frame.width - 16, 1.0);
    const double width = std::min(QFontMetricsF(font).horizontalAdvance(text), room);
    p.setFont(font);
    p.setPen(_palette.tooltipText);
    // The height of 1000 is just ample room for wrapped lines; the text starts at the top.
    _qt(p).drawText(QRectF((_frame.width - width) / 2, _frame.mainHeight + 6, width, 1000),
                    Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
}

// ---- The sub-chart pane ----

void ChartPainter::_drawPaneIndicator(QPainter &p, IndicatorLines &entry)
{
    const QString &code = entry.def.type();
    const QColor colour = QColor::fromRgba(entry.def.color());
    const Pane pane{_frame, _slot};
    const auto &l = entry.lines;
    if (l.empty())
        return;
    // Cuts a series only when the chosen renderer asks for it, so an index is touched only for
    // codes that have that many lines.
    const auto line = [&](std::size_t i) { return _cut(l[i]); };
    if (code == C::RSI)
        _drawRsiSubChart(p, line(0), colour, pane);
    else if (code == C::MACD)
        _drawMacdSubChart(p, line(0), line(1), line(2), pane);
    else if (code == C::Stochastic)
        _drawStochSubChart(p, line(0), line(1), colour, pane);
    else if (code == C::KDJ)
        _drawKdjSubChart(p, line(0), line(1), line(2), colour, pane);
    else if (code == C::ADX)
        _drawAdxSubChart(p, line(0), line(1), line(2), colour, pane);
    else if (code == C::WilliamsR)
        _drawGenericSubChart(p, line(0), colour, QStringLiteral("W%R"), pane, -100, 0);
    else if (code == C::CCI)
        _drawGenericSubChart(p, line(0), colour, code, pane, -100, 100);
    else if (code == C::MFI)
        _drawGenericSubChart(p, line(0), colour, code, pane, 0, 100);
    else if (code == C::ATR || code == C::BBWd || code == C::StdDev || code == C::OBV)
        _drawGenericSubChart(p, line(0), colour, code, pane, 0, std::nullopt);
    else
        _drawGenericSubChart(p, line(0), colour, code, pane, std::nullopt, std::nullopt);
}

// Callers draw their references before the series, which then lies on top. Without a text only the
// line is drawn.
void ChartPainter::_paneReference(QPainter &p, const Pane &pane, double y, const QString &text)
{
    p.setPen(QPen(withAlpha(_palette.axisText, 60), 0.5));
    _qt(p).drawLine(QLineF(0, y, pane.frame.plotWidth, y));
    if (!text.isEmpty())
        _drawText(p, text, {2, y - 6}, _palette.axisText, 9);
}

// Only queues the label. dx is the distance from the plot's right edge back to the label's left
// edge.
void ChartPainter::_paneLabel(const Pane &, double dx, const QString &text, QColor colour)
{
    _paneLabels.append({text, colour, dx});
}

void ChartPainter::_drawPaneLabels(QPainter &p)
{
    // One pane holds every oscillator: their labels stand in a row, in the indicators' order,
    // ending where the last one's own place is.
    constexpr double gap = 8;
    const QFontMetricsF metrics(_font(10));
    double right = 0;
    // Runs from the last label to the first, as each place depends on the one to its right. With a
    // plot 500 wide, a last label with dx 35 starts at 465; one before it, 20 wide with dx 30,
    // would start at 470 but is moved to 465 - 8 - 20 = 437.
    for (qsizetype i = _paneLabels.size() - 1; i >= 0; --i) {
        const PaneLabel &label = _paneLabels[i];
        const double width = metrics.horizontalAdvance(label.text);
        const double own = _frame.plotWidth - label.dx;
        const double x = i == _paneLabels.size() - 1 ? own : std::min(own, right - gap - width);
        _drawText(p, label.text, {x, _frame.paneTop() + 2}, label.colour, 10);
        right = x;
    }
}

void ChartPainter::_drawRsiSubChart(QPainter &p, Values rsi, QColor colour, const Pane &pane)
{
    const double top = pane.top(), h = pane.height();
    // A pane without height draws nothing and queues no label; the other renderers do the same.
    if (h <= 0)
        return;
    // y grows downwards, so level 30 lies at 0.7 of the height: with top 400 and height 100 it is
    // at 470, and level 70 at 430, matching the series' scale below.
    _paneReference(p, pane, top + 0.7 * h, QStringLiteral("30"));
    _paneReference(p, pane, top + 0.3 * h, QStringLiteral("70"));
    _drawSeries(p, rsi, LinearY::through(0, top + h, 100, top), QPen(colour, 1.0), false);
    _paneLabel(pane, 30, QStringLiteral("RSI"), colour);
}

void ChartPainter::_drawMacdSubChart(QPainter &p, Values macd, Values signal, Values histogram,
                                     const Pane &pane)
{
    const double top = pane.top(), h = pane.height();
    if (h <= 0)
        return;
    // The scale is symmetric about zero and comes from the histogram alone, so the two lines may
    // run past the pane and are cut by the clip set in _drawIndicators. The floor of 0.001 keeps
    // the divisor above zero for an empty or all-zero histogram.
    double m = 0.001;
    for (double value : histogram)
        if (std::isfinite(value))
            m = std::max(m, std::abs(value));
    const double half = h / 2, y0 = top + half, w = pane.slot;
    _upRects.clear();
    _downRects.clear();
    for (std::size_t k = 0; k < histogram.size(); ++k) {
        const double value = histogram[k];
        if (!std::isfinite(value))
            continue;
        // With m = 2 and half = 40, a value of 0.5 gives a bar 10 high. Tiny values still get 1,
        // unless half the pane is less than that.
        const double height = std::min(std::max(std::abs(value) / m * half, 1.0), half);
        // The bar fills 70% of the slot: at a slot of 10, bar 3 runs from 31.5 to 38.5.
        const double x = double(k) * w + 0.15 * w;
        // Zero goes to the falling bars, below the middle line.
        if (value > 0)
            _upRects.append(QRectF(x, y0 - height, 0.7 * w, height));
        else
            _downRects.append(QRectF(x, y0, 0.7 * w, height));
    }
    // Off for the bars only; the lines that follow need it on again, as _drawIndicators set it.
    p.setRenderHint(QPainter::Antialiasing, false);
    _drawTranslucentRects(p, _upRects, withAlpha(_palette.rising, 0xA0));
    _drawTranslucentRects(p, _downRects, withAlpha(_palette.falling, 0xA0));
    p.setRenderHint(QPainter::Antialiasing, true);
    _paneReference(p, pane, y0);
    // Zero's y and the pixels per unit, negative because y grows downwards: a value of m lands on
    // the pane's top.
    const LinearY toY{y0, -half / m};
    // In the look's text colour: white would vanish on the light background.
    _drawSeries(p, macd, toY, QPen(_palette.text, 1.0), false);
    _drawSeries(p, signal, toY, QPen(_palette.accent, 1.0), false);
    _paneLabel(pane, 35, QStringLiteral("MACD"), _palette.accent);
}

void ChartPainter::_drawStochSubChart(QPainter &p, Values k, Values d, QColor colour,
                                      const Pane &pane)
{
    const double top = pane.top(), h = pane.height();
    if (h <= 0)
        return;
    // The same places toY gives for 20 and 80 on the fixed 0 to 100 scale.
    _paneReference(p, pane, top + 0.8 * h, QStringLiteral("20"));
    _paneReference(p, pane, top + 0.2 * h, QStringLiteral("80"));
    const LinearY toY = LinearY::through(0, top + h, 100, top);
    _drawSeries(p, k, toY, QPen(colour, 1.0), false);
    _drawSeries(p, d, toY, QPen(_palette.accent, 1.0), false);
    _paneLabel(pane, 35, QStringLiteral("Stoch"), colour);
}

void ChartPainter::_drawKdjSubChart(QPainter &p, Values k, Values d, Values j, QColor colour,
                                    const Pane &pane)
{
    const double top = pane.top(), h = pane.height();
    if (h <= 0)
        return;
    // Starting from 0 and 100 means the scale can only grow, so its span is never zero.
    double lo = 0, hi = 100; // only J widens the scale
    for (double value : j)
        if (std::isfinite(value)) {
            lo = std::min(lo, value);
            hi = std::max(hi, value);
        }
    const LinearY valToY = LinearY::through(lo, top + h, hi, top);
    // Taken through valToY because the levels shift as J widens the scale: from -10 to 120 on a
    // pane 130 high, 20 lies 100 below the top and 80 lies 40 below.
    _paneReference(p, pane, valToY(20));
    _paneReference(p, pane, valToY(80));
    _drawSeries(p, k, valToY, QPen(colour, 1.0), false);
    _drawSeries(p, d, valToY, QPen(_palette.accent, 1.0), false);
    _drawSeries(p, j, valToY, QPen(_palette.falling, 1.0), false);
    _paneLabel(pane, 25, QStringLiteral("KDJ"), colour);
}

void ChartPainter::_drawAdxSubChart(QPainter &p, Values plusDi, Values minusDi, Values adx,
                                    QColor colour, const Pane &pane)
{
    const double top = pane.top(), h = pane.height();
    if (h <= 0)
        return;
    LinearY valToY = LinearY::through(0, top + h, 100, top);
    valToY.lo = 0; // values above 100 lie on the pane's top edge
    valToY.hi = 100;
    _paneReference(p, pane, valToY(25));
    _drawSeries(p, plusDi, valToY, QPen(_palette.rising, 1.0), false);
    _drawSeries(p, minusDi, valToY, QPen(_palette.falling, 1.0), false);
    _drawSeries(p, adx, valToY, QPen(colour, 1.0), false);
    _paneLabel(pane, 25, QStringLiteral("ADX"), colour);
}

void ChartPainter::_drawGenericSubChart(QPainter &p, Values series, QColor colour,
                                        const QString &label, const Pane &pane,
                                        std::optional<double> lower, std::optional<double> upper)
{
    const double top = pane.top(), h = pane.height();
    if (h <= 0)
        return;
    const auto [lo, hi] = ChartGeometry::genericPaneScale(series, lower, upper);
    const bool bounded = lower && upper;
    const double range = hi - lo;
    // Only when zero lies strictly inside the scale, which also makes range positive. From -50 to
    // 150 on a height of 100, zero is 75 below the top.
    if (lo < 0 && 0 < hi)
        _paneReference(p, pane, top + h * hi / range);
    const LinearY toY = LinearY::through(lo, top + h, hi, top);
    _drawSeries(p, series, toY, QPen(colour, 1.0), false);
    // bounded is tested first, so the optionals are read only when both are set. A scale of -100
    // to 0 gets both levels; one of 0 to 100 gets neither, as they lie below it.
    if (bounded && *lower >= -100 && *upper <= 100)
        for (double level : {-20.0, -80.0})
            if (level >= lo && level <= hi)
                _paneReference(p, pane, toY(level));
    _paneLabel(pane, 30, label, colour);
}
