/*
 * Hosts grid sessions for each user and account and trades their layers through the shared trading
 * book. A request first settles the book, then _work lets a session catch up: _follow copies order
 * states into the layers, and a crossed stop line or an ended validity stops the session. Only
 * after that does _placeWaiting send orders for layers that have none, through _place. The
 * session's JSON record is both the engine's state and the answer to the client, so layer statuses
 * drive every later step. The helpers read the book as it stands, so callers must settle it first.
 */
#include "hosted_grids.h"

namespace {

// Keys of a grid session the service keeps from a hosting body or a later change.
const char *const gridKeys[] = {
    "symbol",    "mode",           "lower",         "upper",       "step", "layers",     "lots",
    "stop_loss", "stop_loss_sell", "close_on_stop", "valid_until", "note", "grid_layers"};

// Checks a whole record, not just the sent fields, so updateGrid can test a partial change against
// the kept values. With a kept lower of 1.10, a change of upper to 1.05 is refused. Returns
// nothing when the record is acceptable.
std::optional<QString> gridBodyError(const Json &record)
{
    const auto lower = TradeJson::number(record, "lower");
    const auto upper = TradeJson::number(record, "upper");
    if (TradeJson::text(record, "symbol").value_or(QString()).trimmed().isEmpty())
        return QStringLiteral("symbol is required");
    // The negated comparisons also refuse NaN, which would pass a plain "less or equal" test.
    // Equal bounds are refused too.
    if (!lower || !upper || !(*lower > 0) || !(*upper > *lower))
        return QStringLiteral("lower and upper must be prices with lower below upper");
    if (!(TradeJson::number(record, "lots").value_or(0) > 0))
        return QStringLiteral("lots must be above 0");
    const auto layers = TradeJson::integer(record, "layers");
    if (!layers || *layers < 1 || *layers > 200)
        return QStringLiteral("layers must be from 1 to 200");
    return std::nullopt;
}

// The layers of a hosting body as the engine keeps them: the maps, with the service's word for a
// layer whose position is open.
Json keptLayers(const Json &layers)
{
    // Anything but an array gives an empty array, so the later loops over "grid_layers" have a
    // list to walk. Entries that are no objects are dropped.
    Json kept = Json::array();
    if (!layers.is_array())
        return kept;
    for (const Json &layer : layers) {
        if (!layer.is_object())
            continue;
        Json copy = layer;
        // _follow and _closeOpen look for "filled" only; a layer left as "open" would neither be
        // followed nor closed at the stop line.
        if (TradeJson::status(copy) == QLatin1String("open"))
            copy["status"] = "filled";
        kept.push_back(std::move(copy));
    }
    return kept;
}

// Gives an empty string for a missing or null id, which callers take as "no order". Other values
// go through textOf, so ids are compared as text.
QString orderIdOf(const Json &layer)
{
    const auto it = layer.find("order_id");
    if (it == layer.end() || it->is_null())
        return {};
    return JsonText::textOf(*it);
}

QString layerName(const Json &layer)
{
    return QStringLiteral("layer #%1").arg(TradeJson::integer(layer, "index").value_or(0));
}

// Closing is the default: a missing key, null or a non-boolean such as 0 still closes the
// positions, and only a literal false leaves them open.
bool closesOnStop(const Json &record)
{
    const auto it = record.find("close_on_stop");
    return !(it != record.end() && it->is_boolean() && !it->get<bool>());
}

} // namespace

HostedGrids::HostedGrids(TradingBook &book, MarketLookup market)
    : _book(book), _market(std::move(market))
{
}

// Restarts the ids as well, so the first grid after a reset is 3001 again and its first event is
// 1. A refusal still waiting is dropped; the book is not touched.
void HostedGrids::reset()
{
    _grids.clear();
    _lastGridId = 3000;
    _lastEventId = 0;
    _refuseNext.reset();
}

// Holds for one creation only; a second call before that creation replaces the first.
void HostedGrids::failNextGridCreate(int status, bool keep, const QString &error)
{
    _refuseNext = Refusal{status, keep, error};
}

