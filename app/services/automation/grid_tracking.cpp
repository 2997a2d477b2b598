// Order tracking, the stop-loss circuit breaker, expiry and the user's actions.
#include "services/automation/grid_engine.h"

#include <QDebug>
#include <QPointer>

#include <cmath>

namespace {

// Five decimals whatever the symbol, so 1.08 becomes "1.08000".
QString fixed5(double value)
{
    return QString::number(value, 'f', 5);
}

// A number of the order map, or a text that reads as one.
std::optional<double> decimalOf(const Json &order, const char *key)
{
    const auto it = order.find(key);
    if (it == order.end())
        return std::nullopt;
    if (it->is_number())
        return it->get<double>();
    if (it->is_string()) {
        bool ok = false;
        const double value = JsonText::fromStd(it->get<std::string>()).trimmed().toDouble(&ok);
        if (ok)
            return value;
    }
    return std::nullopt;
}

// Ids are compared as text, and an order without an id counts as having an empty one. The result
// points into `orders`, so it lasts only as long as that list; null means no order matched. An
// element that is not a map, met before the match, throws and so ends the caller's pass.
const Json *orderWithId(const Json &orders, const QString &orderId)
{
    for (const Json &order : orders) {
        if (!order.is_object())
            throw std::runtime_error("an order is not a map");
        const auto id = order.find("id");
        if ((id == order.end() ? QString() : JsonText::textOf(*id)) == orderId)
            return &order;
    }
    return nullptr;
}

// Without a refusal the entry is left out, not sent as 0, because journalLine adds its refused
// part whenever the entry exists.
QMap<QString, QString> refusedData(qint64 refused)
{
    if (refused <= 0)
        return {};
    return {{QStringLiteral("refused"), QString::number(refused)}};
}

} // namespace

// ---- Prices ----

std::optional<double> GridEngine::lastBid(const QString &symbol) const
{
    const auto it = _lastBids.find(symbol.toUpper());
    return it == _lastBids.end() ? std::nullopt : std::optional<double>(*it);
}

std::optional<double> GridEngine::lastAsk(const QString &symbol) const
{
    const auto it = _lastAsks.find(symbol.toUpper());
    return it == _lastAsks.end() ? std::nullopt : std::optional<double>(*it);
}

void GridEngine::onQuotes(const PriceMap &bids, const PriceMap &asks)
{
    // A batch is merged into what is held, so a symbol missing from it keeps its last price. Keys
    // are upper-cased here and in the look-ups, which makes the spelling of a session's symbol
    // irrelevant. This happens before the account check, so prices are remembered without an
    // account too.
    for (auto it = bids.begin(); it != bids.end(); ++it)
        _lastBids.insert(it.key().toUpper(), it.value());
    for (auto it = asks.begin(); it != asks.end(); ++it)
        _lastAsks.insert(it.key().toUpper(), it.value());
    if (!hasAccount())
        return;
    for (const SessionPtr &session : _visible()) {
        if (session->status != GridSessionStatus::running || session->hosted)
            continue;
        const auto bid = lastBid(session->symbol);
        const auto ask = lastAsk(session->symbol);
        // Buy layers are measured by the bid and sell layers by the ask. With a stopLoss of 1.0800
        // a bid of 1.0800 or 1.0795 fires, one of 1.0801 does not. In mode both either line can
        // fire, the lower one being tested first. The call is not awaited: the task runs up to its
        // first wait at once and goes on by itself.
        if (session->mode != GridMode::sell && bid && session->stopLoss &&
            *bid <= *session->stopLoss)
            stopLossFire(session, *bid, *session->stopLoss);
        else if (session->mode != GridMode::buy && ask && session->stopLossSell &&
                 *ask >= *session->stopLossSell)
            stopLossFire(session, *ask, *session->stopLossSell);
    }
}

// ---- Polling ----

void GridEngine::ensurePolling()
{
    _pollTimer.start();
}

void GridEngine::onLogout()
{
    _pollTimer.stop();
    stopEventWatching();
    // onQuotes tests the lines against whatever these maps hold, so prices left from this login
    // would otherwise count after the next one.
    _lastBids.clear();
    _lastAsks.clear();
    save();
}

