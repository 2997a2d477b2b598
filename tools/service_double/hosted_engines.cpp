/*
 * Simulates hosted grid sessions and conditional orders, kept as JSON records per user and
 * account. Create and update calls copy only listed keys from the body and check the resulting
 * record before storing it. Nothing here runs on a timer: the listing and event calls run settle
 * first, which compares active records with the current quote and clock, stops grids and fires
 * conditional orders into the trading book. Grids place no orders here; they only change status
 * and gather events.
 */
#include "hosted_engines.h"

#include <QDateTime>

namespace {

// The kinds accepted on creation. Only the two price kinds and time_once can come due in
// _conditionDue.
const char *const conditionKinds[] = {"price_above",   "price_below", "ma_cross_up",
                                      "ma_cross_down", "time_once",   "time_daily"};

bool isKnownCondition(const QString &kind)
{
    for (const char *known : conditionKinds)
        if (kind == QLatin1String(known)) return true;
    return false;
}

// A record without a status gives an empty string, which equals none of the states tested here.
QString statusOf(const Json &record)
{
    return TradeJson::text(record, "status").value_or(QString());
}

// Keys of a grid session the service keeps from a hosting body or a later change.
const char *const gridKeys[] = {
    "symbol",    "mode",           "lower",         "upper",       "step", "layers",     "lots",
    "stop_loss", "stop_loss_sell", "close_on_stop", "valid_until", "note", "grid_layers"};

// Only these keys are copied from a client's body, so id, status and fired_at cannot be set
// through it.
const char *const conditionalKeys[] = {
    "symbol",        "side",        "order_type", "lots",        "price",
    "stop_price",    "limit_price", "sl",         "tp",          "condition_type",
    "trigger_value", "ma_fast",     "ma_slow",    "ma_interval", "trigger_time",
    "daily_limit",   "max_fires",   "expires_at", "label"};

// Checks a whole record, not just the changed keys, so the same rules serve creation and update.
// No value means the record is valid.
std::optional<QString> gridBodyError(const Json &record)
{
    const auto lower = TradeJson::number(record, "lower");
    const auto upper = TradeJson::number(record, "upper");
    if (TradeJson::text(record, "symbol").value_or(QString()).trimmed().isEmpty())
        return QStringLiteral("symbol is required");
    // The negated comparisons also refuse NaN. Equal bounds fail: lower 1900 with upper 1900 is an
    // error.
    if (!lower || !upper || !(*lower > 0) || !(*upper > *lower))
        return QStringLiteral("lower and upper must be prices with lower below upper");
    // Missing lots count as 0 and are refused here.
    if (!(TradeJson::number(record, "lots").value_or(0) > 0))
        return QStringLiteral("lots must be above 0");
    const auto layers = TradeJson::integer(record, "layers");
    if (!layers || *layers < 1 || *layers > 200)
        return QStringLiteral("layers must be from 1 to 200");
    return std::nullopt;
}

// The trigger fields are not checked: a price order without trigger_value is accepted and then
// never comes due.
std::optional<QString> conditionalBodyError(const Json &record)
{
    if (TradeJson::text(record, "symbol").value_or(QString()).trimmed().isEmpty())
        return QStringLiteral("symbol is required");
    const QString side = TradeJson::text(record, "side").value_or(QString());
    if (side != QLatin1String("buy") && side != QLatin1String("sell"))
        return QStringLiteral("side must be buy or sell");
    if (!(TradeJson::number(record, "lots").value_or(0) > 0))
        return QStringLiteral("lots must be above 0");
    if (!isKnownCondition(TradeJson::text(record, "condition_type").value_or(QString())))
        return QStringLiteral("unknown condition_type");
    return std::nullopt;
}

} // namespace

HostedEngines::HostedEngines(TradingBook &book, MarketLookup market)
    : _book(book), _market(std::move(market))
{
}

// Restarts the numbering, so after a reset the first grid is 3001, the first conditional order
// 9001 and the first event 1. The trading book is not touched.
void HostedEngines::reset()
{
    _grids.clear();
    _conditionals.clear();
    _lastGridId = 3000;
    _lastEventId = 0;
    _lastConditionalId = 9000;
    _failNextCreate.reset();
}

