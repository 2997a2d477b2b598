// Routing of key presses to the hotkey panel while it records a shortcut: one process-wide slot
// for a recorder. While the slot is filled, every key event of the settings dialog goes to it.
#pragma once

#include <QString>

#include <functional>

class QKeyEvent;

class HotkeyCapture {
public:
    // Takes the logical key (a Qt::Key) of a key-down or key-repeat event.
    using Listener = std::function<void(int key)>;

    // The recorder, or empty. `listenerOwner` tells whose recorder it is, so that a panel only
    // empties the slot when it still holds its own.
    static Listener listener;
    static const void *listenerOwner;

    static void install(const void *owner, Listener recorder);
    static void removeIf(const void *owner);

    // Answers true (handled) whenever a listener is installed; key-down and key-repeat events are
    // passed to it, key-up events are not.
    static bool handle(QKeyEvent *event);

    // The label of a logical key, as recorded in the setting `shortcuts`: the main window's label
    // of that key (ShellKeys::keyLabel: "B", "5", "+", "F2", "ESC"), and "" for a modifier alone
    // or an unknown key, which a recording ignores.
    static QString keyLabel(int key);
};
