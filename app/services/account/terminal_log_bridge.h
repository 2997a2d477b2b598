// The journal bridge: code without a reference to the terminal panel writes journal lines here, and
// every registered journal sink receives them. A line written while no sink is registered is
// dropped.
#pragma once

#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

class QObject;

class TerminalLogBridge {
public:
    // A journal sink: the line and whether a copy equal to the journal's last line may be added.
    using Sink = std::function<void(const QString &text, bool allowDuplicate)>;

    // Calls every sink, in registration order, over the list as it is now: a sink added or removed
    // during the call does not change this call. What a sink throws reaches the caller.
    static void add(const QString &text, bool allowDuplicate = true);

    // Registers `sink` for `owner` (the journal that it writes to). A sink whose owner has been
    // destroyed is skipped and forgotten, so a panel that forgot to remove itself is never called.
    static void addSink(QObject *owner, Sink sink);

    // Removes the first sink registered for `owner`; nothing happens when there is none.
    static void removeSink(const QObject *owner);

    static int sinkCount();

private:
    struct Entry {
        QPointer<QObject> owner;
        Sink sink;
    };
    static std::vector<Entry> &_sinks();
};
