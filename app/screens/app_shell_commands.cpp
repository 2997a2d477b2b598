// The main window's commands, each made once and shared by the menu bar, the toolbar and the key
// handler.
#include "screens/app_shell.h"

#include "services/desktop/language_service.h"
#include "services/desktop/web_bridge_service.h"
#include "services/session/shell_session.h"
#include "widgets/chart_tools/chart_tool_dialogs.h"
#include "widgets/shell/menu_actions.h"
#include "widgets/shell/shell_commands.h"

namespace {

using Key = ShellCommands::Key;
using Rule = ShellCommands::KeyRule;

// Makes a fixed key. It has no binding id, so the entry itself carries no name by which a custom
// shortcut could refer to it.
Key always(QKeyCombination key)
{
    return {QKeySequence(key), Rule::Always};
}

// Makes a single key that gives way to typing and to the user's bindings. The binding id is the
// name that custom shortcuts use, and it can differ from the command's id: T runs "new_order" but
// is bound as "order_panel". Keys such as Delete, F2 and F3 are given none.
Key plain(Qt::Key key, const QString &binding = {})
{
    return {QKeySequence(key), Rule::Plain, binding};
}

} // namespace

// Needs _commands to be set already, since all three parts dereference it without a test.
void AppShell::_makeCommands()
{
    _addWindowCommands();
    _addChartCommands();
    _addTradeCommands();
}

// File, View, Window and Help.
void AppShell::_addWindowCommands()
{
    ShellCommands &c = *_commands;
    // Takes a reference to one of the window's own flags and returns a function that holds that
    // reference, not a copy of the value. It stays valid because the flag lives as long as the
    // window.
    const auto toggle = [this](bool &flag) { return [this, &flag] { _toggle(flag); }; };

    // File
    c.add("login", [this] { _showLoginDialog(); });
    // Does nothing while nobody is logged in, so no confirmation is asked for.
    c.add("logout", [this] {
        if (_session.login().isLoggedIn)
            MenuActions::showLogoutConfirm(this);
    });
    c.add("new_chart", [this] { _withChart([](ChartAreaState &s) { s._showNewChartDialog(); }); });
    // Starts a coroutine and does not wait for it; the command returns as soon as the coroutine
    // first suspends.
    c.add("open_deleted", [this] { _openDeletedCharts(); });
    c.add("save", [this] { _saveChart(); }, {always(Qt::CTRL | Qt::Key_S)});
    c.add("save_as", [this] { _saveChart(); });
    c.add("print", [this] { _exportPng(); }, {always(Qt::CTRL | Qt::Key_P)});
    c.add("exit", [this] { MenuActions::showExitConfirm(this); },
          {{QKeySequence(Qt::ALT | Qt::Key_F4), Rule::Shown}});

    // View
    c.add("language", [this] { MenuActions::showLanguageDialog(this); });
    c.add("toolbar", {});
    // Has two keys: Ctrl+M is fixed, while M alone is a plain key that can be rebound as
    // "market_watch".
    c.add("market_watch", toggle(_showMarketWatch),
          {always(Qt::CTRL | Qt::Key_M), plain(Qt::Key_M, "market_watch")});
    c.add("data_window", [this] { _openDataWindow(); }, {always(Qt::CTRL | Qt::Key_D)});
    c.add("navigator", toggle(_showNavigator), {always(Qt::CTRL | Qt::Key_N)});
    c.add("terminal", toggle(_showTerminal), {always(Qt::CTRL | Qt::Key_T)});
    c.add("fullscreen", toggle(_isFullscreen), {always(Qt::Key_F11)});
    c.add("exit_fullscreen", toggle(_isFullscreen), {always(Qt::Key_Escape)});
    // Both full-screen commands flip the same flag. Without this condition Escape in the normal
    // layout would switch full screen on, and it would be taken from the focused widget.
    c.setCondition("exit_fullscreen", [this] { return _isFullscreen; });

    // Window: kept in the menu, they do nothing.
    for (const char *id : {"new_window", "cascade", "tile_h", "tile_v"})
        c.add(id, {});

    // Help
    c.add("help", [this] { showHelpDialog(this); }, {always(Qt::Key_F1)});
    // Has three outcomes: the login dialog when logged out, the details when a user id is known,
    // and nothing when logged in without an id.
    c.add("account", [this] {
        const LoginSnapshot login = _session.login();
        if (!login.isLoggedIn)
            _showLoginDialog();
        else if (login.userId)
            MenuActions::showAccountDetails(this);
    });
    c.add("about", [this] { MenuActions::showAboutWithVersionCheck(this); });
}