// One polling pass: fetch the orders, settle doubtful placements, place planned layers, expire
// sessions, then bring the layers to the state of their orders. An exception ends the pass and is
// only logged; the sessions are looked at again on a later one.
QCoro::Task<> GridEngine::_pollOnce()
{
    // _busy keeps passes from overlapping: a tick that comes while an earlier pass still waits
    // returns at once. It is released at the end, also after an exception.
    if (_busy || !hasAccount() || !fetchOrders)
        co_return;
    _busy = true;
    const Work work = _work();
    // The copy keeps the callable alive during the wait, even if the hook is replaced meanwhile.
    const auto fetch = fetchOrders;
    QPointer<GridEngine> self(this);
    try {
        // Taken before the request goes out, since a list can be relied on only for what happened
        // before it was asked for.
        const quint64 began = _step();
        const Json orders = co_await fetch();
        // The engine can be destroyed during a wait, so `self` is tested after each one before a
        // member is touched.
        if (!self)
            co_return;
        if (!orders.is_array())
            throw std::runtime_error("the orders are not a list");
        if (_owns(work)) {
            // Orders whose answer never came are found first, so that none is ordered twice.
            co_await _settlePlacements(orders, began, work);
            if (!self)
                co_return;
            co_await _placePlanned(work);
            if (!self)
                co_return;
            const qint64 now = _nowSecs();
            for (const SessionPtr &session : _visible()) {
                if (session->hosted)
                    continue;
                co_await _expireIfDue(session, now, work);
                if (!self)
                    co_return;
            }
            // Sorted after the expiry loop, so a session that expired a moment ago is already
            // among the stopped ones. Only the local group is applied with replace true; layers of
            // stopped and hosted sessions are followed without being ordered again.
            QList<SessionPtr> stopped, hostedLive, local;
            for (const SessionPtr &session : _visible()) {
                if (session->status == GridSessionStatus::stopped)
                    stopped.append(session);
                else if (session->hosted)
                    hostedLive.append(session);
                else
                    local.append(session);
            }
            if (!stopped.isEmpty())
                co_await _applyStates(stopped, orders, began, false, work);
            if (self && !hostedLive.isEmpty())
                co_await _applyStates(hostedLive, orders, began, false, work);
            if (self)
                co_await _applyStates(local, orders, began, true, work);
        }
    } catch (const std::exception &error) {
        qDebug().noquote() << "[GridEngine] poll failed: " + QString::fromUtf8(error.what());
    }
    if (self)
        _busy = false;
}

