/*
 * Turns one constant table into the drop-downs of the menu bar. The items are the QAction objects
 * of ShellCommands, so their text, state and effect belong to the commands, while the bar itself
 * owns only the menus and their titles. Each menu carries its title key as a property, from which
 * _retranslate sets the title at construction and on language changes. Opening a top-level menu
 * first asks the commands to show the current state of their switches.
 */
#include "widgets/shell/menu_bar.h"

#include "services/desktop/language_service.h"
#include "widgets/shell/shell_commands.h"

#include <QAction>
#include <QMenu>

namespace {

std::vector<MenuColumn> buildTable()
{
    // The submenu's command ids are made from the period codes: M1 becomes period_M1 and W1
    // becomes period_W1.
    QStringList periods;
    for (const char *code : {"M1", "M5", "M15", "M30", "H1", "H4", "D1", "W1"})
        periods << QStringLiteral("period_") + QLatin1String(code);
    // Makes plain command entries, with the submenu list left empty; that emptiness is what the
    // constructor tests to tell a command from a submenu.
    const auto items = [](std::initializer_list<const char *> ids) {
        std::vector<MenuEntry> entries;
        for (const char *id : ids)
            entries.push_back({QLatin1String(id), {}});
        return entries;
    };
    std::vector<MenuEntry> charts = items({"template", "refresh", "grid", "volume", "auto_scroll",
                                           "chart_shift", "zoom_in", "zoom_out", "properties"});
    // The period entry is added separately because it alone has a submenu, and it goes in front of
    // template as the first item of the charts menu.
    charts.insert(charts.begin(), {QStringLiteral("period"), periods});
    return {
        {QStringLiteral("file"), items({"login", "logout", "new_chart", "open_deleted", "save",
                                        "save_as", "print", "exit"})},
        {QStringLiteral("view"), items({"language", "toolbar", "market_watch", "data_window",
                                        "navigator", "terminal", "fullscreen"})},
        {QStringLiteral("insert"),
         items({"indicator", "object", "channel", "fibonacci", "shape", "text", "arrow"})},
        {QStringLiteral("charts"), charts},
        {QStringLiteral("tools"),
         items({"new_order", "deposit", "withdraw", "history_center", "global_vars", "options"})},
        {QStringLiteral("window"), items({"new_window", "cascade", "tile_h", "tile_v"})},
        {QStringLiteral("help"), items({"help", "account", "about"})},
    };
}

} // namespace

// Both references are kept for later use, so the commands and the language service have to outlive
// the bar.
ZolnMenuBar::ZolnMenuBar(ShellCommands &commands, LanguageService &language, QWidget *parent)
    : QMenuBar(parent), _commands(commands), _language(language)
{
    setObjectName(QStringLiteral("menuBar"));
    // Keeps the bar inside the window on macOS too, where a native menu bar would sit at the top
    // of the screen and ignore the height and style set here.
    setNativeMenuBar(false);
    setFixedHeight(26);
    setStyleSheet(QStringLiteral("QMenuBar { font-size: 12px; }"
                                 " QMenuBar::item { padding: 4px 10px; }"
                                 " QMenuBar::item:selected { color: #7B68EE;"
                                 " background: rgba(123, 104, 238, 40); }"
                                 " QMenu { font-size: 12px; min-width: 180px; }"));
    for (const MenuColumn &column : menuTable()) {
        // Menus start without a title; the _retranslate call after the loop fills them all in.
        QMenu *menu = addMenu(QString());
        // menu() finds a drop-down by this name, so title keys must be unique among columns and
        // submenus together.
        menu->setObjectName(QStringLiteral("menu_") + column.titleKey);
        menu->setProperty("titleKey", column.titleKey);
        for (const MenuEntry &entry : column.entries) {
            if (entry.submenu.isEmpty()) {
                _fill(menu, {entry.id});
                continue;
            }
            QMenu *sub = menu->addMenu(QString());
            sub->setObjectName(QStringLiteral("menu_") + entry.id);
            // A submenu's title key is its entry's id, so the period submenu is translated from
            // "period".
            sub->setProperty("titleKey", entry.id);
            _fill(sub, entry.submenu);
        }
        // The switches can change by key or on the chart while the menu is closed.
        connect(menu, &QMenu::aboutToShow, &_commands, &ShellCommands::showSwitches);
    }
    // Runs after the loop because it can only name menus that already exist.
    _retranslate();
    connect(&_language, &LanguageService::changed, this, &ZolnMenuBar::_retranslate);
}

const std::vector<MenuColumn> &ZolnMenuBar::menuTable()
{
    // Built on the first call and unchanged afterwards, so references into it remain valid.
    static const std::vector<MenuColumn> table = buildTable();
    return table;
}

void ZolnMenuBar::_fill(QMenu *menu, const QStringList &ids)
{
    // An id without a command is left out of the menu silently, so a misspelt table entry shows up
    // only as a missing item. QMenu does not take ownership of an action added this way.
    for (const QString &id : ids)
        if (QAction *action = _commands.action(id))
            menu->addAction(action);
}

void ZolnMenuBar::_retranslate()
{
    // The search is recursive and so reaches submenus as well. A QMenu added anywhere under the
    // bar needs a titleKey property, or its title is replaced by the translation of an empty key.
    for (QMenu *menu : findChildren<QMenu *>())
        menu->setTitle(_language.t(menu->property("titleKey").toString()));
}

QMenu *ZolnMenuBar::menu(const QString &titleKey) const
{
    // Also finds submenus, for example with "period"; the result is null when no menu has that
    // key.
    return findChild<QMenu *>(QStringLiteral("menu_") + titleKey);
}

void ZolnMenuBar::_handleMenuAction(const QString &id)
{
    // Triggering the shared action follows the same path as a click, so a command that has been
    // disabled does not run.
    if (QAction *action = _commands.action(id))
        action->trigger();
}