// Insert and Charts, and the chart's own keys.
void AppShell::_addChartCommands()
{
    ShellCommands &c = *_commands;
    // Wraps a chart operation as a command. The chart is looked up each time the command runs, not
    // here, so commands can be made before any chart area exists.
    const auto chart = [this](auto op) { return [this, op] { _withChart(op); }; };

    // Insert
    c.add("indicator", [this] {
        // The dialog opens even without a chart; the chart is looked up only when an indicator is
        // chosen. Capturing the indicator by reference is enough because _withChart runs the
        // operation before it returns.
        indicator_dialog::showIndicatorDialog(this, [this](const IndicatorDef &indicator) {
            _withChart([&](ChartAreaState &s) { s.addIndicator(indicator); });
        });
    });
    // "channel" selects the horizontal line; a plain "arrow" kind would draw nothing, so the item
    // selects the up arrow.
    const std::pair<const char *, const char *> tools[] = {
        {"object", "rectangle"}, {"channel", "hline"}, {"fibonacci", "fibonacci"},
        {"shape", "rectangle"},  {"text", "text"},     {"arrow", "arrow_up"}};
    // The capture copies only a pointer to the tool's name. That name is a string literal, so it
    // outlives this local table.
    for (const auto &[id, tool] : tools)
        c.add(id, chart([tool = QLatin1String(tool)](ChartAreaState &s) { s.setDrawTool(tool); }));

    // Charts
    const char *periods[] = {"M1", "M5", "M15", "M30", "H1", "H4", "D1", "W1"};
    // The command id carries the period's code, the binding id its position: n = 0 gives
    // "period_M1" on key 1 as "period_1", n = 7 gives "period_W1" on key 8 as "period_8". The keys
    // follow from Qt's digit codes being consecutive.
    for (int n = 0; n < 8; ++n) {
        const QString code = QLatin1String(periods[n]);
        c.add(QStringLiteral("period_") + code,
              chart([code](ChartAreaState &s) { s.switchPeriod(code); }),
              {plain(Qt::Key(Qt::Key_1 + n), QStringLiteral("period_%1").arg(n + 1))});
    }
    c.add("template", [this] {
        template_dialog::showTemplateDialog(
            this,
            [this] {
                // Read when the dialog asks for the data, not when it opens; without a chart the
                // dialog gets an empty object.
                ChartAreaState *state = _chartKey.state();
                return state ? state->getChartData() : Json::object();
            },
            [this](const Json &t) { _withChart([&](ChartAreaState &s) { s.applyTemplate(t); }); });
    });
    c.add("refresh",
          [this] {
              // The candles are refreshed only if there is a chart, but the layout is rebuilt in
              // both cases.
              _withChart([](ChartAreaState &s) { s.refreshCandles(); });
              _rebuild();
          },
          {always(Qt::Key_F5)});
    c.add("grid", chart([](ChartAreaState &s) { s.toggleGrid(); }), {always(Qt::CTRL | Qt::Key_G)});
    c.add("volume", chart([](ChartAreaState &s) { s.toggleVolume(); }));
    c.add("auto_scroll", chart([](ChartAreaState &s) { s.toggleAutoScroll(); }));
    c.add("chart_shift", chart([](ChartAreaState &s) { s.toggleChartShift(); }));
    // Builds the reader for a menu switch from one of the chart's getters. No value means there is
    // no chart, which is different from a switch that is off.
    const auto chartSwitch = [this](bool (ChartAreaState::*read)() const) {
        return [this, read]() -> std::optional<bool> {
            const ChartAreaState *state = _chartKey.state();
            return state ? std::optional((state->*read)()) : std::nullopt;
        };
    };
    c.setSwitch("grid", chartSwitch(&ChartAreaState::showGrid));
    c.setSwitch("volume", chartSwitch(&ChartAreaState::showVolume));
    c.setSwitch("auto_scroll", chartSwitch(&ChartAreaState::autoScroll));
    c.setSwitch("chart_shift", chartSwitch(&ChartAreaState::chartShift));
    // Plus and Equal share one binding, since on many keyboards plus is the shifted equal key and
    // zooming should not need Shift.
    c.add("zoom_in", chart([](ChartAreaState &s) { s.zoomIn(); }),
          {plain(Qt::Key_Plus, "zoom_in"), plain(Qt::Key_Equal, "zoom_in")});
    c.add("zoom_out", chart([](ChartAreaState &s) { s.zoomOut(); }),
          {plain(Qt::Key_Minus, "zoom_out")});
    c.add("properties", [this] { _showChartProperties(); }, {always(Qt::Key_F8)});
    c.add("crosshair", chart([](ChartAreaState &s) { s.toggleCrosshair(); }),
          {plain(Qt::Key_X, "crosshair")});
    // Delete ends the drawing tool; without a chart it goes on to the focused widget.
    c.add("end_drawing", chart([](ChartAreaState &s) { s.setDrawTool(QStringLiteral("none")); }),
          {plain(Qt::Key_Delete)});
    // Otherwise Delete would find a command that does nothing, and the key would still count as
    // handled.
    c.setCondition("end_drawing", [this] { return _chartKey.state() != nullptr; });
}

