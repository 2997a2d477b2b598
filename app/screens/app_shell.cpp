/*
 * Builds the main window's content and ties its panels to the session, the automation engines and
 * the dialogs. Every layout comes from _rebuild, which parks the widgets that stay, removes the
 * others and fills a new content widget; a change of language, theme, visible panels or full
 * screen is therefore a changed state followed by a rebuild. Services are wired once, after the
 * first paint, and from then on a login change steers the stream and the grid engine.
 * _activeSymbol is what the market watch, the terminal and the order dialog share.
 */
#include "screens/app_shell.h"

#include "base/app_globals.h"
#include "base/diagnostics.h"
#include "screens/chart_dialog_wiring.h"
#include "screens/conditional_order_wiring.h"
#include "screens/login_screen.h"
#include "screens/store_notices.h"
#include "services/account/alert_checker.h"
#include "services/automation/grid_engine.h"
#include "services/automation/grid_wiring.h"
#include "services/automation/trigger_engine.h"
#include "services/desktop/chart_template_service.h"
#include "services/desktop/language_service.h"
#include "services/desktop/settings_service.h"
#include "services/desktop/theme_service.h"
#include "services/desktop/zoln_window_manager.h"
#include "services/session/engine_quotes.h"
#include "services/session/quote_hub.h"
#include "services/session/shell_session.h"
#include "services/session/trading_services.h"
#include "ui/colors.h"
#include "ui/first_paint.h"
#include "ui/icons.h"
#include "ui/modal_dialog.h"
#include "ui/notice.h"
#include "widgets/chart/chart_area.h"
#include "widgets/chart/chart_canvas.h"
#include "widgets/chart/chart_start_probe.h"
#include "widgets/chart_tools/chart_tool_dialogs.h"
#include "widgets/market/market_watch.h"
#include "widgets/market/navigator_panel.h"
#include "widgets/market/order_dialog.h"
#include "widgets/shell/menu_actions.h"
#include "widgets/shell/menu_bar.h"
#include "widgets/shell/shell_commands.h"
#include "widgets/shell/status_bar.h"
#include "widgets/shell/toolbar.h"
#include "widgets/terminal/terminal_panel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The colour is read once, here. A theme change still reaches the dividers, because they are
// children of the content that _rebuild replaces.
QWidget *divider(QWidget *parent, bool vertical)
{
    auto *line = new QWidget(parent);
    line->setObjectName(vertical ? QStringLiteral("vDivider") : QStringLiteral("hDivider"));
    line->setStyleSheet(QStringLiteral("background: %1;")
                            .arg(isDarkUi ? QStringLiteral("#2E2E45") : QStringLiteral("#D5D5E0")));
    if (vertical)
        line->setFixedWidth(1);
    else
        line->setFixedHeight(1);
    return line;
}

// The shortest decimal text that reads back to the same value, with ".0" for whole numbers.
QString shortestNumber(double value)
{
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    // 2 gives "2" and becomes "2.0", while 1.25 stays as it is. A text with an exponent is left
    // alone, since ".0" after the exponent would no longer be a number.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

} // namespace

AppShell::AppShell(ShellSession &session, LanguageService &language, ThemeService &theme,
                   QWidget *parent)
    : QWidget(parent), _session(session), _language(language), _theme(theme)
{
    setObjectName(QStringLiteral("mainWindow"));
    setFocusPolicy(Qt::StrongFocus);
    ChartDialogWiring::install();
    // The translator holds the language service weakly: should the service be gone when a notice
    // is made, the notice shows the bare key.
    new StoreNotices(this, [language = QPointer<LanguageService>(&_language)](const QString &key) {
        return language ? language->t(key) : key;
    });
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    qApp->installEventFilter(this);
    // The commands must exist before the first _rebuild, because the menu bar and the toolbar are
    // built on a reference to them.
    _commands = new ShellCommands(_language, this);
    _makeCommands();
    connect(&_language, &LanguageService::changed, this, &AppShell::_rebuild);
    connect(&_theme, &ThemeService::changed, this, &AppShell::_rebuild);
    // Whichever view opened the order dialog, the order it places shows in the terminal at once.
    connect(&OrderDialogs::instance(), &OrderDialogs::opened, this, [this](OrderDialog *dialog) {
        // The terminal is looked up when the order is placed, not when the dialog opens: a rebuild
        // in between may have removed it or put a new one in its place.
        connect(dialog, &OrderDialog::orderPlaced, this, [this] {
            if (auto *terminal = qobject_cast<TerminalPanel *>(_terminal.data()))
                terminal->fetchOrdersNow();
        });
    });
    _rebuild();
    // This has to follow _rebuild, which creates the chart area that is dereferenced here.
    ChartStartProbe::watchPanels(static_cast<ChartArea *>(_chartArea.data())->canvas(),
                                 {_marketWatch, _navigator, _terminal});
}

