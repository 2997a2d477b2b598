// The frame's steps outside the indicators: grid, volume, candles, axes, last close, time labels,
// crosshair, drawing objects; and the strokes and texts they share.
#include "widgets/chart/painter/chart_painter.h"

#include "ui/colors.h"
#include "widgets/chart/indicators/indicator_codes.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QStaticText>

#include <algorithm>
#include <cmath>
#include <utility>

namespace G = ChartGeometry;

namespace {

// The tags on the price axis leave a pixel either side.
constexpr double priceAxisLabelWidth = G::priceAxisWidth - 2;

using Colors::withAlpha;

QColor rgba(quint32 value)
{
    return QColor::fromRgba(value);
}

// A value that is not a finite number is written as missing, never as "nan" or "inf".
QString price(double value, int digits)
{
    if (!std::isfinite(value))
        return QStringLiteral("-");
    return QString::number(value, 'f', std::clamp(digits, 0, 12));
}

// A thin line may land on the pixel either side of its coordinate, a soft edge one pixel out.
QRectF reach(QRectF r, double by)
{
    return r.adjusted(-by, -by, by, by);
}

bool mayReach(const QRectF *within, const QRectF &r, double by = 1)
{
    return !within || within->intersects(reach(r, by));
}

// The stretch of `segment` that lies in `r`, as shares of its length from its start; the first
// past the second when none does.
std::pair<double, double> stretchWithin(const QLineF &segment, const QRectF &r)
{
    double enters = 0, leaves = 1;
    const double start[2] = {segment.x1(), segment.y1()}, along[2] = {segment.dx(), segment.dy()};
    const double lo[2] = {r.left(), r.top()}, hi[2] = {r.right(), r.bottom()};
    for (int axis = 0; axis < 2; ++axis) {
        if (along[axis] == 0) {
            if (start[axis] < lo[axis] || start[axis] > hi[axis])
                return {1, 0};
            continue;
        }
        const double a = (lo[axis] - start[axis]) / along[axis];
        const double b = (hi[axis] - start[axis]) / along[axis];
        enters = std::max(enters, std::min(a, b));
        leaves = std::min(leaves, std::max(a, b));
    }
    return {enters, leaves};
}

// The colour that `colour` leaves on `background`, blended as the raster engine blends it.
QColor blendedOver(const QColor &colour, const QColor &background)
{
    QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
    pixel.fill(background);
    QPainter p(&pixel);
    p.fillRect(QRect(0, 0, 1, 1), colour);
    p.end();
    return pixel.pixelColor(0, 0);
}

} // namespace

bool ChartPainter::_strokesDirectly(const QPainter &p, const QPen &pen) const
{
    return _direct && p.testRenderHint(QPainter::Antialiasing) && pen.style() == Qt::SolidLine &&
           pen.capStyle() != Qt::RoundCap && pen.brush().style() == Qt::SolidPattern &&
           !pen.isCosmetic();
}

void ChartPainter::_strokeLines(QPainter &p, const QList<QLineF> &lines, const QPen &pen)
{
    if (_strokesDirectly(p, pen)) {
        _direct->strokeLines(lines, pen.color(), pen.widthF(), pen.capStyle());
        return;
    }
    p.setPen(pen);
    _qt(p).drawLines(lines);
}

void ChartPainter::_drawAliasedLines(QPainter &p, const QList<QLineF> &lines, const QPen &pen)
{
    if (_direct && !p.testRenderHint(QPainter::Antialiasing) && pen.widthF() == 1 &&
        pen.style() == Qt::SolidLine && pen.brush().style() == Qt::SolidPattern &&
        _direct->drawAliasedAxisLines(lines, pen.color(), pen.capStyle()))
        return;
    p.setPen(pen);
    _qt(p).drawLines(lines);
}

