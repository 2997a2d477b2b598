/*
 * Gathers order ids per account from the lists given to record, and notes separately when the open
 * and the pending list were last read. Single ids are not removed, so the set can hold orders that
 * have since closed.
 */
#include "services/trade/known_orders.h"

#include "services/trade/terminal_clock.h"

KnownOrders &KnownOrders::shared()
{
    static KnownOrders known;
    return known;
}

QString KnownOrders::_key(qint64 userId, const QString &accountType)
{
    return QString::number(userId) + QLatin1Char('/') + accountType;
}

void KnownOrders::record(qint64 userId, const QString &accountType, const QString &status,
                         const Json &orders)
{
    Account &account = _accounts[_key(userId, accountType)];
    for (const Json &order : orders) {
        if (!order.is_object())
            continue;
        // An element with both keys adds both ids, so either one is recognised later.
        for (const char *key : {"id", "order_id"})
            if (const auto id = order.find(key); id != order.end() && !id->is_null())
                account.ids.insert(JsonText::textOf(*id));
    }
    // An empty list counts as a reading too: the time moves although no id was added.
    const auto now = TerminalClock::steady();
    if (status.isEmpty() || status == QLatin1String("open"))
        account.open = now;
    if (status.isEmpty() || status == QLatin1String("pending"))
        account.pending = now;
}

std::optional<QSet<QString>> KnownOrders::recent(qint64 userId, const QString &accountType) const
{
    const auto it = _accounts.constFind(_key(userId, accountType));
    if (it == _accounts.cend() || !it->open || !it->pending)
        return std::nullopt;
    // With recentFor at 3000 ms, a pending list read 3500 ms ago gives none even if the open list
    // is 100 ms old.
    const auto since = TerminalClock::steady() - recentFor;
    if (*it->open < since || *it->pending < since)
        return std::nullopt;
    return it->ids;
}

QSet<QString> KnownOrders::ids(qint64 userId, const QString &accountType) const
{
    return _accounts.value(_key(userId, accountType)).ids;
}