// Grids

HostedEngines::Grid *HostedEngines::_grid(const Key &key, const QString &gridId)
{
    // Ids are compared as text, so the number 3001 matches "3001". The pointer refers into the
    // account's list and must be used before that list changes. Looking up an unknown account adds
    // an empty list for it.
    for (Grid &grid : _grids[key])
        if (JsonText::textOf(grid.record.at("id")) == gridId) return &grid;
    return nullptr;
}

// Event ids come from one counter shared by all grids and accounts, so within a grid they rise but
// may have gaps. gridEvents relies on that order for paging.
void HostedEngines::_event(Grid &grid, const char *type, const QString &detail, Json price)
{
    grid.events.push_back(Json{{"id", ++_lastEventId},
                               {"grid_id", grid.record.at("id")},
                               {"event_type", type},
                               {"detail", JsonText::toStd(detail)},
                               {"price", std::move(price)},
                               {"created_at", JsonText::toStd(TradeJson::nowText())}});
}

// Changes the record only; each caller adds the matching event itself, since the event type and
// text differ by cause.
void HostedEngines::_stopGrid(Grid &grid, const char *reason, Json price)
{
    grid.record["status"] = "stopped";
    grid.record["stop_reason"] = reason;
    grid.record["stop_price"] = price;
    grid.record["stopped_at"] = QDateTime::currentSecsSinceEpoch();
}

TradeAnswer HostedEngines::grids(qint64 userId, const QString &account, bool history)
{
    settle();
    Json list = Json::array();
    for (const Grid &grid : _grids[{userId, account}])
        if ((statusOf(grid.record) == QLatin1String("stopped")) == history)
            list.push_back(grid.record);
    return TradeAnswer::ok(list);
}

TradeAnswer HostedEngines::createGrid(qint64 userId, const QString &account, const Json &body)
{
    if (!body.is_object())
        return TradeAnswer::fail(400, QStringLiteral("the grid must be a JSON object"));
    // The id is only tentative here. The counter moves after the checks pass, so a refused body
    // uses up no number: after 3000, a refusal and then a valid body still give 3001.
    Json record{{"id", _lastGridId + 1}};
    for (const char *key : gridKeys)
        if (body.contains(key)) record[key] = body.at(key);
    if (const auto error = gridBodyError(record)) return TradeAnswer::fail(400, *error);
    ++_lastGridId;
    record["symbol"] = JsonText::toStd(JsonText::textOf(record.at("symbol")).toUpper());
    record["status"] = "active";
    record["stop_reason"] = nullptr;
    record["stop_price"] = nullptr;
    record["stopped_at"] = nullptr;
    record["created_at"] = JsonText::toStd(TradeJson::nowText());
    // The stored grid is used from here on, so that its first event is kept with it.
    Grid &grid = _grids[{userId, account}].emplace_back(Grid{record});
    _event(grid, "start", QStringLiteral("grid engine started"));
    // Works once, as the exchange clears the setting. The grid is already stored and active, so
    // the client gets an error for a grid that does exist and will show up in the next listing.
    if (const auto status = std::exchange(_failNextCreate, std::nullopt)) {
        TradeAnswer answer = TradeAnswer::ok(grid.record, *status);
        answer.body["success"] = false;
        answer.body["error"] = "grid engine busy";
        return answer;
    }
    return TradeAnswer::ok(grid.record, 201, QStringLiteral("grid hosted"));
}