void ChartPainter::_drawTranslucentRects(QPainter &p, QList<QRectF> &rects, const QColor &colour)
{
    if (_direct && !p.testRenderHint(QPainter::Antialiasing)) {
        _direct->fillRects(rects, colour);
        return;
    }
    // The raster engine hands a fill of 96 rows or more to its thread pool, one hand-over per
    // rect; at 500 bars a frame then waits more than it paints. Slices of fewer rows at whole
    // pixel rows cover the same pixels and stay on this thread.
    _slices.clear();
    for (const QRectF &rect : rects) {
        double top = rect.top();
        while (rect.bottom() - top > sliceRows) {
            const double cut = std::floor(top) + sliceRows;
            _slices.append(QRectF(rect.left(), top, rect.width(), cut - top));
            top = cut;
        }
        _slices.append(QRectF(rect.left(), top, rect.width(), rect.bottom() - top));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    _qt(p).drawRects(_slices);
    p.setBrush(Qt::NoBrush);
}

void ChartPainter::_fillRects(QPainter &p, const QList<QRectF> &rects, const QColor &colour)
{
    if (_direct && !p.testRenderHint(QPainter::Antialiasing)) {
        _direct->fillRects(rects, colour);
        return;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    if (p.deviceTransform().isIdentity()) {
        // Whole-pixel rects, their edges rounded as the raster engine rounds an aliased fill,
        // cover the same pixels and take its fast path.
        _pixelRects.clear();
        for (const QRectF &r : rects)
            _pixelRects.append(QRect(QPoint(qRound(r.left()), qRound(r.top())),
                                     QPoint(qRound(r.right()) - 1, qRound(r.bottom()) - 1)));
        _qt(p).drawRects(_pixelRects);
    } else {
        _qt(p).drawRects(rects);
    }
    p.setBrush(Qt::NoBrush);
}

ChartPalette ChartPalette::of(bool darkUi, bool upIsRed, QColor background,
                              const ChartProperties &chosen)
{
    ChartPalette c;
    c.candleUp = rgba(chosen.shownCandleUp());
    c.candleDown = rgba(chosen.shownCandleDown());
    const QColor green = rgba(0xFF00C853), red = rgba(0xFFFF1744);
    c.rising = upIsRed ? red : green;
    c.falling = upIsRed ? green : red;
    c.accent = rgba(0xFF7B68EE);
    c.text = rgba(darkUi ? 0xFFD4D4D4 : 0xFF2A2E36);
    c.grid = withAlpha(rgba(chosen.shownGrid(darkUi)), 180);
    c.tick = rgba(darkUi ? 0xFF333333 : 0xFFD0D4DC);
    c.axisText = rgba(darkUi ? 0xFF888888 : 0xFF8A90A0);
    c.lastClose = rgba(darkUi ? 0xFFCCCCCC : 0xFF333333);
    c.lastCloseText = darkUi ? QColor(Qt::white) : rgba(0xFF222222);
    c.tooltipBox = rgba(darkUi ? 0xCC1E293B : 0xEEFFFFFF);
    c.tooltipBorder = darkUi ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 31);
    c.tooltipHeader = rgba(darkUi ? 0xFF7B68EE : 0xFF2A2E36);
    c.tooltipText = c.text;
    c.volumeUpText = darkUi ? c.rising : rgba(0xFF00A03C);
    c.volumeDownText = darkUi ? c.falling : rgba(0xFFD50000);
    c.volumeUp = blendedOver(withAlpha(c.candleUp, 0x78), background);
    c.volumeDown = blendedOver(withAlpha(c.candleDown, 0x78), background);
    return c;
}

ChartPainter::ChartPainter()
{
    const int sizes[] = {9, 10, 11};
    for (std::size_t i = 0; i < _fonts.size(); ++i) {
        _fonts[i].setPixelSize(sizes[i]);
#ifndef Q_OS_WIN
        // The raster engine draws grey-scale glyphs into an image but the desktop's subpixel ones
        // onto a widget: a frame is the same picture whether it went through the base image or
        // straight into the window.
        _fonts[i].setStyleStrategy(QFont::NoSubpixelAntialias);
#endif
        _ascents[i] = QFontMetricsF(_fonts[i]).ascent();
        _heights[i] = QFontMetricsF(_fonts[i]).height();
    }
}

bool ChartPainter::reservesPane(const ChartPaintInput &input)
{
    return input.showVolume ||
           std::any_of(input.indicators.cbegin(), input.indicators.cend(),
                       [](const IndicatorDef &d) { return IndicatorCode::isPane(d.type()); });
}

void ChartPainter::paint(QPainter &painter, QSizeF size, const ChartPaintInput &input)
{
    paintBase(painter, size, input);
    paintTop(painter, size, input);
}

void ChartPainter::paintBase(QPainter &painter, QSizeF size, const ChartPaintInput &input,
                             bool clear)
{
    const bool began = _begin(painter, size, input);
    if (began && _direct)
        _direct->record();
    if (clear && began && _direct) {
        _direct->fillAll(input.background);
    } else if (clear) {
        const QPaintDevice *device = painter.device();
        painter.save();
        painter.setClipping(false);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(QRectF(QPointF(0, 0), QSizeF(device->width(), device->height()) /
                                                   device->devicePixelRatioF()),
                         input.background);
        painter.restore();
    }
    if (!began)
        return;
    _cache.update(input.candles, input.indicators);
    if (input.showGrid)
        _drawGrid(painter);
    if (input.showVolume)
        _drawVolume(painter);
    _drawCandles(painter);
    _drawIndicators(painter);
    _drawPriceAxis(painter);
    _drawLastClose(painter);
    _drawTimeLabels(painter);
    _end(painter);
}

void ChartPainter::paintTop(QPainter &painter, QSizeF size, const ChartPaintInput &input)
{
    if (!_begin(painter, size, input))
        return;
    if (const std::optional<Crosshair> c = _crosshair())
        _drawCrosshair(painter, *c);
    _drawObjects(painter);
    _end(painter);
}

QList<QRect> ChartPainter::paintTopIn(QPainter &painter, QSizeF size, const ChartPaintInput &input,
                                      const QList<QRect> &areas,
                                      const std::function<void(const QRect &)> &under)
{
    std::optional<Crosshair> c;
    if (_layout(size, input) && (c = _crosshair()))
        _measure(*c);
    for (const QRect &area : areas) {
        painter.save();
        // A clip of one rectangle, as a whole frame's: under a region the raster engine rounds
        // some soft edges a step apart.
        painter.setClipRect(area, painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
        under(area);
        if (_begin(painter, size, input)) {
            const QRectF within(area);
            if (c)
                _drawCrosshair(painter, *c, &within);
            _drawObjects(painter);
            _end(painter);
        }
        painter.restore();
    }
    _in = nullptr;
    return c ? c->parts : QList<QRect>();
}

bool ChartPainter::_layout(QSizeF size, const ChartPaintInput &input)
{
    _frame = G::frame(size, reservesPane(input));
    if (input.candles.isEmpty() || _frame.mainHeight <= 0 || _frame.width <= 0)
        return false;
    _in = &input;
    const PaletteKey key{input.darkUi, input.upIsRed, input.background, input.properties};
    if (_paletteKey != key) {
        _palette =
            ChartPalette::of(input.darkUi, input.upIsRed, input.background, input.properties);
        _paletteKey = key;
    }
    _window = G::windowRange(int(input.candles.size()), input.visibleCount, input.barOffset,
                             input.chartShift ? G::shiftMargin(input.visibleCount) : 0);
    _slot = _frame.plotWidth / _window.slotCount();
    // A crosshair move lays the frame out for every part it paints: the scale, which reads every
    // bar in view, is worked out once for the same bars, window and height.
    const bool log = input.properties.logScale();
    const bool sameBars = _scaledBars.size() == input.candles.size() &&
                          _scaledBars.constData() == input.candles.constData();
    const ScaleKey scaleKey{_window, _frame.mainHeight, log};
    if (!sameBars || _scaleKey != scaleKey) {
        _scale = G::priceScale(input.candles, _window, _frame.mainHeight, log);
        _scaledBars = input.candles; // held, so that its identity stays a sound key
        _scaleKey = scaleKey;
    }
    return true;
}

bool ChartPainter::_begin(QPainter &p, QSizeF size, const ChartPaintInput &input)
{
    if (!_layout(size, input))
        return false;
    p.save();
    const QRectF canvas(0, 0, _frame.width, _frame.height);
    // Within a clip the caller has set: a frame may be painted only in part.
    p.setClipRect(canvas, p.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    p.setRenderHint(QPainter::Antialiasing, false);
    _direct = DirectRaster::of(p, canvas);
    return true;
}

void ChartPainter::_end(QPainter &p)
{
    if (_direct)
        _direct->replay();
    p.restore();
    _direct.reset();
    _in = nullptr;
}

QPainter &ChartPainter::_qt(QPainter &p)
{
    if (_direct)
        _direct->replay();
    return p;
}

void ChartPainter::_drawGrid(QPainter &p)
{
    const double v = _frame.plotWidth, mainH = _frame.mainHeight;
    for (int k = 1; k <= 5; ++k)
        _addDashes({0, mainH / 6 * k, v, mainH / 6 * k});
    for (int k = 1; k <= 9; ++k)
        _addDashes({v / 10 * k, 0, v / 10 * k, mainH});
    _flushDashes(p, QPen(_palette.grid, 1.0));
}

void ChartPainter::_drawVolume(QPainter &p)
{
    const double largest = G::largestVolume(_in->candles, _window);
    const double room = _frame.paneContentHeight();
    if (!(largest > 0) || room <= 0)
        return;
    _upRects.clear();
    _downRects.clear();
    const double bottom = _frame.height - G::timeAxisHeight;
    for (int k = 0; k < _window.count(); ++k) {
        const Candle &bar = _in->candles[_window.start + k];
        if (!(bar.volume > 0) || !std::isfinite(bar.volume))
            continue;
        const double height = bar.volume / largest * room;
        (bar.close >= bar.open ? _upRects : _downRects)
            .append(QRectF(k * _slot + 0.15 * _slot, bottom - height, 0.7 * _slot, height));
    }
    // Nothing lies under the bars but the background, so opaque fills of the blended colours
    // give the same pixels without blending each one.
    _fillRects(p, _upRects, _palette.volumeUp);
    _fillRects(p, _downRects, _palette.volumeDown);
}

void ChartPainter::_drawCandles(QPainter &p)
{
    _upRects.clear();
    _downRects.clear();
    _upLines.clear();
    _downLines.clear();
    const double body = G::bodyWidth(_slot);
    for (int k = 0; k < _window.count(); ++k) {
        const Candle &bar = _in->candles[_window.start + k];
        if (!G::drawable(bar))
            continue; // a price that is not a number has no place on the scale
        const bool up = bar.close >= bar.open;
        const double x = k * _slot + _slot / 2;
        const double top = _scale.priceToY(std::max(bar.open, bar.close));
        const double bottom = _scale.priceToY(std::min(bar.open, bar.close));
        auto &lines = up ? _upLines : _downLines;
        lines.append(QLineF(x, _scale.priceToY(bar.high), x, top));
        lines.append(QLineF(x, bottom, x, _scale.priceToY(bar.low)));
        const double height = std::max(bottom - top, 1.0);
        const double middle = (top + bottom) / 2;
        (up ? _upRects : _downRects)
            .append(QRectF(x - body / 2, middle - height / 2, body, height));
    }
    p.setBrush(Qt::NoBrush);
    _drawAliasedLines(p, _upLines, QPen(_palette.candleUp, 1.0));
    _drawAliasedLines(p, _downLines, QPen(_palette.candleDown, 1.0));
    _fillRects(p, _upRects, _palette.candleUp);
    _fillRects(p, _downRects, _palette.candleDown);
}

void ChartPainter::_drawPriceAxis(QPainter &p)
{
    const double v = _frame.plotWidth;
    p.setPen(QPen(_palette.tick, 0.5));
    for (int k = 0; k <= 6; ++k) {
        const double y = _frame.mainHeight / 6 * k;
        _qt(p).drawLine(QLineF(v, y, _frame.width, y));
    }
    // The last close's tag stands on its own: the labels it would cover are left out.
    const auto tag = _lastCloseTag();
    for (int k = 0; k <= 6; ++k) {
        const double y = _frame.mainHeight / 6 * k;
        if (tag && tag->second.intersects(QRectF(v, y - 6, priceAxisLabelWidth, 12)))
            continue;
        _drawText(p, price(_scale.labelPrice(k), _in->digits), {v + 4, y - 6}, _palette.axisText,
                  10);
    }
}

std::optional<std::pair<double, QRectF>> ChartPainter::_lastCloseTag() const
{
    // The newest bar's, whatever part of the series is in view: the market's price.
    const double close = _in->candles.last().close;
    const double y = _scale.priceToY(close);
    if (!std::isfinite(y))
        return std::nullopt;
    const double pinned = G::lastCloseY(y, _frame.mainHeight);
    return std::pair(close, QRectF(_frame.plotWidth + 1, pinned - 7, priceAxisLabelWidth, 14));
}

void ChartPainter::_drawLastClose(QPainter &p)
{
    const auto tag = _lastCloseTag();
    if (!tag)
        return;
    const auto &[close, box] = *tag;
    const double y = box.center().y();
    _addDashes({0, y, _frame.plotWidth, y});
    _flushDashes(p, QPen(_palette.lastClose, 1.0));
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(_palette.lastClose);
    _qt(p).drawRoundedRect(box, 2, 2);
    p.setBrush(Qt::NoBrush);
    p.setRenderHint(QPainter::Antialiasing, false);
    // The text in the canvas's own colour reads on the line's colour in both looks.
    _drawText(p, price(close, _in->digits), {box.left() + 3, y - _textHeight(9) / 2},
              _in->background, 9);
}

void ChartPainter::_drawTimeLabels(QPainter &p)
{
    const QFont &font = _font(9);
    const QList<G::TimeLabel> labels =
        G::timeLabels(_in->candles, _window, _slot, _frame.width, _in->period, _in->tzOffsetSeconds,
                      _in->properties.timeFormat, [&font](const QString &text) {
                          return QFontMetricsF(font).horizontalAdvance(text);
                      });
    for (const G::TimeLabel &label : labels)
        _drawText(p, label.text, {label.bar * _slot, _frame.height - 12}, _palette.axisText, 9);
}

std::optional<ChartPainter::Crosshair> ChartPainter::_crosshair() const
{
    if (!_in->showCrosshair || !_in->crosshairPos)
        return std::nullopt;
    const double x = _in->crosshairPos->x(), y = _in->crosshairPos->y();
    const double v = _frame.plotWidth, mainH = _frame.mainHeight;
    if (x < 0 || x > v || y < 0 || y > mainH)
        return std::nullopt;
    Crosshair c;
    c.across = QLineF(0, y, v, y);
    c.down = QLineF(x, 0, x, mainH);
    c.priceTag = QRectF(v, y - 8, 60, 16);
    const int k = std::clamp(int(std::floor(x / _slot)), 0, _window.count() - 1);
    c.tagTexts = {
        {price(_scale.yToPrice(y), _in->digits), {v + 4, y - 6}, Qt::white, 10, {}},
        {QStringLiteral("#") + QString::number(k), {x + 4, 2}, _palette.axisText, 10, {}}};

    const double left = G::tooltipLeft(x, v);
    c.tooltip = QRectF(left, 20, 150, 124);
    const Candle &bar = _in->candles[_window.start + k];
    const int digits = _in->digits;
    const double tx = left + 8;
    c.tooltipTexts.append({_in->symbol + QStringLiteral("  ") + _in->period,
                           {tx, 26},
                           _palette.tooltipHeader,
                           11,
                           {}});
    const auto line = [&](int row, const QString &text, QColor colour) {
        c.tooltipTexts.append({text, {tx, 26.0 + 14 * row}, colour, 10, {}});
    };
    line(1,
         bar.time ? G::fmtCandleTime(*bar.time, _in->period, _in->tzOffsetSeconds,
                                     _in->properties.timeFormat)
                  : QString(),
         _palette.axisText);
    line(2, QStringLiteral("O: ") + price(bar.open, digits), _palette.tooltipText);
    line(3, QStringLiteral("H: ") + price(bar.high, digits), _palette.tooltipText);
    line(4, QStringLiteral("L: ") + price(bar.low, digits), _palette.tooltipText);
    line(5, QStringLiteral("C: ") + price(bar.close, digits), _palette.tooltipText);
    line(6, QStringLiteral("Δ: ") + price(bar.close - bar.open, digits), _palette.tooltipText);
    line(7, QStringLiteral("Vol: ") + price(bar.volume, 0),
         bar.close >= bar.open ? _palette.volumeUpText : _palette.volumeDownText);
    return c;
}

void ChartPainter::_measure(Crosshair &c)
{
    const QRect canvas = QRectF(0, 0, _frame.width, _frame.height).toAlignedRect();
    const auto part = [&](QRectF r, double by, const QList<CrosshairText> &texts) {
        for (const CrosshairText &t : texts)
            r |= reach(t.box, 1);
        const QRect kept = reach(r, by).toAlignedRect() & canvas;
        if (!kept.isEmpty())
            c.parts.append(kept);
    };
    for (auto *texts : {&c.tagTexts, &c.tooltipTexts})
        for (CrosshairText &t : *texts)
            t.box = _textBox(t);
    part(QRectF(c.across.p1(), c.across.p2()), 1.5, {});
    part(QRectF(c.down.p1(), c.down.p2()), 1.5, {});
    part(c.priceTag, 1, c.tagTexts.mid(0, 1));
    part(c.tagTexts[1].box, 1, {});
    part(c.tooltip, 1, c.tooltipTexts);
}

void ChartPainter::_drawCrosshair(QPainter &p, const Crosshair &c, const QRectF *within)
{
    _addDashes(c.across, within);
    _addDashes(c.down, within);
    _flushDashes(p, QPen(_palette.axisText, 0.5));

    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(_palette.accent);
    if (mayReach(within, c.priceTag))
        _qt(p).drawRoundedRect(c.priceTag, 2, 2);
    for (const CrosshairText &t : c.tagTexts)
        if (mayReach(within, t.box))
            _drawText(p, t.text, t.topLeft, t.colour, t.size);

    p.setBrush(_palette.tooltipBox);
    p.setPen(QPen(_palette.tooltipBorder, 0.5));
    if (mayReach(within, c.tooltip))
        _qt(p).drawRoundedRect(c.tooltip, 6, 6);
    p.setBrush(Qt::NoBrush);
    p.setRenderHint(QPainter::Antialiasing, false);
    for (const CrosshairText &t : c.tooltipTexts)
        if (mayReach(within, t.box))
            _drawText(p, t.text, t.topLeft, t.colour, t.size);
}

QList<QRect> ChartPainter::crosshairParts(QSizeF size, const ChartPaintInput &input)
{
    if (!_layout(size, input))
        return {};
    std::optional<Crosshair> c = _crosshair();
    _in = nullptr;
    if (!c)
        return {};
    _measure(*c);
    return c->parts;
}

void ChartPainter::_drawObjects(QPainter &p)
{
    if (!_objectHook)
        return;
    ChartObjectContext context{_frame, _window, _slot, _scale, _in, false};
    if (_in->drawObjects.is_array())
        for (const Json &object : _in->drawObjects) {
            const bool hidden = object.is_object() && object.contains("visible") &&
                                object["visible"].is_boolean() && !object["visible"].get<bool>();
            if (!hidden)
                _objectHook(p, object, context);
        }
    if (_in->drawStart && _in->drawEnd && _in->drawTool != QLatin1String("none")) {
        context.isPreview = true;
        const Json preview = {{"type", _in->drawTool.toStdString()},
                              {"start", {_in->drawStart->x(), _in->drawStart->y()}},
                              {"end", {_in->drawEnd->x(), _in->drawEnd->y()}},
                              {"text", "Text"}};
        _objectHook(p, preview, context);
    }
}

// ---- Strokes and texts ----

void ChartPainter::_addDashes(QLineF segment, const QRectF *within)
{
    // QLineF::length goes through hypot, which costs more than the dashes themselves.
    const double length = std::sqrt(segment.dx() * segment.dx() + segment.dy() * segment.dy());
    if (!(length > 0))
        return;
    const QPointF step = (segment.p2() - segment.p1()) / length;
    double first = 0, last = length;
    if (within) {
        const auto [enters, leaves] = stretchWithin(segment, reach(*within, 2));
        if (enters > leaves)
            return;
        first = std::max(0.0, std::ceil((enters * length - 4) / 7)) * 7;
        last = std::min(length, leaves * length);
    }
    for (double from = first; from < length && from <= last; from += 7)
        _dashes.append(
            QLineF(segment.p1() + step * from, segment.p1() + step * std::min(from + 4, length)));
}

void ChartPainter::_flushDashes(QPainter &p, const QPen &pen)
{
    // Flat ends: a square cap would stretch each 4 px dash to 5 px and shrink the gap to 2.
    QPen flat(pen);
    flat.setCapStyle(Qt::FlatCap);
    if (flat.widthF() > 1)
        _strokeLines(p, _dashes, flat);
    else
        _drawAliasedLines(p, _dashes, flat);
    _dashes.clear();
}

ChartPainter::LinearY ChartPainter::LinearY::through(double from, double fromY, double to,
                                                     double toY)
{
    const double scale = (toY - fromY) / (to - from);
    return {fromY - scale * from, scale};
}

// Absent entries break a line; so does a value that is not a finite number, which has no place.
static bool joins(double value)
{
    return std::isfinite(value);
}

void ChartPainter::_drawSeries(QPainter &p, Values values, LinearY toY, const QPen &pen,
                               bool dashed)
{
    const auto at = [&](std::size_t k) {
        return QPointF(double(k) * _slot + _slot / 2, toY(values[k]));
    };
    p.setPen(pen);
    _segments.clear();
    const auto joinPresent = [&] {
        for (std::size_t k = 1; k < values.size(); ++k)
            if (joins(values[k - 1]) && joins(values[k]))
                _segments.append(QLineF(at(k - 1), at(k)));
    };
    if (dashed) {
        // Each segment is dashed on its own, so the pattern restarts at every point.
        joinPresent();
        if (pen.widthF() > 1 && _strokesDirectly(p, pen)) {
            _direct->strokeDashes(_segments, pen.color(), pen.widthF(), 4, 3);
            return;
        }
        for (const QLineF &segment : _segments)
            _addDashes(segment);
        _flushDashes(p, pen);
        return;
    }
    if (pen.widthF() <= 1) {
        // The raster engine draws pens up to 1 px with its own cheap stroker, joins included.
        _points.clear();
        const auto flush = [&] {
            if (_points.size() > 1)
                _qt(p).drawPolyline(_points.constData(), int(_points.size()));
            _points.clear();
        };
        for (std::size_t k = 0; k < values.size(); ++k) {
            if (!joins(values[k]))
                flush();
            else
                _points.append(at(k));
        }
        flush();
        return;
    }
    // Wider pens: one segment per pair of present entries, in one call. The raster engine
    // rasterises separate lines directly, while a polyline goes through its general stroker and
    // hands large fills to its thread pool.
    joinPresent();
    _strokeLines(p, _segments, pen);
}

void ChartPainter::_drawIndicatorLine(QPainter &p, Values values, QColor colour, bool dashed)
{
    LinearY toY = LinearY::through(_scale.low, _scale.priceToY(_scale.priceOf(_scale.low)),
                                   _scale.top(), _scale.priceToY(_scale.priceOf(_scale.top())));
    toY.log = _scale.log;
    _drawSeries(p, values, toY, QPen(colour, 1.2, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin),
                dashed);
}

const QFont &ChartPainter::_font(int size)
{
    return _fonts[std::size_t(std::clamp(size - 9, 0, 2))];
}

double ChartPainter::_textHeight(int size) const
{
    return _heights[std::size_t(std::clamp(size - 9, 0, 2))];
}

void ChartPainter::_drawText(QPainter &p, const QString &text, QPointF topLeft, QColor colour,
                             int size)
{
    const QFont &font = _font(size);
    const auto index = std::size_t(&font - _fonts.data());
    p.setFont(font);
    p.setPen(colour);
    if (p.layoutDirection() == Qt::LeftToRight) {
        // The axes' and the crosshair's texts come back frame after frame: each is shaped once.
        // A static text is laid out left to right, as these are on a left-to-right painter.
        auto &texts = _staticTexts[index];
        auto known = texts.find(text);
        if (known == texts.end()) {
            if (texts.size() > 256)
                texts.clear();
            QStaticText laidOut(text);
            laidOut.setTextFormat(Qt::PlainText);
            known = texts.insert(text, laidOut);
        }
        _qt(p).drawStaticText(topLeft, *known);
        return;
    }
    // Glyphs are placed by their baseline: one ascent below the top.
    _qt(p).drawText(QPointF(topLeft.x(), topLeft.y() + _ascents[index]), text);
}

QRectF ChartPainter::_textBox(const CrosshairText &text)
{
    const QFont &font = _font(text.size);
    const QPointF baseline(text.topLeft.x(),
                           text.topLeft.y() + _ascents[std::size_t(&font - _fonts.data())]);
    // A move asks for the boxes of the texts it is about to paint: most are the last move's.
    auto &boxes = _textBoxes[std::size_t(&font - _fonts.data())];
    auto known = boxes.constFind(text.text);
    if (known == boxes.cend()) {
        if (boxes.size() > 256)
            boxes.clear();
        known = boxes.insert(text.text, QFontMetricsF(font).boundingRect(text.text));
    }
    return known->translated(baseline);
}

ChartPainter::Values ChartPainter::_cut(const Series &series) const
{
    const auto length = series.size();
    const auto start = std::min(std::size_t(_window.start), length);
    const auto end = std::clamp(std::size_t(_window.end), start, length);
    return Values(series.data() + start, end - start);
}
