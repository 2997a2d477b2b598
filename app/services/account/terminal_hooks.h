// Process-wide slots through which the main window reaches the terminal panel. A detached terminal
// closing hands the close shortcut back to the main panel (see OwnedSlot).
#pragma once

#include "base/owned_slot.h"

#include <QMap>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

// One side of a quote batch: symbol text in upper case to a price above 0.
using PriceMap = QMap<QString, double>;

// What the terminal did with a close-by-shortcut request for a symbol.
enum class CloseShortcutAnswer {
    Offline, // no terminal panel exists (an empty slot counts the same)
    None,    // no open position of the signed-in account has that symbol
    Shown,   // the close dialog for the first such position is open
};

// Closes a position of the symbol through the terminal's close dialog; answers at once, without
// waiting for the dialog.
using TerminalCloseHook = std::function<QCoro::Task<CloseShortcutAnswer>(QString symbol)>;

// Installed by the terminal panel while it is shown; called by the main window's close shortcut.
OwnedSlot<TerminalCloseHook> &terminalCloseHook();

// The journal sink of the terminal panel is registered with TerminalLogBridge
// (services/account/terminal_log_bridge.h).