// A body with a text `action` changes the state and its other keys are ignored; without one, the
// listed keys are merged into the record.
TradeAnswer HostedEngines::updateGrid(qint64 userId, const QString &account, const QString &gridId,
                                      const Json &body)
{
    Grid *grid = _grid({userId, account}, gridId);
    if (!grid) return TradeAnswer::fail(404, QStringLiteral("grid not found"));
    if (!body.is_object())
        return TradeAnswer::fail(400, QStringLiteral("the change must be a JSON object"));
    const QString status = statusOf(grid->record);
    if (const auto action = TradeJson::text(body, "action")) {
        // Stopped is final for actions: such a grid cannot be resumed, paused or stopped again.
        if (status == QLatin1String("stopped"))
            return TradeAnswer::fail(400, QStringLiteral("the grid has stopped"));
        if (*action == QLatin1String("pause")) {
            grid->record["status"] = "paused";
            _event(*grid, "paused", QStringLiteral("paused by the user"));
        } else if (*action == QLatin1String("resume")) {
            grid->record["status"] = "active";
            _event(*grid, "resumed", QStringLiteral("resumed by the user"));
        } else if (*action == QLatin1String("stop")) {
            _stopGrid(*grid, "manual");
            _event(*grid, "stopped", QStringLiteral("stopped by the user"));
        } else {
            return TradeAnswer::fail(400, QStringLiteral("unknown action"));
        }
        return TradeAnswer::ok(grid->record);
    }
    // Merged into a copy, so a refused change leaves the stored grid as it was. With bounds 1900
    // and 2000, a body holding only upper 1800 fails the check and upper stays 2000.
    Json changed = grid->record;
    for (const char *key : gridKeys)
        if (body.contains(key)) changed[key] = body.at(key);
    if (const auto error = gridBodyError(changed)) return TradeAnswer::fail(400, *error);
    grid->record = changed;
    return TradeAnswer::ok(grid->record);
}

TradeAnswer HostedEngines::deleteGrid(qint64 userId, const QString &account, const QString &gridId)
{
    auto &list = _grids[{userId, account}];
    for (auto it = list.begin(); it != list.end(); ++it)
        if (JsonText::textOf(it->record.at("id")) == gridId) {
            // The events live inside the grid and go with it. The erase invalidates the iterator,
            // hence the return straight after.
            list.erase(it);
            return TradeAnswer::ok(nullptr, 200, QStringLiteral("grid deleted"));
        }
    return TradeAnswer::fail(404, QStringLiteral("grid not found"));
}

// Gives events with ids above `sinceId`, oldest first, up to `limit`. With events 4, 7 and 9,
// since 4 and limit 1 give 7; asking again since 7 gives 9.
TradeAnswer HostedEngines::gridEvents(qint64 userId, const QString &account, const QString &gridId,
                                      int limit, qint64 sinceId)
{
    // Run first so that a stop falling due now already shows up as an event in this answer.
    settle();
    Grid *grid = _grid({userId, account}, gridId);
    if (!grid) return TradeAnswer::fail(404, QStringLiteral("grid not found"));
    Json page = Json::array();
    for (const Json &event : grid->events)
        if (event.at("id").get<qint64>() > sinceId && int(page.size()) < limit)
            page.push_back(event);
    return TradeAnswer::ok(page);
}

// Conditional orders

Json *HostedEngines::_conditional(const Key &key, const QString &orderId)
{
    Json &list = _conditionals[key];
    // The map creates a null value for a new account; it is made an array before use. The returned
    // pointer refers into that array and holds only until orders are added or erased.
    if (!list.is_array()) list = Json::array();
    for (Json &order : list)
        if (JsonText::textOf(order.at("id")) == orderId) return &order;
    return nullptr;
}

TradeAnswer HostedEngines::conditionalOrders(qint64 userId, const QString &account, bool history)
{
    settle();
    Json list = Json::array();
    const Json &all = _conditionals[{userId, account}];
    if (all.is_array())
        for (const Json &order : all) {
            const QString status = statusOf(order);
            // Paused orders count as current; only fired or done ones are history.
            const bool finished =
                status == QLatin1String("triggered") || status == QLatin1String("done");
            if (finished == history) list.push_back(order);
        }
    return TradeAnswer::ok(list);
}

