// The menu bar of the main window's normal layout: seven menus from one constant table, each item
// one of the main window's commands. The shortcuts beside the items are the commands' own keys;
// the main window's key handler acts on them, the menu bar reacts to no key.
#pragma once

#include <QMenuBar>
#include <QStringList>
#include <vector>

class LanguageService;
class ShellCommands;

// An item of a drop-down: a command, or a submenu of commands under a title key.
struct MenuEntry {
    QString id;          // the command's id, or the submenu's title key
    QStringList submenu; // the submenu's command ids; empty for a command
};

// One drop-down: its title key and its items in order.
struct MenuColumn {
    QString titleKey;
    std::vector<MenuEntry> entries;
};

class ZolnMenuBar : public QMenuBar {
    Q_OBJECT
public:
    ZolnMenuBar(ShellCommands &commands, LanguageService &language, QWidget *parent = nullptr);

    static const std::vector<MenuColumn> &menuTable();

    // Runs the command of an id as choosing its item does; unknown ids do nothing.
    void _handleMenuAction(const QString &id);

    // The drop-down of a menu title key ("file", "view", ...), for tests.
    QMenu *menu(const QString &titleKey) const;

private:
    void _fill(QMenu *menu, const QStringList &ids);
    void _retranslate();

    ShellCommands &_commands;
    LanguageService &_language;
};