// The pointer leads into the account's vector, so it must not be kept across a creation or
// deletion in the same account. An unknown account gets an empty list through the map's
// operator[].
HostedGrids::Grid *HostedGrids::_grid(const Key &key, const QString &gridId)
{
    for (Grid &grid : _grids[key])
        if (JsonText::textOf(grid.record.at("id")) == gridId)
            return &grid;
    return nullptr;
}

// Event ids come from one counter shared by all sessions, so within a session they rise but may
// have gaps. That order is what lets gridEvents use an id as its cursor.
void HostedGrids::_event(Grid &grid, const char *type, const QString &detail, Json price)
{
    grid.events.push_back(Json{{"id", ++_lastEventId},
                               {"grid_id", grid.record.at("id")},
                               {"event_type", type},
                               {"detail", JsonText::toStd(detail)},
                               {"price", std::move(price)},
                               {"created_at", JsonText::toStd(TradeJson::nowText())}});
}

// Changes the record only. The caller logs the event, cancels pending orders and decides about
// open positions.
void HostedGrids::_stop(Grid &grid, const char *reason, Json price)
{
    grid.record["status"] = "stopped";
    grid.record["stop_reason"] = reason;
    grid.record["stop_price"] = std::move(price);
    grid.record["stopped_at"] = TradeClock::now().toSecsSinceEpoch();
}

// Routes

TradeAnswer HostedGrids::list(qint64 userId, const QString &account, bool history)
{
    // Settling first moves a session that has just reached its stop line or validity into the
    // history of this same answer. Paused sessions count as running here.
    settle();
    Json sessions = Json::array();
    for (const Grid &grid : _grids[{userId, account}])
        if ((TradeJson::status(grid.record) == QLatin1String("stopped")) == history)
            sessions.push_back(grid.record);
    return TradeAnswer::ok(sessions);
}

TradeAnswer HostedGrids::createGrid(qint64 userId, const QString &account, const Json &body)
{
    if (!body.is_object())
        return TradeAnswer::fail(400, QStringLiteral("the grid must be a JSON object"));
    // The id is only proposed here; the counter moves after the checks, so a refused body uses up
    // no id. Copying just the listed keys keeps a client from setting fields such as "status" or
    // "id".
    Json record{{"id", _lastGridId + 1}};
    for (const char *key : gridKeys)
        if (body.contains(key))
            record[key] = body.at(key);
    if (const auto error = gridBodyError(record))
        return TradeAnswer::fail(400, *error);
    // Taken after validation, so an invalid body does not use up the prepared refusal. The
    // exchange clears it, and the next creation runs normally.
    const auto refusal = std::exchange(_refuseNext, std::nullopt);
    if (refusal && !refusal->keep)
        return TradeAnswer::fail(refusal->status, refusal->error);
    ++_lastGridId;
    record["symbol"] = JsonText::toStd(JsonText::textOf(record.at("symbol")).toUpper());
    // A body without layers ends up with an empty array here instead of a missing key.
    record["grid_layers"] = keptLayers(record.value("grid_layers", Json()));
    record["status"] = "active";
    record["stop_reason"] = nullptr;
    record["stop_price"] = nullptr;
    record["stopped_at"] = nullptr;
    record["created_at"] = JsonText::toStd(TradeJson::nowText());
    const Key key{userId, account};
    // The reference stays valid for the rest of the method because nothing below adds to or
    // removes from this vector.
    Grid &grid = _grids[key].emplace_back(Grid{key, record});
    _event(grid, "start", QStringLiteral("grid engine started"));
    _book.settle();
    // Runs before any order is placed: a session created past its stop line or validity stops
    // here, and _placeWaiting then does nothing.
    _work(grid, TradeClock::now().toSecsSinceEpoch());
    _placeWaiting(grid);
    // The kept refusal is answered only now, so the data shows the session after its orders went
    // out, although the status and "success" report a failure.
    if (refusal) {
        TradeAnswer answer = TradeAnswer::ok(grid.record, refusal->status);
        answer.body["success"] = false;
        answer.body["error"] = JsonText::toStd(refusal->error);
        return answer;
    }
    return TradeAnswer::ok(grid.record, 201, QStringLiteral("grid hosted"));
}

