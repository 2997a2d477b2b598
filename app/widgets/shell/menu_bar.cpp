#include "widgets/shell/menu_bar.h"

#include "base/diagnostics.h"
#include "services/desktop/language_service.h"
#include "services/desktop/web_bridge_service.h"
#include "services/session/shell_session.h"
#include "widgets/chart_tools/chart_tool_dialogs.h"
#include "widgets/shell/menu_actions.h"

#include <QMenu>

namespace {

_MenuItem item(const char *label, const char *shortcut = "", const char *action = nullptr)
{
    return {
        QLatin1String(label), QLatin1String(shortcut), QLatin1String(action ? action : label), {}};
}

std::vector<_MenuDef> buildTable()
{
    _MenuItem period = item("period");
    for (const char *code : {"M1", "M5", "M15", "M30", "H1", "H4", "D1", "W1"})
        period.children.push_back({QStringLiteral("period_") + QLatin1String(code),
                                   {},
                                   QStringLiteral("period_") + QLatin1String(code),
                                   {}});
    return {
        {QStringLiteral("file"),
         {item("login"), item("logout"), item("new_chart"), item("open_deleted"),
          item("save", "Ctrl+S"), item("save_as"), item("print", "Ctrl+P"),
          item("exit", "Alt+F4")}},
        {QStringLiteral("view"),
         {item("language"), item("toolbar"), item("market_watch", "Ctrl+M"),
          item("data_window", "Ctrl+D"), item("navigator", "Ctrl+N"), item("terminal", "Ctrl+T"),
          item("fullscreen", "F11")}},
        {QStringLiteral("insert"),
         {item("indicator"), item("object"), item("channel"), item("fibonacci"), item("shape"),
          item("text"), item("arrow")}},
        {QStringLiteral("charts"),
         {period, item("template"), item("refresh", "F5"), item("grid", "Ctrl+G"), item("volume"),
          item("auto_scroll"), item("chart_shift"), item("zoom_in", "+"), item("zoom_out", "-"),
          item("properties", "F8")}},
        {QStringLiteral("tools"),
         {item("new_order", "F9"), item("deposit"), item("withdraw"), item("history_center", "F2"),
          item("global_vars", "F3"), item("settings", "", "options")}},
        {QStringLiteral("window"),
         {item("new_window"), item("cascade"), item("tile_h"), item("tile_v")}},
        {QStringLiteral("help"), {item("help", "F1"), item("account"), item("about")}},
    };
}

void call(const std::function<void()> &fn)
{
    if (fn)
        fn();
}

bool isChartSwitch(const QString &action)
{
    return action == QLatin1String("grid") || action == QLatin1String("volume") ||
           action == QLatin1String("auto_scroll") || action == QLatin1String("chart_shift");
}

} // namespace

ZolnMenuBar::ZolnMenuBar(Callbacks callbacks, ShellSession &session, LanguageService &language,
                         QWidget *parent)
    : QMenuBar(parent), _callbacks(std::move(callbacks)), _session(session), _language(language)
{
    setObjectName(QStringLiteral("menuBar"));
    setNativeMenuBar(false);
    setFixedHeight(26);
    setStyleSheet(QStringLiteral("QMenuBar { font-size: 12px; }"
                                 " QMenuBar::item { padding: 4px 10px; }"
                                 " QMenuBar::item:selected { color: #7B68EE;"
                                 " background: rgba(123, 104, 238, 40); }"
                                 " QMenu { font-size: 12px; min-width: 180px; }"));
    _build();
    connect(&_language, &LanguageService::changed, this, &ZolnMenuBar::_build);
}

const std::vector<_MenuDef> &ZolnMenuBar::menuTable()
{
    static const std::vector<_MenuDef> table = buildTable();
    return table;
}

QString ZolnMenuBar::_t(const QString &key) const
{
    return _language.t(key);
}

void ZolnMenuBar::_build()
{
    clear();
    for (const _MenuDef &def : menuTable()) {
        QMenu *menu = addMenu(_t(def.label));
        menu->setObjectName(QStringLiteral("menu_") + def.label);
        _fill(menu, def.items);
        // The switches can change by key or on the chart while the menu is closed.
        connect(menu, &QMenu::aboutToShow, this, [this, menu] { _showSwitches(menu); });
    }
}

void ZolnMenuBar::_fill(QMenu *menu, const std::vector<_MenuItem> &items)
{
    for (const _MenuItem &entry : items) {
        if (!entry.children.empty()) {
            QMenu *sub = menu->addMenu(_t(entry.label));
            sub->setObjectName(QStringLiteral("menu_") + entry.action);
            _fill(sub, entry.children);
            continue;
        }
        // The tab puts the label in the shortcut column without binding a key.
        const QString text = entry.shortcut.isEmpty()
                                 ? _t(entry.label)
                                 : _t(entry.label) + QLatin1Char('\t') + entry.shortcut;
        QAction *action = menu->addAction(text);
        action->setObjectName(QStringLiteral("action_") + entry.action);
        action->setData(entry.action);
        action->setCheckable(isChartSwitch(entry.action));
        const QString id = entry.action;
        connect(action, &QAction::triggered, this, [this, id] { _handleMenuAction(id); });
    }
}

