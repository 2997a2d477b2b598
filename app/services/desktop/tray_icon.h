// The system-tray icon with its context menu, behind a small interface so that the window manager
// runs where no tray exists (tests, desktops without a tray host).
#pragma once

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QMenu;
class QSystemTrayIcon;
class QWidget;

class TrayIcon {
public:
    // A left click or a double click on the icon; the right click pops the menu up by itself.
    enum class Event { Click, DoubleClick };

    // One menu entry; an empty text is a separator.
    struct MenuItem {
        QString text;
        std::function<void()> action;
    };

    virtual ~TrayIcon() = default;

    virtual bool isAvailable() const = 0;

    // Puts the icon up with its menu; `owner` owns what the icon needs. Answers the reason of a
    // failure, empty on success.
    virtual QString create(QWidget *owner, const QString &iconPath, const QString &tooltip,
                           const QList<MenuItem> &menu, std::function<void(Event)> onEvent) = 0;

    virtual void remove() = 0;
};

// The desktop's tray through QSystemTrayIcon.
class QtTrayIcon : public TrayIcon {
public:
    bool isAvailable() const override;
    QString create(QWidget *owner, const QString &iconPath, const QString &tooltip,
                   const QList<MenuItem> &menu, std::function<void(Event)> onEvent) override;
    void remove() override;

private:
    QPointer<QSystemTrayIcon> _icon;
    QPointer<QMenu> _menu;
};
