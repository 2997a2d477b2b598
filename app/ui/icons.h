// The terminal's own line icons (SVG in the resources, under icons/), drawn in one colour so that
// they follow the look, in place of symbol glyphs that the fonts may not have.
#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

class QLabel;
class QWidget;

enum class Icon {
    AlarmClock,  // price-alert dialogs
    Bell,        // a signal not subscribed to
    BellFilled,  // a signal subscribed to
    BellRinging, // a fired price alert
    Megaphone,   // announcements
    Pause,
    Play,
};

namespace Icons {

// `size` logical pixels square, drawn for `devicePixelRatio`; a null pixmap when the resource is
// missing.
QPixmap pixmap(Icon icon, const QColor &colour, int size, qreal devicePixelRatio = 2);
QIcon icon(Icon icon, const QColor &colour, int size = 16);
// A label showing only the icon.
QLabel *label(Icon icon, const QColor &colour, int size, QWidget *parent = nullptr);

} // namespace Icons
