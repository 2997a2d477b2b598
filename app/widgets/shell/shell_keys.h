// The main window's remappable single-key actions and the key labels that bind them. The hotkey
// panel records a key with keyLabel(), so a stored binding matches the key that was pressed.
#pragma once

#include <QList>
#include <QPair>
#include <QString>

class QKeyEvent;

namespace ShellKeys {

// Action id to default key, in the order of the hotkey panel.
const QList<QPair<QString, QString>> &defaultShortcuts();
QString defaultKeyOf(const QString &actionId); // "" when the table does not know the action

// The label of a pressed key: capital letters, digits (main keyboard or numeric pad), "+", "-",
// "F2", "Delete", ... as the toolkit names the key, without modifiers.
QString keyLabel(const QKeyEvent &event);
QString keyLabel(int key);

// A binding counts as a remap when its key is not empty and differs from the action's default.
bool isRemap(const QString &actionId, const QString &keyLabel);

} // namespace ShellKeys