// Finds each layer's order by id and moves the layer along: open or filled turns pending into
// open, closed ends a cycle, cancelled ends a pending layer. An order absent from the list changes
// nothing. The arguments are copies, so the sessions and the list that `order` points into survive
// the waits. `replace` permits a new order for a closed layer.
QCoro::Task<> GridEngine::_applyStates(QList<SessionPtr> sessions, Json orders, quint64 readBegan,
                                       bool replace, Work work)
{
    QPointer<GridEngine> self(this);
    for (const SessionPtr &session : sessions) {
        bool changed = false;
        for (qsizetype i = 0; i < session->gridLayers.size(); ++i) {
            if (!_owns(work))
                co_return;
            // A copy, because it is the state the layer is compared with at the end to decide
            // about saving, and because a wait below may change the layers.
            const GridLayer before = session->gridLayers.at(i);
            if (!before.orderId)
                continue;
            const Json *order = orderWithId(orders, *before.orderId);
            if (_ending.contains(*before.orderId)) {
                // A cancel or close that did not answer whole: a list read after it tells what
                // it did.
                _settleDoubt(session->gridLayers[i], order, readBegan);
                changed = changed || !(session->gridLayers.at(i) == before);
                continue;
            }
            if (!order)
                continue;
            const QString status = GridJson::text(*order, "status").value_or(QString());
            const bool finished =
                status == QLatin1String("closed") || status == QLatin1String("cancelled");
            GridLayer &layer = session->gridLayers[i];
            // Booked apart from the status change, so a profit missing from the first list that
            // shows the order closed is still added from a later one, as long as the layer keeps
            // that order id. With 10.0 booked and a profit of 2.5 the sum becomes 12.5, and the
            // next poll skips the order because profitOrderId now names it.
            if (const auto profit = decimalOf(*order, "profit");
                finished && profit && layer.profitOrderId != before.orderId) {
                layer.realizedProfit += *profit; // each order's profit is booked once
                layer.profitOrderId = before.orderId;
            }
            const GridLayerStatus was = before.status;
            bool placeAgain = false;
            std::optional<double> stoppedAt;
            if ((status == QLatin1String("open") || status == QLatin1String("filled")) &&
                was == GridLayerStatus::pending) {
                // The real fill price is preferred to the price asked for; with neither in the
                // order, filledPrice is left empty.
                auto entry = GridJson::number(*order, "open_price");
                if (!entry)
                    entry = GridJson::number(*order, "price");
                layer.status = GridLayerStatus::open;
                layer.filledPrice = entry;
            } else if (status == QLatin1String("closed") &&
                       (was == GridLayerStatus::open || was == GridLayerStatus::pending)) {
                // A pending layer gets here too, because an order can fill and close between two
                // polls without ever being seen open.
                ++layer.cycles;
                layer.status = GridLayerStatus::closed;
                stoppedAt = _stoppedOutAt(session, layer, *order);
                // A layer closed by its stop loss is not ordered again; it trips the breaker below
                // instead. The status is read afresh, so once the breaker has stopped the session,
                // its remaining layers are not re-placed in this loop either.
                placeAgain = replace && session->status == GridSessionStatus::running && !stoppedAt;
            } else if (status == QLatin1String("cancelled") && was == GridLayerStatus::pending) {
                layer.status = GridLayerStatus::cancelled;
            }
            if (placeAgain) {
                co_await _placeLayer(session, i, work);
                if (!self)
                    co_return;
            } else if (stoppedAt) {
                // The market reached the stop line while no quote came in: the circuit breaker.
                co_await stopLossFire(session, *stoppedAt, *layer.stopLoss);
                if (!self)
                    co_return;
            }
            // A layer re-placed in the same tick ends as it began, but its cycle and new order
            // are kept at once.
            if (i < session->gridLayers.size() && !(session->gridLayers.at(i) == before))
                changed = true;
        }
        if (changed)
            save();
    }
}

// The close price of a layer's order that its stop loss closed (at the line or past it on the
// losing side, as a slipped fill is) while the session runs in the terminal; none otherwise.
std::optional<double> GridEngine::_stoppedOutAt(const SessionPtr &session, const GridLayer &layer,
                                                const Json &order) const
{
    const auto closed = decimalOf(order, "close_price");
    if (!closed || !layer.stopLoss || session->status != GridSessionStatus::running ||
        session->hosted)
        return std::nullopt;
    // Absorbs rounding in the parsed price and grows with the line: at 2000 it is 0.000002, so a
    // buy closed at 2000.000001 still counts as stopped out, while below 1.0 it stays at 1e-9.
    const double tolerance = 1e-9 * std::max(1.0, std::fabs(*layer.stopLoss));
    const bool reached = layer.isBuy() ? *closed <= *layer.stopLoss + tolerance
                                       : *closed >= *layer.stopLoss - tolerance;
    return reached ? closed : std::nullopt;
}

// One fetch of the orders and their states for one session, re-placing nothing; a failure is
// passed over.
QCoro::Task<> GridEngine::_refreshStates(SessionPtr session, Work work)
{
    // _busy is not tested here, because stopLossFire can also arrive from inside a polling pass,
    // which holds it.
    if (!fetchOrders)
        co_return;
    const auto fetch = fetchOrders;
    QPointer<GridEngine> self(this);
    try {
        const quint64 began = _step();
        const Json orders = co_await fetch();
        if (!self || !orders.is_array())
            co_return;
        co_await _settlePlacements(orders, began, work);
        if (!self)
            co_return;
        const QList<SessionPtr> one{session};
        co_await _applyStates(one, orders, began, false, work);
    } catch (const std::exception &error) {
        qDebug().noquote() << "[GridEngine] states not refreshed: " +
                                  QString::fromUtf8(error.what());
    }
}

