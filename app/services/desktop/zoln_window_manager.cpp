/*
 * Looks after the main window from restored bounds to the end of the process. init reads the saved
 * bounds and attach applies them, takes over the window's close event and sets up the tray. From
 * then on a close, a tray click or a menu entry ends in hiding, raising or exiting. The exit saves
 * the bounds for the next run. init has to come before attach, or the window opens with the
 * default size.
 */
#include "services/desktop/zoln_window_manager.h"

#include "base/diagnostics.h"
#include "services/desktop/settings_service.h"

#include <QApplication>
#include <QCloseEvent>
#include <QScreen>

#include <algorithm>
#include <exception>

namespace {
const QString windowManagerWriter = QStringLiteral("ZolnWindowManager");
const QString kTitle = QStringLiteral("ZOLN");
const QString kIconPath = QStringLiteral(":/images/app_logo.png");
constexpr QSize kDefaultSize(1280, 720);
constexpr QSize kMinimumSize(960, 600);
// Smaller saved sizes are discarded. One between this and kMinimumSize is accepted but grows
// later: 500 x 400 passes here and ends as 960 x 600 once _applyBounds sets the minimum.
constexpr int kMinSavedWidth = 400;
constexpr int kMinSavedHeight = 300;
// Screens left of or above the primary one have negative coordinates, so the limit lies well below
// zero.
constexpr double kMinSavedEdge = -2000;

void debugLine(const QString &text)
{
    Diagnostics::debugLine(windowManagerWriter, text);
}

// A window key's number; absent, null or anything else gives none.
std::optional<double> windowNumber(const Json &settings, const char *key, QStringList &problems)
{
    if (!settings.is_object())
        return std::nullopt;
    const auto it = settings.find(key);
    if (it == settings.end() || it->is_null())
        return std::nullopt;
    if (!it->is_number()) {
        problems.append(QStringLiteral("%1 is not a number").arg(QLatin1String(key)));
        return std::nullopt;
    }
    return it->get<double>();
}

// Pixels from a stored number, kept inside what a widget accepts.
int pixels(double value)
{
    // Clamping comes before rounding, because a number beyond the range of int could not be
    // converted.
    return qRound(qBound<double>(-QWIDGETSIZE_MAX, value, QWIDGETSIZE_MAX));
}

QList<QRect> desktopAreas()
{
    QList<QRect> areas;
    // The primary screen goes first because fitToScreens falls back to the first area. The
    // available geometry leaves out the taskbar.
    const QScreen *primary = QGuiApplication::primaryScreen();
    if (primary)
        areas.append(primary->availableGeometry());
    for (const QScreen *screen : QGuiApplication::screens()) {
        if (screen != primary)
            areas.append(screen->availableGeometry());
    }
    return areas;
}

// The close button raises onWindowClose instead of closing the window.
class CloseFilter : public QObject {
public:
    // The filter is a child of the window, which is also how eventFilter tells the window's own
    // close from other events.
    CloseFilter(ZolnWindowManager &manager, QWidget *window) : QObject(window), _manager(manager)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Close || watched != parent())
            return false;
        // The event is refused and goes no further, so the window stays open until onWindowClose
        // has decided what happens.
        event->ignore();
        _manager.onWindowClose();
        return true;
    }

private:
    ZolnWindowManager &_manager;
};
} // namespace

SavedWindowBounds readSavedBounds(const Json &settings)
{
    SavedWindowBounds bounds;
    // The four numbers are read before the first return, so that problems names each one that has
    // the wrong type.
    const auto width = windowNumber(settings, "win_w", bounds.problems);
    const auto height = windowNumber(settings, "win_h", bounds.problems);
    const auto left = windowNumber(settings, "win_x", bounds.problems);
    const auto top = windowNumber(settings, "win_y", bounds.problems);
    // Without a usable size, the position and the maximised flag are dropped too.
    if (!width || !height || *width < kMinSavedWidth || *height < kMinSavedHeight)
        return bounds;
    bounds.size = QSize(pixels(*width), pixels(*height));
    // A bad position costs only the position; the size is kept.
    if (left && top && *left > kMinSavedEdge && *top > kMinSavedEdge)
        bounds.position = QPoint(pixels(*left), pixels(*top));
    // The settings are an object here, since otherwise the width would be missing and the function
    // would have returned above.
    const auto maximized = settings.find("win_maximized");
    bounds.maximized =
        maximized != settings.end() && maximized->is_boolean() && maximized->get<bool>();
    return bounds;
}

