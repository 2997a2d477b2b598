// The service's conditional-order engine as the double keeps it: conditional orders per user and
// account. Price and time conditions are checked against the live price whenever a route reads
// them; an order that comes true is placed as an order of the trading book.
#pragma once

#include "trade_answer.h"
#include "trading_book.h"

#include <map>
#include <utility>

class ConditionalDesk {
public:
    ConditionalDesk(TradingBook &book, MarketLookup market);

    // `account` is "demo" or "real".
    TradeAnswer conditionalOrders(qint64 userId, const QString &account, bool history);
    TradeAnswer createConditional(qint64 userId, const QString &account, const Json &body);
    TradeAnswer updateConditional(qint64 userId, const QString &account, const QString &orderId,
                                  const Json &body);
    TradeAnswer deleteConditional(qint64 userId, const QString &account, const QString &orderId);

    // Fires the conditional orders that came true.
    void settle();

    void reset();

private:
    using Key = std::pair<qint64, QString>;

    Json *_conditional(const Key &key, const QString &orderId);
    bool _conditionDue(const Json &order, const MarketQuote &quote) const;
    void _fire(const Key &key, Json &order, const MarketQuote &quote);

    TradingBook &_book;
    MarketLookup _market;
    std::map<Key, Json> _conditionals; // key → [record]
    qint64 _lastConditionalId = 9000;
};
