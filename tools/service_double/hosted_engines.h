// The service's own engines as the double keeps them: hosted grid sessions with their event logs
// and conditional orders, per user and account. Price conditions, a grid's stop line and its
// validity are checked against the live price whenever a route reads them; a conditional order
// that comes true is placed as an order of the trading book.
#pragma once

#include "trade_answer.h"
#include "trading_book.h"

#include <map>
#include <optional>
#include <utility>

class HostedEngines {
public:
    HostedEngines(TradingBook &book, MarketLookup market);

    // Hosted grids; `account` is "demo" or "real".
    TradeAnswer grids(qint64 userId, const QString &account, bool history);
    TradeAnswer createGrid(qint64 userId, const QString &account, const Json &body);
    TradeAnswer updateGrid(qint64 userId, const QString &account, const QString &gridId,
                           const Json &body);
    TradeAnswer deleteGrid(qint64 userId, const QString &account, const QString &gridId);
    TradeAnswer gridEvents(qint64 userId, const QString &account, const QString &gridId, int limit,
                           qint64 sinceId);

    // Conditional orders.
    TradeAnswer conditionalOrders(qint64 userId, const QString &account, bool history);
    TradeAnswer createConditional(qint64 userId, const QString &account, const Json &body);
    TradeAnswer updateConditional(qint64 userId, const QString &account, const QString &orderId,
                                  const Json &body);
    TradeAnswer deleteConditional(qint64 userId, const QString &account, const QString &orderId);

    // Stops grids at their stop line or validity and fires conditional orders that came true.
    void settle();

    // The next hosted grid is kept as usual but answered with `status` and `success` false, as a
    // service does that took a grid and still reported a failure.
    void failNextGridCreate(int status) { _failNextCreate = status; }

    void reset();

private:
    using Key = std::pair<qint64, QString>;
    struct Grid {
        Json record;
        Json events = Json::array();
    };

    Grid *_grid(const Key &key, const QString &gridId);
    void _event(Grid &grid, const char *type, const QString &detail, Json price = nullptr);
    void _stopGrid(Grid &grid, const char *reason, Json price = nullptr);
    Json *_conditional(const Key &key, const QString &orderId);
    bool _conditionDue(const Json &order, const MarketQuote &quote) const;
    void _fire(const Key &key, Json &order, const MarketQuote &quote);

    TradingBook &_book;
    MarketLookup _market;
    std::map<Key, std::vector<Grid>> _grids;
    std::map<Key, Json> _conditionals; // key → [record]
    qint64 _lastGridId = 3000;
    qint64 _lastEventId = 0;
    qint64 _lastConditionalId = 9000;
    std::optional<int> _failNextCreate;
};