TradeAnswer HostedEngines::createConditional(qint64 userId, const QString &account,
                                             const Json &body)
{
    if (!body.is_object())
        return TradeAnswer::fail(400, QStringLiteral("the order must be a JSON object"));
    // As with grids, the number is used up only once the checks pass; the first order after a
    // reset is 9001.
    Json record{{"id", _lastConditionalId + 1}};
    for (const char *key : conditionalKeys)
        if (body.contains(key)) record[key] = body.at(key);
    if (const auto error = conditionalBodyError(record)) return TradeAnswer::fail(400, *error);
    ++_lastConditionalId;
    record["symbol"] = JsonText::toStd(JsonText::textOf(record.at("symbol")).toUpper());
    record["status"] = "active";
    record["created_at"] = JsonText::toStd(TradeJson::nowText());
    record["fired_at"] = nullptr;
    Json &list = _conditionals[{userId, account}];
    if (!list.is_array()) list = Json::array();
    list.push_back(record);
    return TradeAnswer::ok(record, 201, QStringLiteral("conditional order created"));
}

TradeAnswer HostedEngines::updateConditional(qint64 userId, const QString &account,
                                             const QString &orderId, const Json &body)
{
    Json *order = _conditional({userId, account}, orderId);
    if (!order) return TradeAnswer::fail(404, QStringLiteral("conditional order not found"));
    if (!body.is_object())
        return TradeAnswer::fail(400, QStringLiteral("the change must be a JSON object"));
    if (const auto action = TradeJson::text(body, "action")) {
        const QString status = statusOf(*order);
        const bool finished =
            status == QLatin1String("triggered") || status == QLatin1String("done");
        // Once fired, an order accepts only reset, which makes it active again and clears its
        // firing time.
        if (finished && *action != QLatin1String("reset"))
            return TradeAnswer::fail(400, QStringLiteral("the conditional order has already fired"));
        // A pause or resume that does not fit the present state passes through the whole chain and
        // answers with the order unchanged: pausing a paused order succeeds and does nothing. Only
        // other words end in the unknown-action error.
        if (*action == QLatin1String("pause") && statusOf(*order) == QLatin1String("active")) {
            (*order)["status"] = "paused";
        } else if (*action == QLatin1String("resume") &&
                   statusOf(*order) == QLatin1String("paused")) {
            (*order)["status"] = "active";
        } else if (*action == QLatin1String("reset")) {
            (*order)["status"] = "active";
            (*order)["fired_at"] = nullptr;
        } else if (*action != QLatin1String("pause") && *action != QLatin1String("resume")) {
            return TradeAnswer::fail(400, QStringLiteral("unknown action"));
        }
        return TradeAnswer::ok(*order);
    }
    // Checked on a copy, so a refused change leaves the stored order untouched.
    Json changed = *order;
    for (const char *key : conditionalKeys)
        if (body.contains(key)) changed[key] = body.at(key);
    if (const auto error = conditionalBodyError(changed)) return TradeAnswer::fail(400, *error);
    *order = changed;
    return TradeAnswer::ok(*order);
}

TradeAnswer HostedEngines::deleteConditional(qint64 userId, const QString &account,
                                             const QString &orderId)
{
    // Removes only the conditional order; a trade it has already placed stays in the book.
    Json &list = _conditionals[{userId, account}];
    if (list.is_array())
        for (auto it = list.begin(); it != list.end(); ++it)
            if (JsonText::textOf(it->at("id")) == orderId) {
                list.erase(it);
                return TradeAnswer::ok(nullptr, 200, QStringLiteral("conditional order deleted"));
            }
    return TradeAnswer::fail(404, QStringLiteral("conditional order not found"));
}

// The engines' own checks

bool HostedEngines::_conditionDue(const Json &order, const MarketQuote &quote) const
{
    const QString kind = TradeJson::text(order, "condition_type").value_or(QString());
    if (kind == QLatin1String("price_above") || kind == QLatin1String("price_below")) {
        const auto target = TradeJson::number(order, "trigger_value");
        // Without a positive target the order simply never fires.
        if (!target || !(*target > 0)) return false;
        // Both comparisons include the target itself: with a trigger of 2000, a mid price of
        // exactly 2000 fires either kind.
        return kind == QLatin1String("price_above") ? quote.mid() >= *target
                                                    : quote.mid() <= *target;
    }
    if (kind == QLatin1String("time_once")) {
        // Missing or unreadable text gives an invalid time, which is never due. A time without an
        // offset is read as local time.
        const QDateTime at = QDateTime::fromString(
            TradeJson::text(order, "trigger_time").value_or(QString()), Qt::ISODateWithMs);
        return at.isValid() && at <= QDateTime::currentDateTime();
    }
    return false; // moving-average and daily triggers need candles; the double leaves them be
}