// Either performs an action or changes fields; with a text "action" the other fields of the body
// are ignored.
TradeAnswer HostedGrids::updateGrid(qint64 userId, const QString &account, const QString &gridId,
                                    const Json &body)
{
    Grid *grid = _grid({userId, account}, gridId);
    if (!grid)
        return TradeAnswer::fail(404, QStringLiteral("grid not found"));
    if (!body.is_object())
        return TradeAnswer::fail(400, QStringLiteral("the change must be a JSON object"));
    _book.settle();
    const qint64 now = TradeClock::now().toSecsSinceEpoch();
    // Brings the session up to date before the request is judged, so pausing a grid whose stop
    // line was just crossed meets a stopped session and gets 400.
    _work(*grid, now);
    if (const auto action = TradeJson::text(body, "action")) {
        if (TradeJson::status(grid->record) == QLatin1String("stopped"))
            return TradeAnswer::fail(400, QStringLiteral("the grid has stopped"));
        if (*action == QLatin1String("pause")) {
            grid->record["status"] = "paused";
            _event(*grid, "paused", QStringLiteral("paused by the user"));
            // Only waiting orders are withdrawn; filled positions stay in the book and are still
            // followed. The layers become "cancelled", the status _placeWaiting looks for on
            // resume.
            _cancelPending(*grid);
        } else if (*action == QLatin1String("resume")) {
            grid->record["status"] = "active";
            _event(*grid, "resumed", QStringLiteral("resumed by the user"));
            // Stop lines are not checked while paused, so the price may have passed one meanwhile.
            // This check has to come before _placeWaiting, or orders would go out for a session
            // about to stop.
            _work(*grid, now);
            _placeWaiting(*grid);
        } else if (*action == QLatin1String("stop")) {
            // Open positions stay open, as after an expiry: the session may be taken back and
            // followed by the terminal again.
            _stop(*grid, "manual");
            _event(*grid, "stopped", QStringLiteral("stopped by the user"));
            _cancelPending(*grid);
        } else {
            return TradeAnswer::fail(400, QStringLiteral("unknown action"));
        }
        return TradeAnswer::ok(grid->record);
    }
    // Works on a copy, so a change that fails validation leaves the session as it was.
    Json changed = grid->record;
    for (const char *key : gridKeys)
        if (body.contains(key))
            changed[key] = body.at(key);
    if (const auto error = gridBodyError(changed))
        return TradeAnswer::fail(400, *error);
    if (body.contains("grid_layers"))
        changed["grid_layers"] = keptLayers(body.at("grid_layers"));
    grid->record = changed;
    // New lines or a new validity may already be met at the current price or time, so they are
    // applied before further layers are ordered.
    _work(*grid, now);
    _placeWaiting(*grid);
    return TradeAnswer::ok(grid->record);
}

TradeAnswer HostedGrids::deleteGrid(qint64 userId, const QString &account, const QString &gridId)
{
    auto &list = _grids[{userId, account}];
    for (auto it = list.begin(); it != list.end(); ++it)
        if (JsonText::textOf(it->record.at("id")) == gridId) {
            // No order of a deleted grid is left working without anyone following it.
            _book.settle();
            // Reads fills and closings first, so that only layers still pending are cancelled
            // below.
            _follow(*it, false);
            _cancelPending(*it);
            // The erase invalidates the iterator, so the loop must be left at once.
            list.erase(it);
            return TradeAnswer::ok(nullptr, 200, QStringLiteral("grid deleted"));
        }
    return TradeAnswer::fail(404, QStringLiteral("grid not found"));
}