// Tools, and the order keys.
void AppShell::_addTradeCommands()
{
    ShellCommands &c = *_commands;

    // Tools
    c.add("new_order", [this] { _openOrderDialog(_activeSymbol, {}); },
          {always(Qt::Key_F9), plain(Qt::Key_T, "order_panel")});
    // The language code is read at each call, so the page follows a language change; the result of
    // opening it is dropped on purpose.
    c.add("deposit",
          [this] { void(WebBridgeService::openDeposit(_language.currentLanguageCode())); });
    c.add("withdraw",
          [this] { void(WebBridgeService::openWithdraw(_language.currentLanguageCode())); });
    c.add("history_center",
          [this] {
              // One snapshot supplies the id, account type and token, so they belong to the same
              // login. Without a user id nothing opens, though F2 still counts as handled.
              const LoginSnapshot login = _session.login();
              if (login.userId)
                  MenuActions::showHistoryCenter(this, *login.userId, login.wireAccountType(),
                                                 login.token);
          },
          {plain(Qt::Key_F2)});
    c.add("global_vars", [this] { MenuActions::showGlobalVarsDialog(this); }, {plain(Qt::Key_F3)});
    c.add(
        "options", [this] { showSettingsDialog(this); }, {}, "settings");

    // Keys of their own, without a menu item
    c.add("buy", [this] { _openOrderDialog(_activeSymbol, QStringLiteral("buy")); },
          {plain(Qt::Key_B, "buy")});
    // The symbol is read when the key is pressed. Unlike "new_order", which passes an empty side,
    // this one fixes the side in advance.
    c.add("sell", [this] { _openOrderDialog(_activeSymbol, QStringLiteral("sell")); },
          {plain(Qt::Key_S, "sell")});
    c.add(
        "close_position", [this] { _closeByShortcut(); }, {plain(Qt::Key_C, "close_position")},
        "hotkey_close_position");
}