void HostedEngines::_fire(const Key &key, Json &order, const MarketQuote &quote)
{
    // Turns the conditional order into a body for the trading book and places it at once. A
    // missing type means a market order, and a missing price is filled with the quote's mid.
    const QString type = TradeJson::text(order, "order_type").value_or(QStringLiteral("market"));
    Json body{{"user_id", key.first},
              {"account_type", key.second == QLatin1String("real") ? "real" : "simulated"},
              {"symbol", order.at("symbol")},
              {"side", order.at("side")},
              {"order_type", JsonText::toStd(type)},
              {"lots", order.at("lots")},
              {"price", TradeJson::number(order, "price").value_or(quote.mid())},
              {"leverage", 100}};
    // The book uses other names, so sl and tp are carried over as stop_loss and take_profit. Zero
    // or missing levels are left out instead of being sent as a price of 0.
    if (TradeJson::number(order, "sl").value_or(0) > 0) body["stop_loss"] = order.at("sl");
    if (TradeJson::number(order, "tp").value_or(0) > 0) body["take_profit"] = order.at("tp");
    const TradeAnswer placed = _book.createOrder(key.second, body);
    // Set whether or not the book took the order, so a refused order is not tried again at each
    // settle. The outcome is kept as result_order_id or last_error.
    order["status"] = "triggered";
    order["fired_at"] = JsonText::toStd(TradeJson::nowText());
    if (placed.body.value("success", false))
        order["result_order_id"] = placed.body.at("data").at("id");
    else
        order["last_error"] = placed.body.value("error", "");
}

// Brings the records up to date with the present quote and time. Conditions are seen only at the
// moment of a call: a price that touched a trigger and moved back between two calls leaves no
// trace.
void HostedEngines::settle()
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (auto &[key, list] : _grids)
        for (Grid &grid : list) {
            // Paused grids are skipped altogether, so neither the stop line nor the end of
            // validity acts on them until they are resumed.
            if (statusOf(grid.record) != QLatin1String("active")) continue;
            const auto quote = _market(JsonText::textOf(grid.record.at("symbol")));
            const auto stopLoss = TradeJson::number(grid.record, "stop_loss");
            // Compared with the clock in seconds since the epoch; a missing value or 0 means no
            // end.
            const auto validUntil = TradeJson::integer(grid.record, "valid_until");
            // The stop line is tested before the expiry, so a grid that meets both is recorded as
            // a circuit stop. With stop_loss 1900, a bid of 1899.5 stops it and is stored as its
            // stop price. Without a quote only the expiry can apply.
            if (quote && stopLoss && *stopLoss > 0 && quote->bid <= *stopLoss) {
                _stopGrid(grid, "circuit", quote->bid);
                _event(grid, "circuit", QStringLiteral("stop line reached"), quote->bid);
            } else if (validUntil && *validUntil > 0 && *validUntil <= now) {
                _stopGrid(grid, "expired");
                _event(grid, "expired", QStringLiteral("validity ended"));
            }
        }
    for (auto &[key, list] : _conditionals) {
        // An account that has only been looked up may still hold a null value here.
        if (!list.is_array()) continue;
        for (Json &order : list) {
            if (statusOf(order) != QLatin1String("active")) continue;
            const auto quote = _market(JsonText::textOf(order.at("symbol")));
            // A quote is required even for time_once, because firing may need its mid as the order
            // price. Without one the order stays active and is tried again at the next call.
            if (quote && _conditionDue(order, *quote)) _fire(key, order, *quote);
        }
    }
}
