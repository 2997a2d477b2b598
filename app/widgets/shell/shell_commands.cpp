/*
 * Holds a list of commands, each a QAction with its text key, its keys and an optional condition
 * and switch state, and works out which of them a key press should run. Menus and the toolbar
 * share the actions, while a key handler gets the one to run from commandForKey. The user's remaps
 * are kept twice, as a hash for quick tests and as a list for their order, and setCustomKeys
 * rebuilds both together. Conditions and switches are attached by id to commands already in the
 * list, so add has to come first.
 */
#include "widgets/shell/shell_commands.h"

#include "services/desktop/language_service.h"
#include "widgets/shell/shell_keys.h"

#include <QAction>
#include <QKeyEvent>

ShellCommands::ShellCommands(LanguageService &language, QObject *parent)
    : QObject(parent), _language(language)
{
    connect(&_language, &LanguageService::changed, this, &ShellCommands::_retranslate);
}

QAction *ShellCommands::add(const QString &id, std::function<void()> run, const QList<Key> &keys,
                            const QString &textKey)
{
    auto *action = new QAction(this);
    action->setObjectName(QStringLiteral("action_") + id);
    // The id travels as the action's data, which setCondition, setSwitch and action() compare to
    // find the command.
    action->setData(id);
    // The window's key handler decides what a key does; the keys are bound here for the menus
    // to show and for that handler to look up, never to be acted on by the toolkit.
    action->setShortcutContext(Qt::WidgetShortcut);
    // Calling an empty function would throw, so a command without one gets no connection; its
    // action still exists.
    if (run)
        connect(action, &QAction::triggered, this, [run = std::move(run)] { run(); });
    Command command{action, textKey.isEmpty() ? id : textKey, keys, {}, {}};
    action->setText(_language.t(command.textKey));
    _showKeys(command);
    _commands.push_back(std::move(command));
    return action;
}

void ShellCommands::setCondition(const QString &id, std::function<bool()> when)
{
    for (Command &command : _commands)
        if (command.action->data().toString() == id)
            command.when = std::move(when);
}

void ShellCommands::setSwitch(const QString &id, std::function<std::optional<bool>()> state)
{
    for (Command &command : _commands)
        if (command.action->data().toString() == id) {
            command.action->setCheckable(true);
            command.state = std::move(state);
        }
}

QAction *ShellCommands::action(const QString &id) const
{
    for (const Command &command : _commands)
        if (command.action->data().toString() == id)
            return command.action;
    return nullptr;
}

QAction *ShellCommands::actionOfBinding(const QString &binding) const
{
    for (const Command &command : _commands)
        for (const Key &key : command.keys)
            if (key.binding == binding)
                return command.action;
    return nullptr;
}

void ShellCommands::setCustomKeys(const QList<QPair<QString, QString>> &bindings)
{
    _custom.clear();
    _bindings.clear();
    for (const auto &[id, label] : bindings) {
        // A label equal to the default is dropped: buy on B stores nothing, buy on N stores a
        // remap.
        if (!ShellKeys::isRemap(id, label))
            continue;
        _custom.insert(id, label);
        _bindings.append({id, label});
    }
    for (Command &command : _commands)
        _showKeys(command);
}

bool ShellCommands::isRemapped(const QString &binding) const
{
    // A fixed key has an empty binding and must not count as remapped, even if an entry with an
    // empty id got into the hash.
    return !binding.isEmpty() && _custom.contains(binding);
}

QAction *ShellCommands::commandForKey(const QKeyEvent &event, bool inTextField) const
{
    const int pressed = event.key();
    const bool ctrl = event.modifiers() & Qt::ControlModifier;
    // Only Ctrl is looked at: Shift+B counts as B, a function key acts with Ctrl held too.
    for (const Command &command : _commands)
        for (const Key &key : command.keys) {
            if (key.rule != KeyRule::Always || key.sequence.isEmpty())
                continue;
            const QKeyCombination combination = key.sequence[0];
            const bool needsCtrl = combination.keyboardModifiers() & Qt::ControlModifier;
            // A key bound as Ctrl+N needs Ctrl, one bound as F9 matches with or without it. A
            // command whose condition fails is passed over, so a later one with the same key can
            // still match.
            if (combination.key() == pressed && (!needsCtrl || ctrl) && _acts(command))
                return command.action;
        }
    // What follows are single keys, which must not swallow typing or a Ctrl combination.
    if (ctrl || inTextField)
        return nullptr;
    // The user's keys come before the built-in ones.
    const QString label = ShellKeys::keyLabel(event);
    // A remap that belongs to no command gives no action here, and the search goes on with the
    // next remap and then the built-in keys.
    for (const auto &[binding, key] : _bindings)
        if (key == label)
            if (QAction *action = actionOfBinding(binding))
                return action;
    for (const Command &command : _commands)
        for (const Key &key : command.keys) {
            // With buy moved from B to N, its built-in B is skipped here and is free for another
            // command; N was already matched above.
            if (key.rule != KeyRule::Plain || key.sequence.isEmpty() || isRemapped(key.binding))
                continue;
            if (key.sequence[0].key() == pressed && _acts(command))
                return command.action;
        }
    return nullptr;
}

void ShellCommands::showSwitches()
{
    // A state without a value clears the check mark just as false does; commands without a state
    // function are left alone.
    for (const Command &command : _commands)
        if (command.state)
            command.action->setChecked(command.state().value_or(false));
}

bool ShellCommands::_acts(const Command &command) const
{
    return !command.when || command.when();
}

void ShellCommands::_showKeys(Command &command)
{
    QList<QKeySequence> shown;
    QStringList remapped;
    for (const Key &key : command.keys) {
        if (!isRemapped(key.binding)) {
            shown << key.sequence;
        } else if (!remapped.contains(key.binding)) {
            // Several built-in keys may share one binding. The user's one key replaces them all,
            // so it is shown once.
            remapped << key.binding;
            shown << QKeySequence::fromString(_custom.value(key.binding),
                                              QKeySequence::PortableText);
        }
    }
    command.action->setShortcuts(shown);
}

void ShellCommands::_retranslate()
{
    for (const Command &command : _commands)
        command.action->setText(_language.t(command.textKey));
}
