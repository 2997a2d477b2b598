// The main window's commands: one QAction each, made once with its text key and its keys, and
// shared by the menu bar, the toolbar and the window's key handler. The keys are the built-in ones
// or, for the remappable single keys, the user's own.
#pragma once

#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class LanguageService;
class QAction;
class QKeyEvent;

class ShellCommands : public QObject {
    Q_OBJECT
public:
    // How a command's key acts in the main window.
    enum class KeyRule {
        Always, // in text fields too; a function key also with Ctrl held
        Plain,  // without Ctrl and outside text fields
        Shown,  // only shown beside the menu item: the window manager acts on it
    };
    struct Key {
        QKeySequence sequence;
        KeyRule rule = KeyRule::Always;
        QString binding = {}; // the hotkey id that remaps this key, "" for a fixed key
    };

    explicit ShellCommands(LanguageService &language, QObject *parent = nullptr);

    // Adds a command; its text is the translated textKey (the id when empty).
    QAction *add(const QString &id, std::function<void()> run, const QList<Key> &keys = {},
                 const QString &textKey = {});
    // A command that acts only while `when` holds; otherwise its key goes on to the next rule.
    void setCondition(const QString &id, std::function<bool()> when);
    // A switch of the chart, checked as the chart is; none while no chart is shown.
    void setSwitch(const QString &id, std::function<std::optional<bool>()> state);

    QAction *action(const QString &id) const; // none for an unknown id
    QAction *actionOfBinding(const QString &binding) const;

    // The user's keys, hotkey id to key label in their stored order. A binding whose key differs
    // from its default replaces that default.
    void setCustomKeys(const QList<QPair<QString, QString>> &bindings);
    bool isRemapped(const QString &binding) const;

    // The command a pressed key runs, none when the key goes on to the focused widget.
    QAction *commandForKey(const QKeyEvent &event, bool inTextField) const;

    // Sets the check marks of the chart's switches from the chart as it is now.
    void showSwitches();

private:
    struct Command {
        QAction *action = nullptr;
        QString textKey;
        QList<Key> keys;
        std::function<bool()> when;
        std::function<std::optional<bool>()> state;
    };
    bool _acts(const Command &command) const;
    void _showKeys(Command &command);
    void _retranslate();

    LanguageService &_language;
    std::vector<Command> _commands;
    QHash<QString, QString> _custom;          // hotkey id to key label, remaps only
    QList<QPair<QString, QString>> _bindings; // the remaps in their stored order
};
