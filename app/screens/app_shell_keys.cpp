// The main window's key handler: it finds the command of a pressed key (fixed function and Ctrl
// keys, then the user's bindings, then the default single keys) and runs it.
#include "screens/app_shell.h"

#include "widgets/shell/shell_commands.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

bool AppShell::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize && watched->property("placePill").toBool())
        _placeExitPill(static_cast<QWidget *>(watched));
    // Keys are looked at before the focused widget sees them, so that the fixed keys work in
    // text fields too; dialogs are windows of their own and keep their keys.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto *target = static_cast<QWidget *>(watched);
        QWidget *focus = QApplication::focusWidget();
        const bool focused = target == focus || (!focus && target == window());
        if (target->window() == window() && focused &&
            _handleKeyEvent(static_cast<QKeyEvent *>(event)))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool AppShell::_isTextInputFocused()
{
    for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (auto *line = qobject_cast<QLineEdit *>(w))
            return !line->isReadOnly();
        if (auto *text = qobject_cast<QTextEdit *>(w))
            return !text->isReadOnly();
        if (auto *plain = qobject_cast<QPlainTextEdit *>(w))
            return !plain->isReadOnly();
        if (qobject_cast<QAbstractSpinBox *>(w))
            return true;
        if (auto *combo = qobject_cast<QComboBox *>(w); combo && combo->isEditable())
            return true;
    }
    return false;
}

bool AppShell::_isRemapped(const QString &actionId) const
{
    return _commands->isRemapped(actionId);
}

bool AppShell::_runShortcutAction(const QString &actionId)
{
    QAction *action = _commands->actionOfBinding(actionId);
    if (!action)
        return false;
    action->trigger();
    return true;
}

bool AppShell::_handleKeyEvent(QKeyEvent *event)
{
    if (event->type() != QEvent::KeyPress || event->isAutoRepeat())
        return false;
    QAction *command = _commands->commandForKey(*event, _isTextInputFocused());
    if (!command)
        return false;
    command->trigger();
    return true;
}