AppShell::~AppShell()
{
    // The watch poll is started by _initServices, so a window destroyed before its first paint has
    // none to stop.
    if (_wired)
        QuoteHub::instance().stopWatchPoll();
    // The application and the quick-order slot outlive this window; both must let go of it here.
    qApp->removeEventFilter(this);
    ZolnWindowManager::onQuickOrder().clear(this);
}

ZolnMenuBar *AppShell::menuBar() const
{
    return _menuBar;
}

ZolnToolbar *AppShell::toolbar() const
{
    return _toolbar;
}

ZolnStatusBar *AppShell::statusBar() const
{
    return _statusBar;
}

QString AppShell::_t(const QString &key) const
{
    return _language.t(key);
}

void AppShell::_snack(const QString &text, int seconds)
{
    showNotice(this, text, NoticeKind::Plain, seconds);
}

// ---- Layout ----

QWidget *AppShell::_panel(const QString &objectName, const QString &title)
{
    // Stands in for a panel that does not exist yet.
    auto *panel = new QLabel(this);
    panel->setObjectName(objectName);
    panel->setProperty("titleKey", title);
    panel->setAlignment(Qt::AlignCenter);
    panel->setText(_t(title));
    panel->setStyleSheet(QStringLiteral("color: grey; font-size: 13px;"));
    return panel;
}

