// Process-wide slots through which the market watch and the main window reach the terminal panel.
// Each slot keeps a stack of owners: the newest owner's procedure is in force, an owner removes
// only its own entry, and the previous owner's procedure is back as soon as the newer one leaves
// (a detached terminal closing hands the quotes back to the main panel).
#pragma once

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

template <typename Fn> class OwnedSlot {
public:
    // Installs `fn` for `owner` on top of the stack; an earlier entry of the same owner is dropped.
    void set(QObject *owner, Fn fn)
    {
        _drop(owner);
        _entries.push_back(Entry{QPointer<QObject>(owner), owner, std::move(fn)});
    }

    // Removes the entry of `owner` wherever it lies; the entry below it is in force again when it
    // was on top. Entries of other owners stay.
    void clear(const QObject *owner) { _drop(owner); }

    // The procedure on top, or none when no live owner holds one.
    std::optional<Fn> get() const
    {
        for (auto entry = _entries.rbegin(); entry != _entries.rend(); ++entry)
            if (entry->owner && entry->fn)
                return entry->fn;
        return std::nullopt;
    }

    // True when the procedure in force is `owner`'s.
    bool holds(const QObject *owner) const
    {
        for (auto entry = _entries.rbegin(); entry != _entries.rend(); ++entry)
            if (entry->owner && entry->fn)
                return entry->token == owner;
        return false;
    }
    bool isEmpty() const { return !get().has_value(); }

private:
    // `token` is the owner's identity; `owner` tells whether it still lives, so an owner that
    // was destroyed without clearing never answers again.
    struct Entry {
        QPointer<QObject> owner;
        const QObject *token;
        Fn fn;
    };

    void _drop(const QObject *owner)
    {
        std::erase_if(_entries, [owner](const Entry &entry) {
            return entry.token == owner || entry.owner.isNull();
        });
    }

    std::vector<Entry> _entries;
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