void ZolnMenuBar::_showSwitches(QMenu *menu)
{
    for (QAction *action : menu->actions()) {
        if (!action->isCheckable())
            continue;
        const auto on = _callbacks.chartSwitch ? _callbacks.chartSwitch(action->data().toString())
                                               : std::nullopt;
        action->setChecked(on.value_or(false));
    }
}

QMenu *ZolnMenuBar::menu(const QString &titleKey) const
{
    return findChild<QMenu *>(QStringLiteral("menu_") + titleKey);
}

void ZolnMenuBar::_handleMenuAction(const QString &action)
{
    const Callbacks &c = _callbacks;
    QWidget *context = window();
    const LoginSnapshot login = _session.login();

    if (action == "login")
        return call(c.onLogin);
    if (action == "logout") {
        if (login.isLoggedIn)
            MenuActions::showLogoutConfirm(context);
        return;
    }
    if (action == "new_chart")
        return call(c.onNewChart);
    if (action == "open_deleted")
        return call(c.onOpenDeleted);
    if (action == "save" || action == "save_as")
        return call(c.onSaveChart);
    if (action == "print")
        return call(c.onExportPng);
    if (action == "exit")
        return MenuActions::showExitConfirm(context);
    if (action == "language")
        return MenuActions::showLanguageDialog(context);
    if (action == "market_watch")
        return call(c.onToggleMarketWatch);
    if (action == "data_window")
        return call(c.onDataWindow);
    if (action == "navigator")
        return call(c.onToggleNavigator);
    if (action == "terminal")
        return call(c.onToggleTerminal);
    if (action == "fullscreen")
        return call(c.onToggleFullscreen);
    if (action == "indicator")
        return indicator_dialog::showIndicatorDialog(
            context, [add = c.onAddIndicator](const IndicatorDef &indicator) {
                if (add)
                    add(indicator);
            });
    if (action == "object" || action == "shape" || action == "channel" || action == "fibonacci" ||
        action == "text" || action == "arrow") {
        // "channel" selects the horizontal line; a plain "arrow" kind would draw nothing, so
        // the item selects the up arrow.
        static const QHash<QString, QString> tools = {
            {"object", "rectangle"},    {"shape", "rectangle"}, {"channel", "hline"},
            {"fibonacci", "fibonacci"}, {"text", "text"},       {"arrow", "arrow_up"}};
        if (c.onDrawTool)
            c.onDrawTool(tools.value(action));
        return;
    }
    if (action.startsWith(QLatin1String("period_"))) {
        if (c.onPeriodChange)
            c.onPeriodChange(action.mid(7));
        return;
    }
    if (action == "template")
        return template_dialog::showTemplateDialog(context, c.onGetChartData, c.onApplyTemplate);
    if (action == "refresh")
        return call(c.onRefresh);
    if (action == "grid")
        return call(c.onToggleGrid);
    if (action == "volume")
        return call(c.onToggleVolume);
    if (action == "auto_scroll")
        return call(c.onToggleAutoScroll);
    if (action == "chart_shift")
        return call(c.onToggleChartShift);
    if (action == "zoom_in")
        return call(c.onZoomIn);
    if (action == "zoom_out")
        return call(c.onZoomOut);
    if (action == "properties")
        return call(c.onChartProperties);
    if (action == "new_order")
        return call(c.onNewOrder);
    if (action == "deposit")
        return void(WebBridgeService::openDeposit(_language.currentLanguageCode()));
    if (action == "withdraw")
        return void(WebBridgeService::openWithdraw(_language.currentLanguageCode()));
    if (action == "history_center") {
        if (login.userId)
            MenuActions::showHistoryCenter(context, *login.userId, login.wireAccountType(),
                                           login.token);
        return;
    }
    if (action == "global_vars")
        return MenuActions::showGlobalVarsDialog(context);
    if (action == "options")
        return showSettingsDialog(context);
    if (action == "help")
        return showHelpDialog(context);
    if (action == "account") {
        if (!login.isLoggedIn)
            return call(c.onLogin);
        if (login.userId)
            MenuActions::showAccountDetails(context);
        return;
    }
    if (action == "about")
        return MenuActions::showAboutWithVersionCheck(context);
    // toolbar, period, new_window, cascade, tile_h, tile_v and unknown ids do nothing.
}