// Safe to call at any time after the commands exist, the first time included: with no widgets yet,
// the helpers below return at once and the build functions create everything. They create only
// what is null, so a kept panel retains its state and a dropped one starts anew.
void AppShell::_rebuild()
{
    const bool normal = !_isFullscreen;
    // Keep what stays; a hidden panel is not kept at all and is built anew when shown again.
    auto keep = [this](QWidget *w) {
        // Parking a widget under the shell takes it out of the old content, which would otherwise
        // delete it along with its other children.
        if (!w)
            return;
        w->hide();
        w->setParent(this);
    };
    // A rebuild may start inside a handler of the very widget it removes (the View menu's full
    // screen item, the exit pill): remove at once, delete once that handler has returned.
    auto discard = [](QWidget *w) {
        if (!w)
            return;
        w->hide();
        w->setParent(nullptr);
        w->deleteLater();
    };
    // Clearing the pointer is what tells the build functions to make a new widget; the old object
    // lives on until its deferred deletion.
    auto drop = [&discard](auto &pointer) {
        discard(pointer.data());
        pointer.clear();
    };
    keep(_chartArea);
    // In full screen all three panels are dropped whatever their flags say. The flags themselves
    // stay, so leaving full screen brings back the same set.
    normal &&_showMarketWatch ? keep(_marketWatch) : drop(_marketWatch);
    normal &&_showNavigator ? keep(_navigator) : drop(_navigator);
    normal &&_showTerminal ? keep(_terminal) : drop(_terminal);
    if (normal) {
        keep(_menuBar);
        keep(_toolbar);
        keep(_statusBar);
    } else {
        drop(_menuBar);
        drop(_toolbar);
        drop(_statusBar);
    }
    // Only after the parking above: what is still inside the old content, such as dividers and the
    // exit pill, goes with it.
    discard(_content.data());

    // The views of a layout are made inside its content: a widget moved to another parent under
    // the application's style sheet has its whole tree styled again.
    _content = new QWidget(this);
    // The chart is created once and parked at each later rebuild, so its open tabs survive even a
    // switch to full screen and back.
    if (!_chartArea)
        _chartArea = new ChartArea(_chartKey, _language, _content, ChartFeed::gateway(),
                                   ChartAutoStore::stateFile());
    normal ? _buildNormal(_content) : _buildFullscreen(_content);
    layout()->addWidget(_content);
    _content->show();
    // Changing a widget's parent hides it, and keep() hides it explicitly, so what was moved must
    // be shown again.
    for (QWidget *w : _content->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        w->show();
    for (QWidget *w :
         {_chartArea.data(), _marketWatch.data(), _navigator.data(), _terminal.data(),
          static_cast<QWidget *>(_menuBar.data()), static_cast<QWidget *>(_toolbar.data()),
          static_cast<QWidget *>(_statusBar.data())})
        if (w)
            w->show();
    // The rebuild may have removed the widget that had the focus. The shell then takes it, so that
    // key presses still have a receiver in this window; a widget here that kept the focus is left
    // alone.
    if (!QApplication::focusWidget() || QApplication::focusWidget()->window() != window())
        setFocus();
}

void AppShell::_buildNormal(QWidget *content)
{
    content->setObjectName(QStringLiteral("normalLayout"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    if (!_menuBar)
        _menuBar = new ZolnMenuBar(*_commands, _language, content);
    if (!_toolbar)
        _toolbar = new ZolnToolbar(*_commands, _language, content);
    // Set on every rebuild, not only at creation: a kept toolbar would otherwise show the toggles
    // as they were before the change.
    _toolbar->setFlags({_showMarketWatch, _showNavigator, _showTerminal});
    if (!_statusBar)
        _statusBar = new ZolnStatusBar(_session, _language, content);

    column->addWidget(_menuBar);
    column->addWidget(_toolbar);
    column->addWidget(divider(content, false));

    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    if (_showMarketWatch) {
        if (!_marketWatch)
            _marketWatch = _buildMarketWatch(content);
        _marketWatch->setFixedWidth(320);
        row->addWidget(_marketWatch);
        row->addWidget(divider(content, true));
    }
    // The chart alone stretches and takes what the fixed panels leave: in a window 1280 px wide
    // with both side panels, 1280 - 320 - 200 - 2 for the dividers = 758 px.
    row->addWidget(_chartArea, 1);
    if (_showNavigator) {
        if (!_navigator) {
            auto *navigator = new NavigatorPanel(
                _session, _language,
                [this](const QString &code) {
                    _withChart([&](ChartAreaState &c) { c.showIndicatorByCode(code); });
                },
                content);
            // The navigator is the context of its own connection, so the handler goes with it when
            // the panel is hidden and dropped; the next navigator gets a new one.
            connect(navigator, &NavigatorPanel::loginDialogRequested, navigator,
                    [this, navigator] { showLoginDialog(navigator, _session, _language, 380); });
            _navigator = navigator;
        }
        _navigator->setFixedWidth(200);
        row->addWidget(divider(content, true));
        row->addWidget(_navigator);
    }
    // Until it is added here the row belongs to no widget. This step moves its widgets, parked
    // ones included, into the content.
    column->addLayout(row, 1);

    if (_showTerminal) {
        if (!_terminal)
            _terminal = new TerminalPanel(_activeSymbol, _session, _language, content);
        _terminal->setFixedHeight(219);
        column->addWidget(divider(content, false));
        column->addWidget(_terminal);
    }
    column->addWidget(divider(content, false));
    column->addWidget(_statusBar);
}

void AppShell::_buildFullscreen(QWidget *content)
{
    content->setObjectName(QStringLiteral("fullscreenLayout"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_chartArea);

    // The pill is a child of the content but not part of its layout, so it floats over the chart
    // and has to be placed by hand.
    auto *pill = new QToolButton(content);
    pill->setObjectName(QStringLiteral("exitFullscreen"));
    pill->setText(QStringLiteral("⤡  ") + _t(QStringLiteral("exit_fullscreen_esc")));
    pill->setToolButtonStyle(Qt::ToolButtonTextOnly);
    pill->setStyleSheet(QStringLiteral("QToolButton { background: rgba(123, 104, 238, 200);"
                                       " color: white; border-radius: 4px; padding: 4px 10px; }"));
    pill->adjustSize();
    connect(pill, &QToolButton::clicked, this, [this] {
        _isFullscreen = false;
        _rebuild();
    });
    // The content has no final size until it is laid out, so placing waits for the event loop.
    // With the content as context, the call is dropped if another rebuild deletes it first.
    QTimer::singleShot(0, content, [content] { _placeExitPill(content); });
    content->installEventFilter(this);
    content->setProperty("placePill", true);
}

void AppShell::_placeExitPill(QWidget *content)
{
    auto *pill = content->findChild<QToolButton *>(QStringLiteral("exitFullscreen"));
    if (!pill)
        return;
    // Over the chart's far corner, 8 px in, where the tab strip ends: its top-right, or its
    // top-left when the window is mirrored and the tabs start at the right.
    const int x = content->isRightToLeft() ? 8 : content->width() - pill->width() - 8;
    pill->move(x, 8);
    // The chart is a sibling and may lie above the pill in the stacking order, which would hide it
    // and take its clicks.
    pill->raise();
}

// `flag` must refer to the member that _rebuild reads, not to a copy: turning it off drops the
// panel, turning it on builds a new one.
void AppShell::_toggle(bool &flag)
{
    flag = !flag;
    _rebuild();
}

// ---- Wiring ----

void AppShell::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A window gets a show event each time it is shown again; only the first one may schedule the
    // wiring.
    if (_firstFrameSeen)
        return;
    _firstFrameSeen = true;
    afterFirstPaint(this, [this] { _afterFirstFrame(); });
}

void AppShell::_afterFirstFrame()
{
    if (_wired)
        return;
    // The services start from the login as it stands, and the handler for changes is connected
    // after that. _wired turns true before the signal, so whoever hears servicesWired finds the
    // work done.
    _initServices();
    connect(&_session, &ShellSession::loginChanged, this, &AppShell::_handleAuthChanged);
    _wired = true;
    emit servicesWired();
}

void AppShell::_initServices()
{
    const LoginSnapshot login = _session.login();
    // A login that exists before loginChanged is connected would bring no signal, so its stream is
    // opened here. The user id is remembered for _handleAuthChanged to compare with.
    if (login.isLoggedIn) {
        _streamUserId = login.userId;
        _session.connectStream(login.userId);
    }
    startVersionCheck(this);

    AlertChecker &alerts = AlertChecker::instance();
    // The setting is read at each alert, so a change counts from the next one. A stored value that
    // is not a boolean means no sound.
    alerts.soundEnabled = [] {
        const Json value = SettingsService::instance().get("sound_notification", true);
        return value.is_boolean() && value.get<bool>();
    };
    // The alert checker is shared and may call back after this window is gone; the weak pointer
    // turns such a call into nothing.
    QPointer<AppShell> self(this);
    alerts.onTriggered = [self](const Json &entry, double price) {
        if (self)
            self->_showAlertTriggered(entry, price);
    };

    _conditionalOrders = new ConditionalOrderWiring(this, _session, _language);
    _conditionalOrders->wire();

    // The symbol is read when the hook fires, so the dialog opens on the one active at that
    // moment. The empty side leaves the choice to the dialog's default.
    ZolnWindowManager::onQuickOrder().set(this, [self] {
        if (self)
            self->_openOrderDialog(self->_activeSymbol, {});
    });
    _loadCustomShortcuts();
    grid_wiring::wireGridEngine(loginSourceOf(_session));
    // The engines see the prices of their symbols whatever is shown: the quote list's batches
    // while it polls, the hub's own poll of those symbols while it does not.
    QuoteHub &hub = QuoteHub::instance();
    engine_quotes::join(hub, GridEngine::instance(), TriggerEngine::instance());
    // The lambda is a coroutine and captures nothing: captures would live in the lambda object,
    // not in the coroutine's own frame. The price function is looked up on each round and copied
    // into that frame, so it stays valid across the await; without one the round answers nullopt.
    hub.startWatchPoll([]() -> QCoro::Task<std::optional<Json>> {
        const auto prices = TradingServices::current().marketPrices;
        if (!prices)
            co_return std::nullopt;
        co_return co_await prices();
    });
}

void AppShell::_handleAuthChanged()
{
    if (_conditionalOrders)
        _conditionalOrders->onLoginChanged();
    // The stream follows the login: a re-login after an expired token must bring it back.
    const LoginSnapshot login = _session.login();
    // The grid engine is told on every change, sign-out included, where it gets nullopt instead of
    // an account number.
    grid_wiring::gridOnAuthChanged(login.isLoggedIn ? std::optional(login.accountNumber)
                                                    : std::nullopt);
    if (!login.isLoggedIn) {
        // Either sign is enough: a stream that was asked for but is not connected yet must be
        // closed too.
        if (_streamUserId || _session.streamConnected())
            _session.disconnectStream();
        _streamUserId.reset();
        return;
    }
    // A change from user 7 to user 9 closes the old stream here and opens one for 9 below. The
    // same user with a dropped stream skips this and only reconnects; the same user with a live
    // stream changes nothing.
    if (_streamUserId && _streamUserId != login.userId)
        _session.disconnectStream();
    if (_streamUserId != login.userId || !_session.streamConnected()) {
        _streamUserId = login.userId;
        _session.connectStream(login.userId);
    }
}

// Nothing is awaited, so the whole body runs during the call and the custom keys are in place when
// _initServices goes on.
QCoro::Task<> AppShell::_loadCustomShortcuts()
{
    // The start has read the settings, and the hotkey panel writes through the store: its map is
    // current without reading the file again.
    const Json stored = SettingsService::instance().get("shortcuts");
    _customShortcuts.clear();
    QList<QPair<QString, QString>> bindings; // in their stored order
    if (stored.is_object()) {
        for (const auto &[key, value] : stored.items()) {
            const QString id = QString::fromStdString(key);
            // A value that is not a string is kept as its JSON text, so a stored number 5 gives
            // the label "5".
            const QString label = value.is_string()
                                      ? QString::fromStdString(value.get<std::string>())
                                      : QString::fromStdString(value.dump());
            _customShortcuts.insert(id, label);
            bindings.append({id, label});
        }
    }
    // Reached with an empty list as well, when nothing is stored or the stored value is not an
    // object.
    _commands->setCustomKeys(bindings);
    emit shortcutsLoaded();
    co_return;
}

// ---- Actions ----

void AppShell::_openOrderDialog(const QString &symbol, const QString &side)
{
    emit orderDialogRequested(symbol, side);
    OrderDialogOptions options;
    // An empty side means that the caller has no preference; the option then keeps its own
    // default.
    if (!side.isEmpty())
        options.side = side;
    showOrderDialog(this, symbol, options);
}

QWidget *AppShell::_buildMarketWatch(QWidget *parent)
{
    // The terminal follows the active symbol in place: its tab, rows and open dialogs stay.
    const auto follow = [this](const QString &symbol) {
        _activeSymbol = symbol;
        // The cast gives null while the terminal is hidden. The symbol is still recorded above,
        // and the next terminal is built with it.
        if (auto *terminal = qobject_cast<TerminalPanel *>(_terminal.data()))
            terminal->setActiveSymbol(symbol);
    };
    auto *watch = new MarketWatch(
        [this, follow](const QString &symbol) {
            follow(symbol);
            _withChart([&](ChartAreaState &c) { c.switchSymbol(symbol); });
        },
        [this, follow](const QString &symbol) {
            _withChart([&](ChartAreaState &c) { c.openSymbol(symbol); });
            follow(symbol);
        },
        parent);
    watch->setStreamConnected([this] { return _session.streamConnected(); });
    // The watch asks for the stream state through the callback above and would not notice a change
    // by itself; the repaint makes it ask again.
    connect(&_session, &ShellSession::streamChanged, watch, [watch] { watch->update(); });
    return watch;
}

void AppShell::_openDataWindow()
{
    // Without a chart state the dialog still opens, on EURUSD and H1.
    ChartAreaState *chart = _chartKey.state();
    data_window_dialog::showDataWindowDialog(
        this, chart ? chart->activeSymbol() : QStringLiteral("EURUSD"),
        chart ? chart->activePeriod() : QStringLiteral("H1"));
}

void AppShell::_showChartProperties()
{
    const ChartAreaState *chart = _chartKey.state();
    if (!chart)
        return;
    QPointer<AppShell> self(this);
    chart_props_dialog::showChartPropsDialog(
        this, chart->chartProperties(), [self](const ChartProperties &properties) {
            // The dialog may apply its values after this window is gone. The chart is looked up
            // again at that moment, so no pointer from the time of opening is used.
            if (self)
                self->_withChart([&](ChartAreaState &c) { c.setChartProperties(properties); });
        });
}

void AppShell::_saveChart()
{
    _withChart([](ChartAreaState &c) { c.saveChart(); });
    _snack(_t(QStringLiteral("chart_config_saved")), 1);
}

void AppShell::_exportPng()
{
    ChartAreaState *chart = _chartKey.state();
    const std::optional<QString> path = chart ? chart->exportChartPng() : std::nullopt;
    // No chart, no path and an empty path all end in the failure notice.
    if (path && !path->isEmpty())
        _snack(_t(QStringLiteral("chart_exported_to")) + QStringLiteral(": ") + *path, 3);
    else
        showNotice(this, _t(QStringLiteral("export_failed_retry")), NoticeKind::Failure, 0);
}

void AppShell::_showLoginDialog()
{
    showLoginDialog(this, _session, _language, 400);
}

QCoro::Task<> AppShell::_closeByShortcut()
{
    const auto hook = terminalCloseHook().get();
    if (!hook) {
        _snack(_t(QStringLiteral("close_unavailable")));
        co_return;
    }
    QPointer<AppShell> self(this);
    // Copied before the await: the user may choose another symbol meanwhile, and the notice must
    // name the one that the request was for.
    const QString symbol = _activeSymbol;
    const CloseShortcutAnswer answer = co_await (*hook)(symbol);
    // The window may have been destroyed during the await, so no member may be touched before this
    // check.
    if (!self)
        co_return;
    // Only these two answers bring a notice here; for any other the shortcut ends silently.
    if (answer == CloseShortcutAnswer::None)
        _snack(symbol + QLatin1Char(' ') + _t(QStringLiteral("no_position")));
    else if (answer == CloseShortcutAnswer::Offline)
        _snack(_t(QStringLiteral("close_unavailable")));
}

void AppShell::_showAlertTriggered(const Json &alert, double price)
{
    ZolnWindowManager::instance().bringToFront();
    // Each field is checked for presence and type before it is read, since get() throws on a
    // mismatch. What is missing becomes an empty text or 0 and the dialog still appears.
    const QString symbol = alert.contains("symbol") && alert["symbol"].is_string()
                               ? QString::fromStdString(alert["symbol"].get<std::string>())
                               : QString();
    const double target =
        alert.contains("target") && alert["target"].is_number() ? alert["target"].get<double>() : 0;
    const QString direction = alert.contains("direction") && alert["direction"].is_string()
                                  ? QString::fromStdString(alert["direction"].get<std::string>())
                                  : QString();

    auto *dialog = new ModalDialog(this, ModalDialog::Outside::Closes);
    dialog->setObjectName(QStringLiteral("alertDialog"));
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 18, 24, 14);
    const QColor orange(0xFF, 0xA5, 0x00);
    auto *heading = new QHBoxLayout;
    heading->setSpacing(6);
    QLabel *bell = Icons::label(Icon::BellRinging, orange, 18, dialog);
    bell->setObjectName(QStringLiteral("alertBell"));
    auto *title = new QLabel(_t(QStringLiteral("alert_triggered")), dialog);
    title->setObjectName(QStringLiteral("alertTitle"));
    title->setStyleSheet(
        QStringLiteral("color: %1; font-size: 15px; font-weight: 600;").arg(orange.name()));
    heading->addWidget(bell);
    heading->addWidget(title, 1);
    column->addLayout(heading);
    // Every direction other than "above" reads as ≤. An alert for EURUSD above 1.1, met at 1.1002,
    // gives "EURUSD ≥ 1.1" and below it the current price 1.1002.
    const QString line1 =
        symbol + QLatin1Char(' ') +
        (direction == QLatin1String("above") ? QStringLiteral("≥") : QStringLiteral("≤")) +
        QLatin1Char(' ') + shortestNumber(target);
    const QString line2 =
        _t(QStringLiteral("current_price")) + QStringLiteral(": ") + shortestNumber(price);
    auto *content = new QLabel(line1 + QLatin1Char('\n') + line2, dialog);
    content->setObjectName(QStringLiteral("alertContent"));
    // The symbol comes from the alert's data; as plain text, characters that look like markup are
    // shown as they are.
    content->setTextFormat(Qt::PlainText);
    column->addWidget(content);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *close = new QPushButton(_t(QStringLiteral("close")), dialog);
    close->setObjectName(QStringLiteral("alertClose"));
    auto *order = new QPushButton(_t(QStringLiteral("new_order")), dialog);
    order->setObjectName(QStringLiteral("alertNewOrder"));
    order->setStyleSheet(QStringLiteral("QPushButton { background: #7B68EE; color: white;"
                                        " border: none; border-radius: 4px; padding: 6px 14px; }"));
    buttons->addWidget(close);
    buttons->addWidget(order);
    column->addLayout(buttons);
    connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
    QPointer<AppShell> self(this);
    // The symbol is captured by copy because `alert` is a reference that need not last as long as
    // the dialog. The order opens on the alert's symbol, which may differ from the active one.
    connect(order, &QPushButton::clicked, dialog, [self, dialog, symbol] {
        dialog->accept();
        if (self)
            self->_openOrderDialog(symbol, {});
    });
    dialog->present();
}

QCoro::Task<> AppShell::_openDeletedCharts()
{
    const QList<ChartTemplateService::DeletedChart> entries =
        ChartTemplateService::instance().getDeletedCharts();
    if (entries.isEmpty()) {
        _snack(_t(QStringLiteral("no_deleted_charts")), 1);
        co_return;
    }
    auto *dialog = new ModalDialog(this, ModalDialog::Outside::Closes);
    dialog->setObjectName(QStringLiteral("deletedChartsDialog"));
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(20, 16, 20, 12);
    auto *title = new QLabel(_t(QStringLiteral("deleted_charts")), dialog);
    title->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: 600;"));
    column->addWidget(title);
    auto *list = new QListWidget(dialog);
    list->setObjectName(QStringLiteral("deletedChartsList"));
    list->setFixedWidth(280);
    for (const auto &entry : entries) {
        auto *row = new QListWidgetItem(entry.symbol + QLatin1Char(' ') + entry.period, list);
        // Symbol and period are stored apart from the label, so the click handler need not split
        // the text again.
        row->setData(Qt::UserRole, entry.symbol);
        row->setData(Qt::UserRole + 1, entry.period);
    }
    column->addWidget(list);
    auto *cancel = new QPushButton(_t(QStringLiteral("cancel")), dialog);
    column->addWidget(cancel, 0, Qt::AlignRight);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QPointer<AppShell> self(this);
    connect(list, &QListWidget::itemClicked, dialog, [self, dialog](QListWidgetItem *row) {
        // Both values are read before the dialog closes, because the row belongs to its list and
        // may not outlive it.
        const QString symbol = row->data(Qt::UserRole).toString();
        const QString period = row->data(Qt::UserRole + 1).toString();
        dialog->accept();
        if (!self)
            return;
        self->_withChart([&](ChartAreaState &c) { c.openSymbol(symbol); });
        // The entry is forgotten only after the chart was asked to open. If the window is already
        // gone, the return above leaves it in the list.
        ChartTemplateService::instance().removeDeletedChart(symbol, period);
    });
    dialog->present();
}
