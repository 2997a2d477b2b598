/*
 * Turns the service's raw answers on orders and accounts into what the terminal shows: rows, log
 * lines for new orders, the account to display and its margin figures. `readOrderRows` parses on a
 * worker thread, and `shownRowsChanged` tells whether the result differs from the rows on screen.
 * `SeenOrders` keeps ids between polls: `record` takes in orders silently, `detectNew` reports the
 * ones not yet held.
 */
#include "widgets/terminal/order_poll.h"

#include "services/account/login_snapshot.h"
#include "services/trade/lots_text.h"
#include "services/trade/trade_api_service.h"
#include "widgets/terminal/records/trade_list.h"

#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <cmath>
#include <limits>

using TerminalNumbers::plain;

// The lists are compared entry by entry in order, so the same rows in another order count as a
// change.
bool shownRowsChanged(const QList<Position> &shownPositions, const QList<Json> &shownPending,
                      const QList<Position> &positions, const QList<Json> &pending)
{
    // Unreadable numbers are null in a pending row, so plain equality also holds for them.
    return shownPositions != positions || shownPending != pending;
}

namespace {

// Runs on a pool thread, so it works on its own copies and gets the zone and the labels as
// arguments instead of reading shared state.
OrderRows rowsOf(Json open, Json pending, int offsetHours, const TimeInForceLabels &labels)
{
    OrderRows rows;
    for (const Json &map : TradeApiService::extractOrders(open))
        rows.positions << Position::fromApi(map);
    for (const Json &map : TradeApiService::extractOrders(pending))
        rows.pending << _pendingFromApi(map, offsetHours, labels);
    return rows;
}

} // namespace

QCoro::Task<OrderRows> readOrderRows(Json open, Json pending, int offsetHours)
{
    // `TimeInForceLabels::current()` is evaluated here, on the calling thread, before the job
    // starts; inside `rowsOf` it would be read from the worker.
    co_return co_await QtConcurrent::run(rowsOf, std::move(open), std::move(pending), offsetHours,
                                         TimeInForceLabels::current());
}

// Positions and pending orders have separate sets. A pending order that fills is therefore still
// new as a position, even under the same id.
void SeenOrders::record(const QList<Position> &positions, const QList<Json> &pending)
{
    for (const Position &p : positions)
        positionIds.insert(p.apiOrderId);
    for (const Json &row : pending) {
        // A pending row without an id is left out, as it could not be told from another such row.
        const QString id = JsonText::textOf(row.value("apiOrderId", Json("")));
        if (!id.isEmpty())
            pendingIds.insert(id);
    }
}

QStringList SeenOrders::detectNew(const QList<Position> &positions, const QList<Json> &pending,
                                  const QString &accountNumber, const Translate &t)
{
    QStringList lines;
    for (const Position &p : positions) {
        if (positionIds.contains(p.apiOrderId))
            continue;
        // Inserted at once, so an order listed twice in the same answer gives one line. Ids are
        // not removed here: an order that vanishes and returns is not reported again.
        positionIds.insert(p.apiOrderId);
        lines << accountNumber + QLatin1Char(' ') + p.symbol + QLatin1Char(' ') +
                     Lots::text(p.lots) + QLatin1Char(' ') +
                     t(p.isBuy() ? QStringLiteral("buy") : QStringLiteral("sell")) +
                     QStringLiteral(" @") + plain(p.openPrice) + QStringLiteral(" #") + p.orderNo;
    }
    for (const Json &row : pending) {
        const auto text = [&row](const char *key) {
            return JsonText::textOf(row.value(key, Json("")));
        };
        const auto number = [&row](const char *key) {
            const auto it = row.find(key);
            // A missing or non-numeric field becomes NaN, not 0, so it is not mistaken for a real
            // price or volume.
            return it != row.end() && it->is_number() ? it->get<double>()
                                                      : std::numeric_limits<double>::quiet_NaN();
        };
        const QString id = text("apiOrderId");
        if (id.isEmpty() || pendingIds.contains(id))
            continue;
        pendingIds.insert(id);
        lines << accountNumber + QLatin1Char(' ') + text("symbol") + QLatin1Char(' ') +
                     Lots::text(number("lots")) + QLatin1Char(' ') +
                     orderTypeLabel(text("type"), t) + QStringLiteral(" @") +
                     plain(number("price")) + QStringLiteral(" #") + text("orderNo");
    }
    return lines;
}

std::optional<Json> pickAccount(const Json &data, bool isDemo)
{
    if (data.is_array()) {
        if (data.empty())
            return std::nullopt;
        const QString wanted = LoginSnapshot::wireAccountTypeOf(isDemo);
        for (const Json &account : data) {
            if (!account.is_object())
                continue;
            const QString type = firstText(account, {"account_type", "type"});
            // A demo account is accepted under the wire name or as plain "demo"; a real one has to
            // match the wire name.
            if (type == wanted || (isDemo && type == QLatin1String("demo")))
                return account;
        }
        // With no matching type the first entry is taken, provided it is an object.
        return data.front().is_object() ? std::optional<Json>(data.front()) : std::nullopt;
    }
    if (!data.is_object())
        return std::nullopt;
    for (const char *key : {"accounts", "list"}) {
        const auto it = data.find(key);
        if (it == data.end())
            continue;
        if (it->is_array() && !it->empty())
            return it->front().is_object() ? std::optional<Json>(it->front()) : std::nullopt;
        // The first key present decides. If "accounts" exists but is empty, "list" is not looked
        // at and the object itself is returned as the account.
        break;
    }
    return data;
}

// With balance 1000, used margin 200 and a floating profit of 50, equity is 1050, free margin 850
// and the level 1050 / 200 * 100 = 525 percent.
AccountSummary AccountSummary::of(double balance, double usedMargin,
                                  const QList<Position> &positions)
{
    AccountSummary s;
    s.balance = balance;
    s.usedMargin = usedMargin;
    for (const Position &p : positions)
        s.floating += TerminalNumbers::orZero(p.profit);
    s.equity = balance + s.floating;
    s.freeMargin = s.equity - usedMargin;
    constexpr double unreadable = std::numeric_limits<double>::quiet_NaN();
    // Tested first, because comparisons with NaN are false: an unreadable margin would otherwise
    // pass for no margin at all. With a tiny margin and no positions the level keeps its initial
    // value.
    if (!std::isfinite(usedMargin))
        s.marginLevel = unreadable;
    else if (usedMargin >= 0.005)
        s.marginLevel = std::isfinite(s.equity) ? s.equity / usedMargin * 100 : unreadable;
    else if (!positions.isEmpty())
        s.marginLevel = unreadable; // figures read before a fill: the level is not known
    return s;
}

// The bounds belong to the upper band: 49.9 is Falling, 50 and 99.9 are Accent, 100 is Text. A
// missing or unreadable level is Text too, so it raises no alarm.
LevelTone marginLevelTone(std::optional<double> level)
{
    if (!level || !std::isfinite(*level))
        return LevelTone::Text;
    if (*level < 50)
        return LevelTone::Falling;
    if (*level < 100)
        return LevelTone::Accent;
    return LevelTone::Text;
}
