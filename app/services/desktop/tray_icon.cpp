/*
 * Shows a tray icon with a context menu and passes its clicks to the caller's callback; create()
 * replaces an icon already up.
 */
#include "services/desktop/tray_icon.h"

#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

bool QtTrayIcon::isAvailable() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

QString QtTrayIcon::create(QWidget *owner, const QString &iconPath, const QString &tooltip,
                           const QList<MenuItem> &menu, std::function<void(Event)> onEvent)
{
    const QIcon image(iconPath);
    // Tested before remove(), so this failure leaves an existing icon in place.
    if (image.isNull())
        return QStringLiteral("no icon image at %1").arg(iconPath);
    remove();
    _menu = new QMenu(owner);
    for (const MenuItem &item : menu) {
        if (item.text.isEmpty())
            _menu->addSeparator();
        else
            QObject::connect(_menu->addAction(item.text), &QAction::triggered, _menu, item.action);
    }
    _icon = new QSystemTrayIcon(image, owner);
    _icon->setToolTip(tooltip);
    _icon->setContextMenu(_menu);
    QObject::connect(_icon, &QSystemTrayIcon::activated, _icon,
                     [onEvent](QSystemTrayIcon::ActivationReason reason) {
                         // Other reasons are ignored; the right click is served by the context
                         // menu.
                         if (reason == QSystemTrayIcon::Trigger)
                             onEvent(Event::Click);
                         else if (reason == QSystemTrayIcon::DoubleClick)
                             onEvent(Event::DoubleClick);
                     });
    _icon->show();
    return {};
}

void QtTrayIcon::remove()
{
    if (_icon) {
        _icon->hide();
        delete _icon; // gone from the tray at once, not at the next event loop turn
    }
    // Deferred, unlike the icon: one of the menu's own actions may be what called remove(), and
    // the menu must outlast that signal.
    if (_menu)
        _menu->deleteLater();
}
