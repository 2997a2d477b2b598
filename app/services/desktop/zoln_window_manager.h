// The desktop window and the tray: restores the saved bounds at start, intercepts the close button
// (hide to the tray or end the application, setting close_action), saves the bounds when the
// application ends through it, and brings the window to the front for alerts. One process-wide
// instance.
#pragma once

#include "base/json.h"
#include "base/owned_slot.h"
#include "services/desktop/tray_icon.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class SettingsService;

// The window keys of settings.json as they are used at start.
struct SavedWindowBounds {
    std::optional<QSize> size;      // both sides present, width >= 400 and height >= 300
    std::optional<QPoint> position; // with a size only: both edges present and above -2000
    bool maximized = false;         // with a size only: win_maximized is the boolean true
    QStringList problems;           // window keys holding something other than a number
};

SavedWindowBounds readSavedBounds(const Json &settings);

// Restored bounds fitted to the screens at hand: the size no larger than the available area of the
// screen the window lands on (the one holding the position, else `current`, else the first), and
// a position moved so that the window lies inside that area. `areas` are the screens' available
// areas, the primary first; without any the bounds stay as they are.
struct WindowPlacement {
    QSize size;
    std::optional<QPoint> position;
    bool operator==(const WindowPlacement &) const = default;
};
WindowPlacement fitToScreens(const WindowPlacement &wanted, const QPoint &current,
                             const QList<QRect> &areas);

class ZolnWindowManager {
public:
    static ZolnWindowManager &instance();

    // `endProcess` ends the application with exit code 0; by default the event loop ends.
    ZolnWindowManager(SettingsService &settings, std::unique_ptr<TrayIcon> tray,
                      std::function<void()> endProcess = {});
    ~ZolnWindowManager();
    ZolnWindowManager(const ZolnWindowManager &) = delete;
    ZolnWindowManager &operator=(const ZolnWindowManager &) = delete;

    // Start-up, in two steps because the window exists only once the root has built it. Neither
    // waits for anything, so the start is never held up here.
    void init();                      // reads the saved bounds from the loaded settings
    void attach(QWidget *mainWindow); // before the root shows it: bounds, title, close, tray

    // Window
    void onWindowClose(); // the intercepted close button
    void bringToFront();
    QWidget *window() const { return _window; }

    // The screens' available areas, the primary first; the desktop's by default.
    void setScreenAreas(std::function<QList<QRect>()> areas) { _screenAreas = std::move(areas); }

    // Installed by the main window: opens the new-order dialog for the tray's "New Order".
    static OwnedSlot<std::function<void()>> &onQuickOrder();

    // State
    const SavedWindowBounds &savedBounds() const { return _saved; }
    bool trayReady() const { return _trayReady; }
    bool exiting() const { return _exiting; }

private:
    void _applyBounds();
    void _setUpTray();
    void _quickOrder();
    void _exitApp();
    void _saveWindowState();

    SettingsService &_settings;
    std::unique_ptr<TrayIcon> _tray;
    std::function<void()> _endProcess;
    std::function<QList<QRect>()> _screenAreas;
    SavedWindowBounds _saved;
    QPointer<QWidget> _window;
    QPointer<QObject> _closeFilter;
    bool _trayReady = false;
    bool _exiting = false;
};