// Shrinks the wanted size to one screen and then shifts the position until the whole window lies
// inside. With an area of 1920 x 1040 at 0,0, a window of 1280 x 720 wanted at 1000,500 moves to
// 640,320.
WindowPlacement fitToScreens(const WindowPlacement &wanted, const QPoint &current,
                             const QList<QRect> &areas)
{
    if (areas.isEmpty())
        return wanted;
    // The top-left corner alone picks the screen. Without a wanted position, the window's current
    // one does.
    const QPoint anchor = wanted.position.value_or(current);
    const auto holding = std::find_if(
        areas.begin(), areas.end(), [&anchor](const QRect &area) { return area.contains(anchor); });
    // A corner on no screen, as after a monitor was unplugged, leads to the first area.
    const QRect area = holding != areas.end() ? *holding : areas.first();
    WindowPlacement fitted{wanted.size.boundedTo(area.size()), std::nullopt};
    // The size was limited to the area first, so the upper bound cannot fall below the lower one.
    // left() + width() is used because QRect::right() is one pixel less.
    if (wanted.position)
        fitted.position = QPoint(qBound(area.left(), wanted.position->x(),
                                        area.left() + area.width() - fitted.size.width()),
                                 qBound(area.top(), wanted.position->y(),
                                        area.top() + area.height() - fitted.size.height()));
    return fitted;
}

ZolnWindowManager &ZolnWindowManager::instance()
{
    static ZolnWindowManager manager(SettingsService::instance(), std::make_unique<QtTrayIcon>());
    return manager;
}

OwnedSlot<std::function<void()>> &ZolnWindowManager::onQuickOrder()
{
    static OwnedSlot<std::function<void()>> slot;
    return slot;
}

ZolnWindowManager::ZolnWindowManager(SettingsService &settings, std::unique_ptr<TrayIcon> tray,
                                     std::function<void()> endProcess)
    : _settings(settings), _tray(std::move(tray)), _endProcess(std::move(endProcess))
{
    // An empty endProcess means the normal end: leaving the event loop with code 0.
    if (!_endProcess)
        _endProcess = [] { QCoreApplication::exit(0); };
    // Kept as a callable, so the screens are asked when bounds are applied and not at
    // construction.
    _screenAreas = desktopAreas;
}

ZolnWindowManager::~ZolnWindowManager()
{
    // The filter refers to this manager, so it must not outlive it. Its deletion also takes it off
    // the window.
    delete _closeFilter;
}

void ZolnWindowManager::init()
{
    _saved = readSavedBounds(_settings.map());
    if (!_saved.problems.isEmpty())
        debugLine(QStringLiteral("init degraded: ") + _saved.problems.join(QStringLiteral("; ")));
}

void ZolnWindowManager::attach(QWidget *mainWindow)
{
    // Attaching the same window again changes nothing, so its bounds are not reset and no second
    // filter is installed.
    if (!mainWindow || _window == mainWindow)
        return;
    // A window attached earlier gets its normal close behaviour back.
    delete _closeFilter;
    _window = mainWindow;
    _applyBounds();
    // Every run intercepts the close and puts up the tray: a first run must save its bounds too,
    // and "minimize" must always leave a way back to the window.
    _closeFilter = new CloseFilter(*this, mainWindow);
    // The application ends through the window manager; a hidden main window must not end it
    // when some other window closes.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    _setUpTray();
}