// ---- Circuit breaker and expiry ----

QCoro::Task<> GridEngine::stopLossFire(SessionPtr session, double price, double line)
{
    if (session->status != GridSessionStatus::running)
        co_return;
    // Set before the first wait, so the next quote batch cannot fire it again.
    session->status = GridSessionStatus::stopped;
    session->stoppedEpoch = _nowSecs();
    session->stopReason = QStringLiteral("circuit");
    session->stopPrice = price;
    const Work work = _work();
    QPointer<GridEngine> self(this);
    // Resting orders are cancelled before positions are closed, so that they are not left to fill
    // while the closes go out. Without closeOnStop the positions stay open and later polls follow
    // them in the stopped group. The refresh comes last to pick up what the cancels and closes led
    // to.
    co_await _cancelAll(session, work);
    if (!self)
        co_return;
    if (session->closeOnStop) {
        co_await _closeOpenPositions(session, work);
        if (!self)
            co_return;
    }
    co_await _refreshStates(session, work);
    if (!self)
        co_return;
    save();
    // The line reported is the one that was crossed, also in mode both.
    _publish(QStringLiteral("grid_stop_fired"), session->symbol,
             {{QStringLiteral("price"), fixed5(price)}, {QStringLiteral("line"), fixed5(line)}});
}

QCoro::Task<> GridEngine::_expireIfDue(SessionPtr session, qint64 now, Work work)
{
    // The end is inclusive and in epoch seconds: with validUntil 1000 the session expires at 1000
    // but not at 999. A paused session expires as well.
    if (session->validUntil && now >= *session->validUntil &&
        session->status != GridSessionStatus::stopped)
        co_await expireSession(session, work);
}

// Cancels orders but closes no position, whatever closeOnStop says; open layers are followed by
// later polls. The status is set before the first wait, so a second call meanwhile returns at
// once.
QCoro::Task<> GridEngine::expireSession(SessionPtr session, Work work)
{
    if (session->status == GridSessionStatus::stopped)
        co_return;
    session->status = GridSessionStatus::stopped;
    session->stoppedEpoch = _nowSecs();
    session->stopReason = QStringLiteral("expired");
    QPointer<GridEngine> self(this);
    co_await _cancelAll(session, work);
    if (!self)
        co_return;
    save();
    _publish(QStringLiteral("grid_valid_expired"), session->symbol,
             {{QStringLiteral("until"), QString::number(session->validUntil.value_or(0))}});
}

// ---- User actions ----

void GridEngine::setStatus(const QString &id, GridSessionStatus status)
{
    const SessionPtr session = _owned(id);
    if (!session)
        return;
    // A hosted session may be given any status here, stopped included; the change is pushed to the
    // cloud and none of its orders is touched from the terminal.
    if (session->hosted) {
        session->status = status;
        pushCloudStatus(id);
    } else if (session->status == GridSessionStatus::stopped ||
               status == GridSessionStatus::stopped) {
        return; // a local session never leaves stopped, and stops only through its actions
    } else if (status == GridSessionStatus::paused) {
        // Changed before the cancelling begins, so a layer that closes meanwhile is not placed
        // again by a poll.
        session->status = status;
        _cancelThenSave(session, _work());
    } else {
        session->status = status;
        _rearmCancelled(session, _work());
    }
    save();
}

// A local session keeps its status here and only its orders are cancelled, whereas a hosted one is
// paused and the pause pushed. For a hosted session `refused` stays 0, so its event never carries
// a refusal.
QCoro::Task<> GridEngine::cancelAll(QString id)
{
    const SessionPtr session = _owned(id);
    if (!session)
        co_return;
    QPointer<GridEngine> self(this);
    qint64 refused = 0;
    if (session->hosted) {
        session->status = GridSessionStatus::paused;
        co_await pushCloudStatus(id);
    } else {
        refused = co_await _cancelAll(session, _work());
    }
    if (!self)
        co_return;
    save();
    _publish(QStringLiteral("grid_cancelled_all"), session->symbol, refusedData(refused));
}

