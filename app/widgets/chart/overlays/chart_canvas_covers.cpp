/*
 * Paints the cover and the banner with QPainter calls alone. setState() stores look, text and
 * ground and requests a repaint; paintEvent() reads them back and chooses the mark. A timer
 * advances the ring's angle: setState() starts it for a shown Loading look and stops it otherwise.
 * The banner starts hidden and derives its preferred width from its text, and it shares the broken
 * link mark with the Failed look.
 */
#include "widgets/chart/overlays/chart_canvas_covers.h"

#include "base/app_globals.h"

#include <QPainter>
#include <QPainterPath>

namespace {

const QColor accent = QColor::fromRgba(0xFF7B68EE);
const QColor staleText = QColor::fromRgba(0xFFFFB74D);
const QColor staleBox = QColor::fromRgba(0xFFFF9800);

QColor coverText(QColor ground)
{
    return ground.lightnessF() < 0.5 ? QColor::fromRgba(0xFF888888) : QColor::fromRgba(0xFF8A90A0);
}

void drawHourglass(QPainter &p, QPointF centre, QColor colour)
{
    QPainterPath glass;
    // The corners run top left, top right, bottom left, bottom right, so the two long strokes
    // cross at the centre and form two triangles.
    glass.moveTo(centre + QPointF(-9, -12));
    glass.lineTo(centre + QPointF(9, -12));
    glass.lineTo(centre + QPointF(-9, 12));
    glass.lineTo(centre + QPointF(9, 12));
    glass.closeSubpath();
    p.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(glass);
}

void drawNoConnection(QPainter &p, QPointF centre, QColor colour)
{
    p.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Angles are in sixteenths of a degree: each arc spans 45 to 135 degrees, the top quarter of
    // its circle.
    for (double r : {3.0, 6.0})
        p.drawArc(QRectF(centre.x() - r, centre.y() - r + 3, 2 * r, 2 * r), 45 * 16, 90 * 16);
    p.drawLine(centre + QPointF(-6, -5), centre + QPointF(6, 6));
}

} // namespace

ChartLoadingCover::ChartLoadingCover(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("chartLoadingCover"));
    _spin.setInterval(50);
    _spin.callOnTimeout(this, [this] {
        // 24 degrees every 50 ms make a full turn in 15 ticks, or 750 ms.
        _angle = (_angle + 24) % 360;
        update();
    });
}

void ChartLoadingCover::setState(bool shown, Look look, const QString &text, QColor ground)
{
    _look = look;
    _text = text;
    _ground = ground;
    setVisible(shown);
    if (shown && look == Look::Loading)
        _spin.start();
    else
        _spin.stop();
    update();
}

void ChartLoadingCover::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), _ground);
    const QPointF centre(width() / 2.0, height() / 2.0 - 14);
    if (_look == Look::NoData) {
        drawHourglass(p, centre, coverText(_ground));
    } else if (_look == Look::Failed) {
        p.save();
        p.translate(centre);
        p.scale(2, 2); // the banner's mark, at the size of the other two
        drawNoConnection(p, QPointF(0, 0), coverText(_ground));
        p.restore();
    } else {
        p.setPen(QPen(accent, 3, Qt::SolidLine, Qt::RoundCap));
        // Positive angles run counter-clockwise, so the negated start turns the ring clockwise;
        // 270 degrees leave a quarter open.
        p.drawArc(QRectF(centre.x() - 14, centre.y() - 14, 28, 28), -_angle * 16, 270 * 16);
    }
    p.setPen(coverText(_ground));
    p.drawText(QRectF(0, centre.y() + 22, width(), 24), Qt::AlignHCenter | Qt::AlignTop, _text);
}

ChartStaleBanner::ChartStaleBanner(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("chartStaleBanner"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

void ChartStaleBanner::setText(const QString &text)
{
    _text = text;
    updateGeometry();
    update();
}

QSize ChartStaleBanner::sizeHint() const
{
    // Text starts at 32, after the mark, which leaves 12 on the right: a 100 pixel text asks for a
    // width of 144.
    return {fontMetrics().horizontalAdvance(_text) + 44, 28};
}

void ChartStaleBanner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = staleBox, edge = staleBox;
    fill.setAlpha(0x33);
    edge.setAlpha(0x99);
    p.setPen(QPen(edge, 1));
    p.setBrush(fill);
    // The half pixel inset centres the 1 pixel outline on whole pixels and keeps it inside the
    // widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    drawNoConnection(p, QPointF(18, height() / 2.0), staleText);
    p.setPen(staleText);
    p.drawText(QRectF(32, 0, width() - 36, height()), Qt::AlignVCenter | Qt::AlignLeft, _text);
}
