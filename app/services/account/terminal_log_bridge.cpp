/*
 * Passes journal lines to registered sinks held in one static list. Entries whose owner has died
 * are dropped when a line is added or the sinks are counted.
 */
#include "services/account/terminal_log_bridge.h"

#include <QObject>

#include <algorithm>

std::vector<TerminalLogBridge::Entry> &TerminalLogBridge::_sinks()
{
    static std::vector<Entry> sinks;
    return sinks;
}

void TerminalLogBridge::add(const QString &text, bool allowDuplicate)
{
    auto &sinks = _sinks();
    std::erase_if(sinks, [](const Entry &entry) { return entry.owner.isNull(); });
    const std::vector<Entry> snapshot = sinks;
    for (const Entry &entry : snapshot) {
        // Checked again because an earlier sink in this loop may have destroyed this owner.
        if (entry.owner)
            entry.sink(text, allowDuplicate);
    }
}

void TerminalLogBridge::addSink(QObject *owner, Sink sink)
{
    if (!owner || !sink)
        return;
    _sinks().push_back({QPointer<QObject>(owner), std::move(sink)});
}

void TerminalLogBridge::removeSink(const QObject *owner)
{
    auto &sinks = _sinks();
    const auto found = std::find_if(sinks.begin(), sinks.end(), [owner](const Entry &entry) {
        return entry.owner.data() == owner;
    });
    // Only one entry goes, so an owner registered twice still receives lines through its second
    // sink.
    if (found != sinks.end())
        sinks.erase(found);
}

int TerminalLogBridge::sinkCount()
{
    auto &sinks = _sinks();
    std::erase_if(sinks, [](const Entry &entry) { return entry.owner.isNull(); });
    return int(sinks.size());
}