// Pages forward from a cursor, oldest first. With events 4, 6, 7 and 9, sinceId 5 and limit 2 it
// answers 6 and 7, and the caller goes on with 7. A limit of zero or less gives an empty page.
TradeAnswer HostedGrids::gridEvents(qint64 userId, const QString &account, const QString &gridId,
                                    int limit, qint64 sinceId)
{
    settle();
    Grid *grid = _grid({userId, account}, gridId);
    if (!grid)
        return TradeAnswer::fail(404, QStringLiteral("grid not found"));
    Json page = Json::array();
    for (const Json &event : grid->events)
        if (event.at("id").get<qint64>() > sinceId && int(page.size()) < limit)
            page.push_back(event);
    return TradeAnswer::ok(page);
}

// The engine's work

void HostedGrids::settle()
{
    // The book is settled once for all sessions, and one time value is used, so every session is
    // judged at the same moment.
    _book.settle();
    const qint64 now = TradeClock::now().toSecsSinceEpoch();
    for (auto &[key, list] : _grids)
        for (Grid &grid : list)
            _work(grid, now);
}

// A stopped session still books what its positions left open earn; a paused one counts its
// cycles but orders nothing; an active one orders a layer again once its position closed, unless
// the session stops now.
void HostedGrids::_work(Grid &grid, qint64 now)
{
    const QString status = TradeJson::status(grid.record);
    if (status == QLatin1String("stopped")) {
        _follow(grid, false);
        return;
    }
    const bool active = status == QLatin1String("active");
    const auto validUntil = TradeJson::integer(grid.record, "valid_until");
    const bool expired = validUntil && *validUntil > 0 && *validUntil <= now;
    // Both stop conditions are worked out before _follow, since it may order a closed layer again,
    // which must not happen in the pass that stops the session.
    const auto crossed = active ? _stopLineCrossed(grid.record) : std::nullopt;
    _follow(grid, active && !crossed && !expired);
    // A crossed line wins over an ended validity when both hold, because only this branch may
    // close the open positions.
    if (crossed) {
        _stop(grid, "circuit", *crossed);
        _event(grid, "circuit", QStringLiteral("stop line reached"), *crossed);
        _cancelPending(grid);
        if (closesOnStop(grid.record))
            _closeOpen(grid);
    } else if (expired) {
        _stop(grid, "expired");
        _event(grid, "expired", QStringLiteral("validity ended"));
        _cancelPending(grid);
    }
}

// The price that crossed a stop line: the bid at or under the buy line, else the ask at or over
// the sell line, each only where the mode trades that side.
std::optional<double> HostedGrids::_stopLineCrossed(const Json &record) const
{
    const auto quote = _market(JsonText::textOf(record.at("symbol")));
    // Without a quote the session cannot be stopped by price in this pass; its validity still
    // counts.
    if (!quote)
        return std::nullopt;
    const QString mode = TradeJson::text(record, "mode").value_or(QStringLiteral("both"));
    const auto buyLine = TradeJson::number(record, "stop_loss");
    const auto sellLine = TradeJson::number(record, "stop_loss_sell");
    // The bid is what a buy position would close at. With a buy line of 1.0950 and a bid of
    // 1.0949, the result is 1.0949, which becomes the session's "stop_price".
    if (mode != QLatin1String("sell") && buyLine && *buyLine > 0 && quote->bid <= *buyLine)
        return quote->bid;
    if (mode != QLatin1String("buy") && sellLine && *sellLine > 0 && quote->ask >= *sellLine)
        return quote->ask;
    return std::nullopt;
}

