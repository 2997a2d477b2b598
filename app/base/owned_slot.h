// A process-wide slot that several owners may fill in turn. Each slot keeps a stack of owners: the
// newest owner's procedure is in force, an owner removes only its own entry, and the previous
// owner's procedure is back as soon as the newer one leaves.
#pragma once

#include <QObject>
#include <QPointer>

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
