// The service's own grid engine as the double keeps it: hosted grid sessions per user and account
// with their event logs. An active session trades its layers on the owning account as the
// terminal trades a local one: each layer's limit order with its take profit and stop loss, the
// layer ordered again after its position closed, the session stopped at its stop lines and at
// the end of its validity. What happens is reported in the session's "grid_layers" and its
// events. The engine works whenever a route reads it or the trading state settles.
#pragma once

#include "trade_answer.h"
#include "trading_book.h"

#include <map>
#include <optional>
#include <utility>
#include <vector>

class HostedGrids {
public:
    HostedGrids(TradingBook &book, MarketLookup market);

    // `account` is "demo" or "real".
    TradeAnswer list(qint64 userId, const QString &account, bool history);
    TradeAnswer createGrid(qint64 userId, const QString &account, const Json &body);
    TradeAnswer updateGrid(qint64 userId, const QString &account, const QString &gridId,
                           const Json &body);
    TradeAnswer deleteGrid(qint64 userId, const QString &account, const QString &gridId);
    TradeAnswer gridEvents(qint64 userId, const QString &account, const QString &gridId, int limit,
                           qint64 sinceId);

    // Follows the layers' orders in the book, stops sessions at their stop lines or validity and
    // orders what the active sessions' layers wait for.
    void settle();

    // The next hosted grid is answered with `status`, `success` false and `error`. Kept, it is
    // taken and traded all the same, as a service does that took a grid and still reported a
    // failure; not kept, nothing changes.
    void failNextGridCreate(int status, bool keep, const QString &error);

    void reset();

private:
    using Key = std::pair<qint64, QString>;
    struct Grid {
        Key owner;
        Json record;
        Json events = Json::array();
    };
    struct Refusal {
        int status = 200;
        bool keep = true;
        QString error;
    };

    Grid *_grid(const Key &key, const QString &gridId);
    void _event(Grid &grid, const char *type, const QString &detail, Json price = nullptr);
    void _stop(Grid &grid, const char *reason, Json price = nullptr);

    // The layers' own steps; none of them settles the book first.
    void _work(Grid &grid, qint64 now);
    std::optional<double> _stopLineCrossed(const Json &record) const;
    void _follow(Grid &grid, bool orderAgain);
    void _placeWaiting(Grid &grid);
    void _place(Grid &grid, Json &layer);
    void _cancelPending(Grid &grid);
    void _closeOpen(Grid &grid);

    TradingBook &_book;
    MarketLookup _market;
    std::map<Key, std::vector<Grid>> _grids;
    qint64 _lastGridId = 3000;
    qint64 _lastEventId = 0;
    std::optional<Refusal> _refuseNext;
};