// Carries the book's order states into pending and filled layers that have an order id. An order
// the book does not know leaves its layer unchanged. With orderAgain a layer whose position closed
// is ordered anew in the same pass.
void HostedGrids::_follow(Grid &grid, bool orderAgain)
{
    for (Json &layer : grid.record["grid_layers"]) {
        const QString status = TradeJson::status(layer);
        const bool pending = status == QLatin1String("pending");
        const QString orderId = orderIdOf(layer);
        if ((!pending && status != QLatin1String("filled")) || orderId.isEmpty())
            continue;
        const auto order = _book.order(grid.owner.first, grid.owner.second, orderId);
        if (!order)
            continue;
        const QString state = TradeJson::status(*order);
        // An order can open and close between two passes. Treating "closed" as a fill as well logs
        // the fill before the closing, and the next block then counts the cycle.
        if (pending && (state == QLatin1String("open") || state == QLatin1String("closed"))) {
            layer["status"] = "filled";
            layer["filled_price"] = order->value("open_price", Json());
            _event(grid, "filled", layerName(layer) + QStringLiteral(" filled"),
                   layer["filled_price"]);
        }
        if (state == QLatin1String("closed")) {
            // Adds to what earlier cycles earned: 12.5 booked and a closing at -2 leave 10.5. The
            // new status keeps the same closing from being counted again in the next pass.
            layer["cycles"] = TradeJson::integer(layer, "cycles").value_or(0) + 1;
            layer["realized_profit"] = TradeJson::number(layer, "realized_profit").value_or(0) +
                                       TradeJson::number(*order, "profit").value_or(0);
            // Stored before _place, which overwrites "order_id" with the id of the next order.
            layer["profit_order_id"] = JsonText::toStd(orderId);
            layer["status"] = "closed";
            _event(grid, "closed",
                   layerName(layer) + QStringLiteral(" closed, cycle %1")
                                          .arg(TradeJson::integer(layer, "cycles").value_or(0)),
                   order->value("close_price", Json()));
            if (orderAgain)
                _place(grid, layer);
        } else if (pending && state == QLatin1String("cancelled")) {
            layer["status"] = "cancelled";
            _event(grid, "cancelled", layerName(layer) + QStringLiteral(" cancelled"),
                   layer.value("price", Json()));
        }
    }
}

// The layers the session's orders were taken from at the hand-over or a pause, and those said to
// be pending without an order the book knows.
void HostedGrids::_placeWaiting(Grid &grid)
{
    if (TradeJson::status(grid.record) != QLatin1String("active"))
        return;
    for (Json &layer : grid.record["grid_layers"]) {
        const QString status = TradeJson::status(layer);
        const QString orderId = orderIdOf(layer);
        // Covers layers handed over as pending with no id, or with an id this book has no order
        // for. A pending layer with a known order is skipped, as a second order would double it.
        const bool orphan =
            status == QLatin1String("pending") &&
            (orderId.isEmpty() || !_book.order(grid.owner.first, grid.owner.second, orderId));
        if (status == QLatin1String("cancelled") || orphan)
            _place(grid, layer);
    }
}

