/*
 * Tries refusals in the order they were added, so an earlier entry for any order hides a later one
 * for a single order until it is used up.
 */
#include "order_refusals.h"

void OrderRefusals::add(const QString &action, const QString &orderId, int status,
                        const QString &error, int count)
{
    _entries.push_back(Entry{action, orderId, status, error, count > 0 ? count : 0});
}

std::optional<TradeAnswer> OrderRefusals::take(const QString &action, const QString &orderId)
{
    for (auto entry = _entries.begin(); entry != _entries.end(); ++entry) {
        if (entry->action != action || (!entry->orderId.isEmpty() && entry->orderId != orderId))
            continue;
        const TradeAnswer answer = TradeAnswer::fail(entry->status, entry->error);
        // A count of 2 drops to 1, then to 0 and is erased; a stored 0 never counts down.
        if (entry->left > 0 && --entry->left == 0)
            _entries.erase(entry);
        return answer;
    }
    return std::nullopt;
}