QCoro::Task<> GridEngine::stopAndCloseAll(QString id)
{
    const SessionPtr session = _owned(id);
    if (!session)
        co_return;
    // Set before the first wait, so that neither quotes nor polls order or fire for this session
    // meanwhile. A session already stopped is accepted, which lets positions left by an expiry be
    // closed later; its reason then becomes manual.
    session->status = GridSessionStatus::stopped;
    session->stoppedEpoch = _nowSecs();
    session->stopReason = QStringLiteral("manual");
    QPointer<GridEngine> self(this);
    qint64 refused = 0;
    if (session->hosted) {
        co_await _stopAndCloseHosted(session);
        co_return; // it saved and told what became of the positions
    } else {
        const Work work = _work();
        // A layer that filled since the last poll is still held as pending; reading the states
        // first lets it be closed as a position and not merely cancelled as an order.
        co_await _refreshStates(session, work);
        if (!self)
            co_return;
        refused = co_await _cancelAll(session, work);
        if (!self)
            co_return;
        refused += co_await _closeOpenPositions(session, work);
    }
    if (!self)
        co_return;
    save();
    _publish(QStringLiteral("grid_closed_all"), session->symbol, refusedData(refused));
}

QCoro::Task<qint64> GridEngine::retryFailed(QString id)
{
    const SessionPtr session = _owned(id);
    // Only a session the terminal trades and that runs may order again.
    if (!session || session->hosted || session->status != GridSessionStatus::running)
        co_return 0;
    // The positions are noted before any wait, so that the result counts only layers that had
    // failed. If layers 1, 4 and 6 failed and 1 and 6 are pending afterwards, the answer is 2.
    QList<qsizetype> failed;
    for (qsizetype i = 0; i < session->gridLayers.size(); ++i)
        if (session->gridLayers.at(i).status == GridLayerStatus::error)
            failed.append(i);
    if (failed.isEmpty())
        co_return 0;
    const Work work = _work();
    QPointer<GridEngine> self(this);
    // A layer whose answer never came may have its order on the account already.
    co_await _lookUpPlacements(work);
    if (!self)
        co_return 0;
    co_await _placeEach(session, GridLayerStatus::error, work);
    if (!self)
        co_return 0;
    const qint64 placed = std::count_if(failed.begin(), failed.end(), [&](qsizetype i) {
        // The layer list may have become shorter during the waits, so the index is tested again.
        return i < session->gridLayers.size() &&
               session->gridLayers.at(i).status == GridLayerStatus::pending;
    });
    if (placed > 0)
        save();
    co_return placed;
}

// Gives back the orders that still stand, in which case the session is kept. An empty list means
// that it was dropped, but also that the id was unknown or the engine went away.
QCoro::Task<QStringList> GridEngine::remove(QString id)
{
    const SessionPtr session = _owned(id);
    if (!session)
        co_return QStringList();
    QPointer<GridEngine> self(this);
    if (session->hosted && session->cloudId && cloudContext) {
        if (const auto context = cloudContext()) {
            co_await _releaseServiceCopy(session, *context, _work());
            if (!self)
                co_return QStringList();
        }
    } else if (!session->hosted) {
        // Dropped with a live order, the session would leave it trading on, followed by nothing.
        // (An order still on its way is cancelled when its answer finds the session gone.)
        const Work work = _work();
        // Placements and endings in doubt are cleared up before the cancelling, so that it and the
        // check for standing orders work on what is known of the account by then.
        co_await _lookUpPlacements(work);
        if (!self)
            co_return QStringList();
        co_await _lookUpEnded(session, work);
        if (!self)
            co_return QStringList();
        co_await _cancelAll(session, work);
        if (!self)
            co_return QStringList();
        if (const QStringList keeping = _ordersStanding(*session, false); !keeping.isEmpty()) {
            save();
            co_return keeping;
        }
    }
    // Searched by id again, since the list of sessions may have changed during the waits.
    _sessions.removeIf([&](const SessionPtr &held) { return held->id == id; });
    save();
    co_return QStringList();
}