void ZolnWindowManager::_applyBounds()
{
    // The state is cleared first, so that the size and position below apply to the normal window.
    _window->setWindowState(Qt::WindowNoState);
    // Stored bounds may come from another set of screens, or from a damaged file.
    const WindowPlacement placement =
        _saved.size ? fitToScreens({*_saved.size, _saved.position}, _window->pos(), _screenAreas())
                    : WindowPlacement{kDefaultSize, std::nullopt};
    _window->resize(placement.size);
    _window->setMinimumSize(kMinimumSize);
    _window->setWindowTitle(kTitle);
    // Without a saved position, placing the window is left to the system.
    if (placement.position)
        _window->move(*placement.position);
    // Set last, so that un-maximising returns to the bounds set above.
    if (_saved.size && _saved.maximized)
        _window->setWindowState(Qt::WindowMaximized); // takes effect when the window is shown
}

void ZolnWindowManager::_setUpTray()
{
    // A missing tray is no reason to stop: _trayReady stays false, and onWindowClose then
    // minimises where it would have hidden the window.
    if (!_tray || !_tray->isAvailable()) {
        debugLine(QStringLiteral("tray init failed: no system tray available"));
        return;
    }
    const QList<TrayIcon::MenuItem> menu{
        {kTitle, [this] { bringToFront(); }},
        {QString(), {}},
        {QStringLiteral("New Order"), [this] { _quickOrder(); }},
        {QString(), {}},
        {QStringLiteral("Exit"), [this] { _exitApp(); }},
    };
    const QString error = _tray->create(_window, kIconPath, kTitle, menu,
                                        [this](TrayIcon::Event) { bringToFront(); });
    if (!error.isEmpty()) {
        debugLine(QStringLiteral("tray init failed: ") + error);
        return;
    }
    _trayReady = true;
}

void ZolnWindowManager::onWindowClose()
{
    // A close that arrives during the exit is dropped, so the shutdown does not start twice.
    if (_exiting || !_window)
        return;
    // Any value other than "minimize" ends the program.
    if (_settings.closeAction() != QLatin1String("minimize")) {
        _exitApp();
        return;
    }
    // Hidden, only the tray can bring the window back; without one it goes to the taskbar.
    if (_trayReady)
        _window->hide();
    else
        _window->showMinimized();
}

void ZolnWindowManager::bringToFront()
{
    if (!_window)
        return;
    // Only the minimised bit is cleared, so a window that was maximised before comes back
    // maximised.
    if (_window->isMinimized())
        _window->setWindowState(_window->windowState() & ~Qt::WindowMinimized);
    _window->show();
    _window->raise();
    _window->activateWindow();
}

void ZolnWindowManager::_quickOrder()
{
    // The window is raised first, so the menu entry has an effect even when no handler is set.
    bringToFront();
    const auto quickOrder = onQuickOrder().get();
    if (!quickOrder)
        return;
    // The handler runs from a menu callback, and Qt does not support exceptions that travel
    // through its event loop.
    try {
        (*quickOrder)();
    } catch (const std::exception &error) {
        debugLine(QStringLiteral("quickOrder failed: ") + QString::fromUtf8(error.what()));
    } catch (...) {
        debugLine(QStringLiteral("quickOrder failed"));
    }
}

void ZolnWindowManager::_exitApp()
{
    if (_exiting)
        return;
    // Set before the steps below, so that a close or a second Exit during them returns at once.
    _exiting = true;
    if (_trayReady)
        _tray->remove();
    // The bounds are saved before the process is told to end, while the window can still be asked
    // for them.
    _saveWindowState();
    _endProcess();
}

void ZolnWindowManager::_saveWindowState()
{
    if (!_window) {
        debugLine(QStringLiteral("save state failed: no window"));
        return;
    }
    Json state;
    if (_window->isMaximized()) {
        // The normal bounds saved before stay, so un-maximising next time restores them.
        state = {{"win_maximized", true}};
    } else {
        // pos() includes the window frame and size() leaves it out, which matches what move() and
        // resize() expect in _applyBounds.
        const QPoint position = _window->pos();
        const QSize size = _window->size();
        state = {{"win_x", position.x()},
                 {"win_y", position.y()},
                 {"win_w", size.width()},
                 {"win_h", size.height()},
                 {"win_maximized", false}};
    }
    // A failed write is only logged; the exit goes on.
    if (!_settings.updateMany(state))
        debugLine(QStringLiteral("save state failed: settings.json was not written"));
}