// One layer's limit order, with the terminal's take profit one step towards the profit and the
// session's stop line of the layer's side as its stop loss.
void HostedGrids::_place(Grid &grid, Json &layer)
{
    const Json &record = grid.record;
    const MarketQuote quote =
        _market(JsonText::textOf(record.at("symbol"))).value_or(MarketQuote());
    const bool buy =
        TradeJson::text(layer, "side").value_or(QStringLiteral("buy")) == QLatin1String("buy");
    const double price = TradeJson::number(layer, "price").value_or(0);
    const double step = TradeJson::number(record, "step").value_or(0);
    // A buy at 1.2000 with a step of 0.0050 takes profit at 1.2050, a sell at 1.1950. A sell whose
    // target would be zero or below gets no take profit.
    std::optional<double> takeProfit;
    if (buy)
        takeProfit = quote.rounded(price + step);
    else if (price - step > 0)
        takeProfit = quote.rounded(price - step);
    // Only a price above zero is a stop (not a missing one, zero or NaN).
    const double stopLoss =
        TradeJson::number(record, buy ? "stop_loss" : "stop_loss_sell").value_or(0);
    const bool stops = stopLoss > 0;
    Json body{{"user_id", grid.owner.first},
              {"account_type", grid.owner.second == QLatin1String("real") ? "real" : "simulated"},
              {"symbol", record.at("symbol")},
              {"side", buy ? "buy" : "sell"},
              {"order_type", "limit"},
              {"lots", record.at("lots")},
              {"price", price},
              {"leverage", 100}};
    // Unset levels are left out of the order body rather than sent as zero.
    if (takeProfit)
        body["take_profit"] = *takeProfit;
    if (stops)
        body["stop_loss"] = stopLoss;
    layer["take_profit"] = JsonText::optional(takeProfit);
    layer["stop_loss"] = stops ? Json(stopLoss) : Json();
    const TradeAnswer answer = _book.createOrder(grid.owner.second, body);
    if (!answer.body.value("success", false)) {
        const QString error =
            TradeJson::text(answer.body, "error").value_or(QStringLiteral("place_failed"));
        // Neither _follow nor _placeWaiting picks up the "error" status, so a refused layer is not
        // tried again on each pass. Clearing the id cuts its link to an earlier order.
        layer["status"] = "error";
        layer["error"] = JsonText::toStd(error);
        layer["order_id"] = nullptr;
        layer["order_number"] = nullptr;
        _event(grid, "place_failed", layerName(layer) + QStringLiteral(": ") + error, price);
        return;
    }
    const Json &order = answer.body.at("data");
    layer["order_id"] = JsonText::toStd(JsonText::textOf(order.at("id")));
    layer["order_number"] = order.value("order_number", Json());
    layer["error"] = nullptr;
    layer["status"] = "pending";
    _event(grid, "placed",
           layerName(layer) + QStringLiteral(": %1 limit placed as %2")
                                  .arg(buy ? QStringLiteral("buy") : QStringLiteral("sell"),
                                       JsonText::textOf(layer["order_number"])),
           price);
    // The book may open the order at once; the fill is then recorded here and not left to the next
    // _follow.
    if (TradeJson::status(order) == QLatin1String("open")) {
        layer["status"] = "filled";
        layer["filled_price"] = order.value("open_price", Json());
        _event(grid, "filled", layerName(layer) + QStringLiteral(" filled"), layer["filled_price"]);
    }
}

void HostedGrids::_cancelPending(Grid &grid)
{
    for (Json &layer : grid.record["grid_layers"]) {
        const QString orderId = orderIdOf(layer);
        if (TradeJson::status(layer) != QLatin1String("pending") || orderId.isEmpty())
            continue;
        const TradeAnswer answer = _book.cancelOrder(grid.owner.first, grid.owner.second, orderId);
        // When the book refuses, the layer stays pending, so a later _follow can still pick up
        // what became of the order.
        if (!answer.body.value("success", false))
            continue;
        layer["status"] = "cancelled";
        _event(grid, "cancelled", layerName(layer) + QStringLiteral(" cancelled"),
               layer.value("price", Json()));
    }
}

// Closing a position counts no cycle; what it earned is booked.
void HostedGrids::_closeOpen(Grid &grid)
{
    for (Json &layer : grid.record["grid_layers"]) {
        const QString orderId = orderIdOf(layer);
        if (TradeJson::status(layer) != QLatin1String("filled") || orderId.isEmpty())
            continue;
        const TradeAnswer answer =
            _book.closeOrder(grid.owner.first, grid.owner.second, orderId, Json::object());
        // A position that could not be closed stays "filled", and _work goes on following it
        // although the session has stopped.
        if (!answer.body.value("success", false))
            continue;
        const Json &closed = answer.body.at("data");
        // With this status _follow passes over the layer, so the profit added below is not booked
        // a second time.
        layer["status"] = "closed";
        layer["realized_profit"] = TradeJson::number(layer, "realized_profit").value_or(0) +
                                   TradeJson::number(closed, "profit").value_or(0);
        layer["profit_order_id"] = JsonText::toStd(orderId);
        _event(grid, "closed", layerName(layer) + QStringLiteral(" closed at the stop line"),
               closed.value("close_price", Json()));
    }
}
