// Process-wide slots through which the market watch and the main window reach the terminal panel.
// Each slot holds at most one procedure together with the object that installed it; the installer
// empties it again only while it still holds its own procedure, so a second panel that took the
// slot over is not unhooked by the first one closing.
#pragma once

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

template <typename Fn> class OwnedSlot {
public:
    // Installs `fn` for `owner`, replacing whatever the slot held.
    void set(QObject *owner, Fn fn)
    {
        _owner = owner;
        _fn = std::move(fn);
    }

    // Empties the slot when `owner` installed what it holds; otherwise leaves it alone.
    void clear(const QObject *owner)
    {
        if (_owner.data() != owner)
            return;
        _owner.clear();
        _fn = nullptr;
    }

    // The installed procedure, or none when the slot is empty or its owner has been destroyed.
    std::optional<Fn> get() const
    {
        if (!_fn || _owner.isNull())
            return std::nullopt;
        return _fn;
    }

    bool holds(const QObject *owner) const { return _fn && _owner && _owner.data() == owner; }
    bool isEmpty() const { return !get().has_value(); }

private:
    QPointer<QObject> _owner;
    Fn _fn;
};

// One side of a quote batch: symbol text (as the quote list spells it) to a price above 0.
using PriceMap = QMap<QString, double>;

// Receives each quote batch of the quote list: (bids, asks).
using QuoteListener = std::function<void(const PriceMap &bids, const PriceMap &asks)>;

// What the terminal did with a close-by-shortcut request for a symbol.
enum class CloseShortcutAnswer {
    Offline, // no terminal panel exists (an empty slot counts the same)
    None,    // no open position of the signed-in account has that symbol
    Shown,   // the close dialog for the first such position is open
};

// Closes a position of the symbol through the terminal's close dialog; answers at once, without
// waiting for the dialog.
using TerminalCloseHook = std::function<QCoro::Task<CloseShortcutAnswer>(QString symbol)>;

// Installed by the terminal panel while it is shown; called only by the quote list, which ignores
// anything the listener throws.
OwnedSlot<QuoteListener> &quoteListener();

// Installed by the terminal panel while it is shown; called by the main window's close shortcut.
OwnedSlot<TerminalCloseHook> &terminalCloseHook();

// The journal sink of the terminal panel is registered with TerminalLogBridge
// (services/terminal_log_bridge.h).
