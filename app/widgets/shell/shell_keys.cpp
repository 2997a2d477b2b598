/*
 * Keeps the default key of each remappable action and turns a pressed key into the text label that
 * bindings are compared by. isRemap compares plain text with the same table, so a label must be
 * spelled as keyLabel spells it to be recognised as the default.
 */
#include "widgets/shell/shell_keys.h"

#include <QKeyEvent>
#include <QKeySequence>

namespace ShellKeys {

const QList<QPair<QString, QString>> &defaultShortcuts()
{
    static const QList<QPair<QString, QString>> table = {
        {"period_1", "1"}, {"period_2", "2"},       {"period_3", "3"},    {"period_4", "4"},
        {"period_5", "5"}, {"period_6", "6"},       {"period_7", "7"},    {"period_8", "8"},
        {"buy", "B"},      {"sell", "S"},           {"crosshair", "X"},   {"zoom_in", "+"},
        {"zoom_out", "-"}, {"close_position", "C"}, {"order_panel", "T"}, {"market_watch", "M"},
    };
    return table;
}

QString defaultKeyOf(const QString &actionId)
{
    for (const auto &[id, key] : defaultShortcuts())
        if (id == actionId)
            return key;
    return {};
}

QString keyLabel(int key)
{
    if (key == Qt::Key_Equal)
        return QStringLiteral("+"); // the key that carries "=" and "+"
    // Where Shift turns minus into an underscore, the press still has to match the label "-".
    if (key == Qt::Key_Underscore)
        return QStringLiteral("-");
    return QKeySequence(key).toString(QKeySequence::PortableText).toUpper();
}

QString keyLabel(const QKeyEvent &event)
{
    return keyLabel(event.key());
}

bool isRemap(const QString &actionId, const QString &label)
{
    // An unknown action has an empty default, so any non-empty label counts as a remap for it.
    return !label.isEmpty() && label != defaultKeyOf(actionId);
}

} // namespace ShellKeys
