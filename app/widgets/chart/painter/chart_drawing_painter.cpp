/*
 * Paints one JSON drawing record per call. paintObject reads the record's points and kind, has
 * pensFor turn its colour, width, highlight and preview state into pens, then hands over to the
 * branch or helper for that kind; kinds made of two points are tried last. The helpers set pen,
 * font and brush freely because paintObject saves the painter before them and restores it after.
 * Defaults, label texts and level or arrow geometry come from DrawObjects, so what is computed
 * there and what is drawn here have to change together.
 */
#include "widgets/chart/painter/chart_drawing_painter.h"

#include "ui/colors.h"
#include "widgets/chart/painter/chart_drawings.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cmath>

namespace ChartDrawingPainter {

namespace {

using Colors::withAlpha;

constexpr double across = 9999; // a level runs past any canvas
// Colours the parts that do not follow the record's own colour: fibonacci labels, the text box's
// border and the channel's end lines.
const QColor accent = QColor::fromRgba(0xFF7B68EE);

// Sized in pixels rather than points, so that text keeps its proportion to the pixel offsets used
// around it.
QFont pixelFont(int size)
{
    QFont font;
    font.setPixelSize(size);
    return font;
}

// Text with its top-left corner at `topLeft`; answers the size it took.
QSizeF drawText(QPainter &p, const QString &text, QPointF topLeft, QColor colour, int size)
{
    const QFont font = pixelFont(size);
    const QFontMetricsF metrics(font);
    p.setFont(font);
    p.setPen(colour);
    // QPainter places text by its baseline, so the ascent is added to turn the top edge into one.
    p.drawText(QPointF(topLeft.x(), topLeft.y() + metrics.ascent()), text);
    return {metrics.horizontalAdvance(text), metrics.height()};
}

// Measures with the same font drawText uses, so a box can be painted first and the text then fits
// on top of it. A change of font in one must be made in both.
QSizeF textSize(const QString &text, int size)
{
    const QFontMetricsF metrics(pixelFont(size));
    return {metrics.horizontalAdvance(text), metrics.height()};
}

QPen dashed(const QPen &thin)
{
    // 4 px on, 3 px off from the start; the pattern counts in widths of this 1 px pen.
    QPen pen = thin;
    // A square cap, the QPen default, would lengthen each dash by half a pixel at both ends and
    // give 5 on, 2 off.
    pen.setCapStyle(Qt::FlatCap);
    pen.setDashPattern({4, 3});
    return pen;
}

// The fallback stands in only for a missing or non-string field; an empty string in the record is
// kept as it is.
QString recordText(const Json &record, const char *fallback)
{
    const auto it = record.find("text");
    return it != record.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                                 : QString::fromLatin1(fallback);
}

// `main` carries the record's width and `thin` is always 1 px, both in the same colour. `alpha` is
// passed along for the parts painted in colours of their own.
struct Pens {
    QPen main, thin;
    int alpha = 255;
};

// A preview is painted at alpha 150 and is never highlighted. A highlighted record turns white and
// grows by 2.5 px, so the default width of 1.5 becomes 4.
Pens pensFor(const Json &record, const ChartObjectContext &context)
{
    Pens pens;
    pens.alpha = context.isPreview ? 150 : 255;
    const ChartPaintInput *in = context.input;
    // The match goes by identity number, so a record that has none is never shown as highlighted.
    const bool highlighted = !context.isPreview && in && in->highlightedObject &&
                             DrawObjects::sameObject(record, *in->highlightedObject);
    const double w = DrawObjects::width(record);
    const QColor colour = highlighted ? QColor(Qt::white) : DrawObjects::colour(record);
    pens.main = QPen(withAlpha(colour, pens.alpha), highlighted ? w + 2.5 : w);
    pens.main.setCapStyle(Qt::RoundCap);
    pens.main.setJoinStyle(Qt::RoundJoin);
    pens.thin = QPen(withAlpha(colour, pens.alpha), 1);
    return pens;
}

// Only the y's of the two points count; the levels run across the whole canvas whatever their x's
// are.
void paintFibonacci(QPainter &p, QPointF start, QPointF end, const Pens &pens)
{
    const QColor labelColour = withAlpha(accent, pens.alpha == 255 ? 255 : 150);
    for (const auto &level : DrawObjects::fibonacciLevels(start.y(), end.y())) {
        // Set anew for each level, because drawText leaves its own solid pen behind.
        p.setPen(dashed(pens.thin));
        p.drawLine(QLineF(0, level.y, across, level.y));
        drawText(p, level.label, {4, level.y - 6}, labelColour, 10);
    }
}

void paintText(QPainter &p, const Json &record, QPointF start, const Pens &pens, bool darkUi)
{
    const QString text = recordText(record, "Text");
    const QSizeF size = textSize(text, 12);
    // `start` is the corner of the text itself; the box reaches 2 px beyond it on every side. It
    // is filled, so it has to be painted before the text.
    const QRectF box(start.x() - 2, start.y() - 2, size.width() + 4, size.height() + 4);
    p.setPen(QPen(withAlpha(accent, pens.alpha), 0.5));
    p.setBrush(withAlpha(QColor::fromRgba(darkUi ? 0xFF1A1A2E : 0xFFFAFAFC), 200));
    p.drawRect(box);
    p.setBrush(Qt::NoBrush);
    drawText(p, text, start, QColor::fromRgba(darkUi ? 0xFFD4D4D4 : 0xFF2A2E36), 12);
}

// The second line is the first one moved straight down by the offset, not at a right angle to it;
// a negative offset puts it above. The end lines get a third of the alpha: 85 normally, 50 in a
// preview.
void paintChannel(QPainter &p, const Json &record, QPointF start, QPointF end, const Pens &pens)
{
    const QPointF down(0, DrawObjects::channelOffset(record));
    p.setPen(pens.main);
    p.drawLine(QLineF(start, end));
    p.drawLine(QLineF(start + down, end + down));
    p.setPen(QPen(withAlpha(accent, pens.alpha / 3), 1));
    p.drawLine(QLineF(start, start + down));
    p.drawLine(QLineF(end, end + down));
}

void paintMeasure(QPainter &p, QPointF start, QPointF end, const Pens &pens,
                  const ChartObjectContext &context)
{
    const ChartPaintInput *in = context.input;
    const bool upIsRed = in && in->upIsRed;
    const QColor rising = QColor::fromRgba(upIsRed ? 0xFFFF1744 : 0xFF00C853);
    const QColor falling = QColor::fromRgba(upIsRed ? 0xFF00C853 : 0xFFFF1744);
    // Canvas y grows downward, so a drag from y 300 to y 200 is a rise. `upIsRed` swaps the two
    // colours, not this test.
    const QColor colour = end.y() < start.y() ? rising : falling;
    // A drag up or to the left gives a negative height or width; normalizing makes top() the upper
    // edge, which the label below relies on.
    const QRectF area = QRectF(start, end).normalized();
    p.fillRect(area, withAlpha(colour, 50));
    p.setPen(pens.main);
    p.drawRect(area);
    if (context.isPreview)
        return; // the preview has no price scale to label with
    // The prices are read back from the pixel positions through the current scale, not stored in
    // the record.
    const double p0 = context.scale.yToPrice(start.y());
    const double p1 = context.scale.yToPrice(end.y());
    drawText(p, DrawObjects::measureLabel(p0, p1, in ? in->digits : 5),
             {end.x() + 6, area.top() + 4}, colour, 11);
}

void paintNote(QPainter &p, const Json &record, QPointF start, const Pens &pens)
{
    const QString text = recordText(record, "");
    const QSizeF size = textSize(text, 11);
    // Padding of 6 px at the sides and 4 above and below, with a minimum size so that an empty
    // note still shows as a box of at least 40 by 22. `start` is the box's corner here, unlike in
    // paintText.
    const QRectF box(start.x(), start.y(), std::max(size.width() + 12, 40.0),
                     std::max(size.height() + 8, 22.0));
    p.setPen(QPen(withAlpha(QColor::fromRgba(0xFFC9A227), pens.alpha), 1));
    p.setBrush(withAlpha(QColor::fromRgba(0xFFFFF3B0), pens.alpha));
    p.drawRoundedRect(box, 3, 3);
    p.setBrush(Qt::NoBrush);
    drawText(p, text, {start.x() + 6, start.y() + 4}, QColor::fromRgba(0xFF5B4A00), 11);
}

// The kinds made of the two points; false when the kind is not one of them.
bool paintTwoPointKind(QPainter &p, const QString &kind, QPointF start, QPointF end,
                       const Pens &pens)
{
    p.setPen(pens.main);
    if (kind == QLatin1String("trendline")) {
        p.drawLine(QLineF(start, end));
    } else if (kind == QLatin1String("rectangle")) {
        p.drawRect(QRectF(start, end).normalized());
    } else if (kind == QLatin1String("ellipse")) {
        p.drawEllipse(QRectF(start, end).normalized());
    } else if (kind == QLatin1String("triangle")) {
        // One side lies level at the start's y and the third corner is centred at the end's y:
        // (10, 10) and (50, 40) give (10, 10), (50, 10), (30, 40).
        const QPolygonF outline{start, QPointF(end.x(), start.y()),
                                QPointF((start.x() + end.x()) / 2, end.y())};
        p.drawPolygon(outline);
    } else {
        return false;
    }
    return true;
}

} // namespace

// Leaves `pen` set on the painter; a caller that needs its old pen must save it.
void drawArrow(QPainter &p, QPointF tip, QPointF direction, const QPen &pen)
{
    const auto lines = DrawObjects::arrowLines(tip, direction);
    p.setPen(pen);
    p.drawLine(lines.shaft);
    p.drawLine(lines.barb1);
    p.drawLine(lines.barb2);
}

void paintObject(QPainter &p, const Json &record, const ChartObjectContext &context)
{
    const auto start = DrawObjects::point(record, "start");
    // Every kind needs a start. Returning before save() keeps the painter's state stack balanced.
    if (!start)
        return;
    // May be empty: the kinds that need only a start are handled before it is looked at.
    const auto end = DrawObjects::point(record, "end");
    const QString kind = DrawObjects::type(record);
    const Pens pens = pensFor(record, context);
    const bool darkUi = !context.input || context.input->darkUi;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    // Without a brush the rectangle, ellipse and triangle are outlines that leave the candles
    // visible.
    p.setBrush(Qt::NoBrush);
    if (kind == QLatin1String("hline")) {
        p.setPen(dashed(pens.thin));
        p.drawLine(QLineF(0, start->y(), across, start->y()));
    } else if (kind == QLatin1String("vline")) {
        p.setPen(dashed(pens.thin));
        p.drawLine(QLineF(start->x(), 0, start->x(), across));
    } else if (kind == QLatin1String("text")) {
        paintText(p, record, *start, pens, darkUi);
    } else if (kind == QLatin1String("note")) {
        paintNote(p, record, *start, pens);
    } else if (kind == QLatin1String("arrow_up") || kind == QLatin1String("arrow_down")) {
        QPen pen = pens.main;
        // The fixed width replaces both the record's and the highlight's extra, so a highlighted
        // arrow shows by its white colour alone.
        pen.setWidthF(2);
        // Canvas y grows downward: an up arrow's shaft lies below its point, its head on it.
        drawArrow(p, *start, QPointF(0, kind == QLatin1String("arrow_up") ? -1 : 1), pen);
    } else if (end) {
        if (kind == QLatin1String("fibonacci"))
            paintFibonacci(p, *start, *end, pens);
        else if (kind == QLatin1String("channel"))
            paintChannel(p, record, *start, *end, pens);
        else if (kind == QLatin1String("measure"))
            paintMeasure(p, *start, *end, pens, context);
        else
            paintTwoPointKind(p, kind, *start, *end, pens);
    }
    p.restore();
}

} // namespace ChartDrawingPainter
