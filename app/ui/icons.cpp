/*
 * Turns an icon of the set into a picture in one colour: the SVG's text is recoloured, then
 * rendered, and the icon and label forms wrap that pixmap. Each call reads and parses the resource
 * again.
 */
#include "ui/icons.h"

#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QSvgRenderer>

namespace {

QString resourceOf(Icon icon)
{
    switch (icon) {
    case Icon::AlarmClock:
        return QStringLiteral(":/icons/alarm_clock.svg");
    case Icon::Bell:
        return QStringLiteral(":/icons/bell.svg");
    case Icon::BellFilled:
        return QStringLiteral(":/icons/bell_filled.svg");
    case Icon::BellRinging:
        return QStringLiteral(":/icons/bell_ringing.svg");
    case Icon::Megaphone:
        return QStringLiteral(":/icons/megaphone.svg");
    case Icon::Pause:
        return QStringLiteral(":/icons/pause.svg");
    case Icon::Play:
        break;
    }
    return QStringLiteral(":/icons/play.svg");
}

} // namespace

namespace Icons {

QPixmap pixmap(Icon icon, const QColor &colour, int size, qreal devicePixelRatio)
{
    QFile file(resourceOf(icon));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The drawings are in "currentColor": the look's colour takes its place.
    QByteArray svg = file.readAll();
    svg.replace("currentColor", colour.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        return {};
    // Size 16 at ratio 2 is drawn on 32 x 32 device pixels; setting the ratio afterwards makes the
    // pixmap count as 16 x 16 again.
    const int edge = qRound(size * devicePixelRatio);
    QPixmap out(edge, edge);
    out.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is changed and returned.
        QPainter painter(&out);
        painter.setRenderHint(QPainter::Antialiasing);
        // The colour written into the SVG has no alpha, so its transparency is applied here.
        painter.setOpacity(colour.alphaF());
        renderer.render(&painter);
    }
    out.setDevicePixelRatio(devicePixelRatio);
    return out;
}

QIcon icon(Icon which, const QColor &colour, int size)
{
    return QIcon(pixmap(which, colour, size));
}

QLabel *label(Icon icon, const QColor &colour, int size, QWidget *parent)
{
    auto *shown = new QLabel(parent);
    shown->setPixmap(pixmap(icon, colour, size));
    shown->setFixedSize(size, size);
    return shown;
}

} // namespace Icons
