// State, store and visibility, validation, start and order placement of the grid engine.
#include "services/automation/grid_engine.h"

#include "services/account/timezone_utils.h"
#include "services/trade/zoln_symbols.h"

#include <QDateTime>
#include <QDebug>
#include <QPointer>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace {

constexpr int pollMs = 5000;

// Differences of prices typed in decimals are not exact in binary: 1.2 - 1.1 is a hair below
// 0.1, which must not make a step of 0.1 wider than that band.
bool above(double value, double limit)
{
    return value > limit + 1e-9 * std::max(1.0, std::fabs(limit));
}

// A cancel or close counts only when the hook confirmed it; one that raised may have gone out.
QCoro::Task<ServiceOutcome> outcomeOf(std::function<QCoro::Task<ServiceOutcome>(QString)> act,
                                      QString orderId)
{
    try {
        co_return co_await act(orderId);
    } catch (const std::exception &error) {
        qDebug().noquote() << "[GridEngine] order " + orderId +
                                  " in doubt: " + QString::fromUtf8(error.what());
        co_return ServiceOutcome::unknown;
    }
}

} // namespace

GridEngine &GridEngine::instance()
{
    static GridEngine *engine = new GridEngine(); // lives for the whole process
    return *engine;
}

GridEngine::GridEngine(GridStore store, QObject *parent)
    : QObject(parent), clock([] { return QDateTime::currentMSecsSinceEpoch(); }),
      _store(std::move(store)), _journal(GridPlacementJournal::pathBeside(_store.path()))
{
    qRegisterMetaType<GridEvent>();
    _pollTimer.setInterval(pollMs);
    _eventTimer.setInterval(pollMs);
    connect(&_pollTimer, &QTimer::timeout, this, [this] { _pollOnce(); });
    connect(&_eventTimer, &QTimer::timeout, this, [this] { pollEventsOnce(); });
}

// ---- Account, sessions and store ----

void GridEngine::setAccountNumber(std::optional<QString> account)
{
    if (account != _accountNumber)
        ++_epoch;
    _accountNumber = std::move(account);
}

bool GridEngine::_owns(const Work &work) const
{
    return work.epoch == _epoch && hasAccount() && *_accountNumber == work.owner;
}

bool GridEngine::_mayPlace(const SessionPtr &session, const Work &work) const
{
    return _owns(work) && session->ownerAccount == work.owner &&
           session->status == GridSessionStatus::running && !session->hosted && _holds(session);
}

QList<GridEngine::SessionPtr> GridEngine::_visible()
{
    if (!hasAccount())
        return {};
    bool adopted = false;
    for (const SessionPtr &session : std::as_const(_sessions))
        if (!session->ownerAccount) {
            session->ownerAccount = _accountNumber;
            adopted = true;
        }
    if (adopted)
        save();
    QList<SessionPtr> visible;
    for (const SessionPtr &session : std::as_const(_sessions))
        if (session->ownerAccount == _accountNumber)
            visible.append(session);
    return visible;
}

QList<GridSession> GridEngine::sessions()
{
    QList<GridSession> copies;
    for (const SessionPtr &session : _visible())
        copies.append(*session);
    return copies;
}

std::optional<GridSession> GridEngine::byId(const QString &id) const
{
    for (const SessionPtr &session : _sessions)
        if (session->id == id)
            return *session;
    return std::nullopt;
}

GridEngine::SessionPtr GridEngine::_owned(const QString &id)
{
    for (const SessionPtr &session : _visible())
        if (session->id == id)
            return session;
    return nullptr;
}

void GridEngine::load()
{
    GridStore::Loaded loaded = _store.load();
    if (loaded.sessions) {
        _sessions.clear();
        for (GridSession &session : *loaded.sessions)
            _sessions.append(std::make_shared<GridSession>(std::move(session)));
    }
    // Those still on their way in this run stay so; the others wait to be looked up, and the
    // planned ones of an earlier run to be ordered.
    for (const GridPlacement &mark : _journal.load()) {
        QList<GridPlacement> &marks = mark.planned ? _planned : _placing;
        if (std::none_of(marks.begin(), marks.end(), [&](const GridPlacement &held) {
                return held.isOf(mark.sessionId, mark.index);
            }))
            marks.append(mark);
    }
}

void GridEngine::save()
{
    QList<GridSession> all;
    for (const SessionPtr &session : std::as_const(_sessions))
        all.append(*session);
    _store.save(all);
    emit sessionsChanged();
}

qint64 GridEngine::_nowSecs() const
{
    return clock() / 1000;
}

void GridEngine::_publish(const QString &type, const QString &symbol,
                          const QMap<QString, QString> &data)
{
    emit events(GridEvent{type, symbol, data});
}

// ---- Validation ----

std::optional<QString> GridEngine::validate(const GridSession &s)
{
    if (s.symbol.isEmpty() || !ZolnSymbols::find(s.symbol))
        return QStringLiteral("grid_err_symbol");
    if (s.lower <= 0 || s.upper <= s.lower)
        return QStringLiteral("grid_err_range");
    if (s.layers < 2 || s.layers > 50)
        return QStringLiteral("grid_err_layers");
    const double band = s.upper - s.lower;
    if (s.step <= 0 || above(s.step, band))
        return QStringLiteral("grid_err_step");
    if (above(double(s.layers - 1) * s.step, band))
        return QStringLiteral("grid_err_span");
    if (s.lots <= 0)
        return QStringLiteral("grid_err_lots");
    if (s.mode != GridMode::sell) {
        if (!s.stopLoss)
            return QStringLiteral("grid_err_stop");
        if (*s.stopLoss >= s.lower)
            return QStringLiteral("grid_err_stop_below");
    }
    if (s.mode != GridMode::buy) {
        if (!s.stopLossSell)
            return QStringLiteral("grid_err_stop_sell");
        if (*s.stopLossSell <= s.upper)
            return QStringLiteral("grid_err_stop_above");
    }
    return std::nullopt;
}

std::optional<QString> GridEngine::validateAgainstMarket(const GridSession &s) const
{
    if (auto key = validate(s))
        return key;
    const auto bid = lastBid(s.symbol);
    const auto ask = lastAsk(s.symbol);
    if (s.mode != GridMode::sell && bid) {
        if (s.stopLoss && *bid <= *s.stopLoss)
            return QStringLiteral("grid_err_stop_above_market");
        if (*bid < s.lower)
            return QStringLiteral("grid_err_range_above_market");
    }
    if (s.mode != GridMode::buy && ask) {
        if (s.stopLossSell && *ask >= *s.stopLossSell)
            return QStringLiteral("grid_err_stop_below_market");
        if (*ask > s.upper)
            return QStringLiteral("grid_err_range_below_market");
    }
    return std::nullopt;
}

qint64 GridEngine::weekEndEpoch()
{
    return weekEndEpochAt(QDateTime::currentSecsSinceEpoch(), TimezoneUtils::offsetHours());
}

qint64 GridEngine::weekEndEpochAt(qint64 nowSecs, int offsetHours)
{
    const qint64 shift = qint64(offsetHours) * 3600;
    const QDate shown = QDateTime::fromSecsSinceEpoch(nowSecs + shift, QTimeZone::utc()).date();
    int days = (8 - shown.dayOfWeek()) % 7;
    if (days == 0)
        days = 7;
    const QDateTime midnight(shown.addDays(days), QTime(0, 0), QTimeZone::utc());
    return midnight.toSecsSinceEpoch() - shift;
}

double GridEngine::_roundToDigits(const QString &symbol, double price)
{
    if (const auto row = ZolnSymbols::find(symbol)) {
        const double factor = std::pow(10.0, double(row->digits));
        return std::round(price * factor) / factor; // half away from zero
    }
    const int decimals = price >= 100 ? 2 : price >= 1 ? 3 : 5;
    return QString::number(price, 'f', decimals).toDouble();
}

// ---- Start and first placement ----

QCoro::Task<GridSession> GridEngine::start(GridSession session)
{
    if (!hasAccount())
        throw GridStartError(QStringLiteral("login_required"));
    if (const auto key = validateAgainstMarket(session))
        throw GridStartError(*key);
    if (session.id.isEmpty())
        session.id = QStringLiteral("g") + QString::number(clock());
    if (!session.ownerAccount)
        session.ownerAccount = _accountNumber;
    if (!session.validUntil)
        session.validUntil = weekEndEpochAt(_nowSecs(), TimezoneUtils::offsetHours());
    if (contractSizeOf)
        if (const auto size = contractSizeOf(session.symbol); size && *size > 0)
            session.contractSize = *size;
    session.status = GridSessionStatus::running;
    session.stoppedEpoch.reset();
    session.gridLayers.clear();
    for (qint64 i = 0; i < session.layers; ++i) {
        GridLayer layer;
        layer.index = i;
        layer.price = _roundToDigits(session.symbol, session.lower + double(i) * session.step);
        session.gridLayers.append(layer);
    }
    _sessions.removeIf([&](const SessionPtr &held) { return held->id == session.id; });
    const auto started = std::make_shared<GridSession>(std::move(session));
    _sessions.append(started);
    // Stored by the first placement, once its plan is on disk.
    co_await _placeInitial(started, _work());
    // A copy: the task library moves from any non-const value handed to co_return.
    const GridSession result = *started;
    co_return result;
}

QCoro::Task<> GridEngine::_placeInitial(SessionPtr session, Work work)
{
    const QString symbol = session->symbol.toUpper();
    const auto bid = lastBid(symbol);
    const auto ask = lastAsk(symbol);
    const double mid = (session->lower + session->upper) / 2;
    const double reference = bid ? *bid : ask ? *ask : mid;
    QList<qsizetype> passive;
    for (qsizetype i = 0; i < session->gridLayers.size(); ++i) {
        GridLayer &layer = session->gridLayers[i];
        const bool sell = session->mode == GridMode::sell ||
                          (session->mode == GridMode::both && layer.price > mid);
        layer.side = sell ? QStringLiteral("sell") : QStringLiteral("buy");
        layer.status = GridLayerStatus::idle;
        // Only the passive side of the market: buys below the bid, sells above the ask.
        if (layer.isBuy() ? layer.price < bid.value_or(mid) : layer.price > ask.value_or(mid))
            passive.append(i);
    }
    // The plan on disk before the session: a run that ends among these orders leaves the rest
    // to the next start.
    if (placeOrder) {
        for (const qsizetype i : std::as_const(passive)) {
            const GridLayer &layer = session->gridLayers.at(i);
            _planned.append(GridPlacement{session->id, work.owner, i, session->symbol, layer.side,
                                          session->lots, layer.price, std::nullopt, true, true});
        }
        _writePlacements();
    }
    save();

    QPointer<GridEngine> self(this);
    for (const qsizetype i : std::as_const(passive)) {
        const bool goOn = co_await _placeLayer(session, i, work);
        if (!self)
            co_return;
        // After a change of login the rest are refused as signed out, to be retried later.
        if (!goOn && _owns(work))
            break;
    }
    _dropPlanned(session->id);
    _writePlacements();
    save();
    _publish(QStringLiteral("grid_started"), session->symbol,
             {{QStringLiteral("count"), QString::number(session->pendingOrderCount())},
              {QStringLiteral("ref"), QString::fromUtf8(JsonText::dump(Json(reference)))}});
}

QCoro::Task<bool> GridEngine::_placeLayer(SessionPtr session, qsizetype index, Work work)
{
    if (!placeOrder)
        co_return true;
    if (index >= session->gridLayers.size())
        co_return false;
    if (!_mayPlace(session, work)) {
        _refuseSignedOut(session, index, work);
        co_return false;
    }
    if (_markAt(session->id, index) >= 0)
        co_return true; // that layer's order is on its way or still to be looked up: never twice
    GridLayer &layer = session->gridLayers[index];
    if (layer.isBuy())
        layer.takeProfit = _roundToDigits(session->symbol, layer.price + session->step);
    else if (layer.price - session->step > 0)
        layer.takeProfit = _roundToDigits(session->symbol, layer.price - session->step);
    else
        layer.takeProfit.reset();
    layer.stopLoss = layer.isBuy() ? session->stopLoss : session->stopLossSell;

    const auto hook = placeOrder;
    const GridSession sessionCopy = *session;
    const GridLayer layerCopy = layer;
    QPointer<GridEngine> self(this);
    // The mark first (in place of a planned one): killed between the two writes, the layer is
    // looked up and fails.
    _dropPlanned(session->id, index);
    GridPlacement mark{session->id,     work.owner,    index,
                       session->symbol, layer.side,    session->lots,
                       layer.price,     layer.orderId, true};
    for (const Json &order : _listed.value(work.owner))
        if (mark.matches(order))
            mark.listedBefore.insert(GridJson::text(order, "id").value_or(QString()));
    _placing.append(mark);
    _writePlacements();
    save();
    GridPlacementAnswer answer;
    try {
        answer = co_await hook(sessionCopy, layerCopy);
    } catch (const std::exception &error) {
        answer.outcome = ServiceOutcome::unknown; // it may have gone out before the failure
        answer.error = QString::fromUtf8(error.what());
    }
    if (!self)
        co_return false;
    _record(session, index, answer);
    // The answer first: killed between the two writes, the lookup finds the recorded order.
    save();
    _writePlacements();

    if (answer.outcome != ServiceOutcome::done || !answer.orderId)
        co_return _mayPlace(session, work);
    if (_mayPlace(session, work))
        co_return true;
    co_await _takeBackStray(session, index, *answer.orderId, work);
    co_return false;
}

// A layer the account's session would have ordered when its login went away.
void GridEngine::_refuseSignedOut(const SessionPtr &session, qsizetype index, const Work &work)
{
    if (_owns(work) || session->ownerAccount != work.owner ||
        session->status != GridSessionStatus::running || session->hosted || !_holds(session) ||
        _markAt(session->id, index) >= 0)
        return;
    GridLayer &layer = session->gridLayers[index];
    layer.status = GridLayerStatus::error;
    layer.error = QStringLiteral("not_logged_in");
    _dropPlanned(session->id, index); // a failed layer, which "retry failed" orders
}

void GridEngine::_record(const SessionPtr &session, qsizetype index,
                         const GridPlacementAnswer &answer)
{
    // Taken without an id, the order is the service's all the same: it is looked up too.
    const bool lost = answer.outcome == ServiceOutcome::unknown ||
                      (answer.outcome == ServiceOutcome::done && !answer.orderId);
    const qsizetype mark = _markAt(session->id, index);
    if (lost && mark >= 0) {
        _placing[mark].awaitingAnswer = false; // its outcome is looked up before a retry
        _placing[mark].lostAt = _step();
    } else if (mark >= 0) {
        _placing.removeAt(mark);
    }
    if (!_holds(session) || index >= session->gridLayers.size())
        return;
    GridLayer &layer = session->gridLayers[index];
    if (lost || answer.outcome != ServiceOutcome::done) {
        layer.status = GridLayerStatus::error;
        layer.error = answer.error.isEmpty() ? QStringLiteral("place_failed") : answer.error;
        return;
    }
    layer.orderId = answer.orderId;
    layer.orderNumber = answer.orderNumber;
    layer.status = GridLayerStatus::pending;
    layer.error.reset();
}

// An order that went out while its session stopped, paused, was hosted or removed is cancelled
// rather than left to trade unseen; the layer then counts as cancelled, so a resume orders it
// again. After a change of login it cannot be reached: it stays recorded on its layer.
QCoro::Task<bool> GridEngine::_takeBackStray(SessionPtr session, qsizetype index, QString orderId,
                                             Work work)
{
    if (!_owns(work) || !cancelOrder) {
        qDebug().noquote() << "[GridEngine] order " + orderId + " left on its layer";
        co_return false;
    }
    QPointer<GridEngine> self(this);
    const bool cancelled = co_await outcomeOf(cancelOrder, orderId) == ServiceOutcome::done;
    if (!self)
        co_return false;
    if (!cancelled) {
        qDebug().noquote() << "[GridEngine] stray order " + orderId + " could not be cancelled";
        co_return false;
    }
    if (_holds(session) && index < session->gridLayers.size() &&
        session->gridLayers[index].orderId == orderId)
        session->gridLayers[index].status = GridLayerStatus::cancelled;
    save();
    co_return true;
}

// ---- Order building blocks ----

QCoro::Task<qint64> GridEngine::_cancelAll(SessionPtr session, Work work)
{
    return _endOrders(std::move(session), work, cancelOrder, {GridLayerStatus::pending},
                      GridLayerStatus::cancelled);
}

QCoro::Task<qint64> GridEngine::_closeOpenPositions(SessionPtr session, Work work)
{
    // Closed by hand: no cycle is counted. A pending order is no position: it is cancelled.
    return _endOrders(std::move(session), work, closePosition, {GridLayerStatus::open},
                      GridLayerStatus::closed);
}

QCoro::Task<qint64> GridEngine::_endOrders(SessionPtr session, Work work, OrderHook act,
                                           QList<GridLayerStatus> from, GridLayerStatus to)
{
    if (!act)
        co_return 0;
    QPointer<GridEngine> self(this);
    qint64 notDone = 0;
    bool inDoubt = false;
    for (qsizetype i = 0; i < session->gridLayers.size(); ++i) {
        const GridLayer &layer = session->gridLayers.at(i);
        if (!from.contains(layer.status) || !layer.orderId || _ending.contains(*layer.orderId))
            continue;
        if (!_owns(work) || session->ownerAccount != work.owner) {
            ++notDone; // the login changed: these orders are not this login's to touch
            continue;
        }
        const QString orderId = *layer.orderId;
        const ServiceOutcome outcome = co_await outcomeOf(act, orderId);
        if (!self)
            co_return notDone;
        const bool same =
            i < session->gridLayers.size() && session->gridLayers[i].orderId == orderId;
        if (outcome == ServiceOutcome::refused) {
            ++notDone;
        } else if (outcome == ServiceOutcome::unknown) {
            inDoubt = true;
            _ending.insert(orderId, Ending{to, _step()});
        } else if (same) {
            session->gridLayers[i].status = to;
        }
    }
    if (inDoubt)
        notDone += co_await _lookUpEnded(session, work);
    co_return notDone;
}

QCoro::Task<std::optional<Json>> GridEngine::_readOrders(QString what)
{
    const auto fetch = fetchOrders;
    QPointer<GridEngine> self(this);
    try {
        Json orders = co_await fetch();
        if (orders.is_array())
            co_return orders;
    } catch (const std::exception &error) {
        // Not read is not "not there": what waits for them waits for the next look.
        if (self)
            qDebug().noquote() << "[GridEngine] " + what +
                                      " not looked up: " + QString::fromUtf8(error.what());
    }
    co_return std::nullopt;
}

QCoro::Task<qint64> GridEngine::_lookUpEnded(SessionPtr session, Work work)
{
    const auto doubtful = [this, &session] {
        qint64 count = 0;
        for (const GridLayer &layer : session->gridLayers)
            count += layer.orderId && _ending.contains(*layer.orderId);
        return count;
    };
    if (doubtful() == 0)
        co_return 0;
    if (!fetchOrders || !_owns(work))
        co_return doubtful();
    QPointer<GridEngine> self(this);
    const quint64 began = _step();
    const std::optional<Json> orders = co_await _readOrders(QStringLiteral("orders in doubt"));
    if (!self)
        co_return 0;
    if (!orders || !_owns(work))
        co_return doubtful();
    qint64 notDone = 0;
    for (GridLayer &layer : session->gridLayers) {
        if (!layer.orderId || !_ending.contains(*layer.orderId))
            continue;
        const GridLayerStatus before = layer.status;
        const Json *found = nullptr;
        for (const Json &order : *orders)
            if (order.is_object() && GridJson::text(order, "id") == layer.orderId)
                found = &order;
        _settleDoubt(layer, found, began);
        notDone += layer.status == before;
    }
    co_return notDone;
}

bool GridEngine::_settleDoubt(GridLayer &layer, const Json *order, quint64 readBegan)
{
    const auto ending = _ending.constFind(*layer.orderId);
    if (ending == _ending.cend() || ending->lostAt >= readBegan)
        return false; // a list read before the cancel or close may not show what it did
    const GridLayerStatus to = ending->to;
    _ending.erase(ending);
    const QString status =
        order ? GridJson::text(*order, "status").value_or(QString()) : QStringLiteral("gone");
    if (status == QLatin1String("gone") || status == QLatin1String("cancelled") ||
        status == QLatin1String("closed"))
        layer.status = to; // carried out (listed nowhere: no longer the account's)
    else if (layer.status == GridLayerStatus::pending &&
             (status == QLatin1String("open") || status == QLatin1String("filled"))) {
        layer.status = GridLayerStatus::open; // filled before the cancel reached it
        layer.filledPrice = GridJson::number(*order, "open_price");
    }
    return true;
}

QCoro::Task<> GridEngine::_rearmCancelled(SessionPtr session, Work work)
{
    if (session->status != GridSessionStatus::running || session->hosted)
        co_return;
    QPointer<GridEngine> self(this);
    co_await _placeEach(session, GridLayerStatus::cancelled, work);
    if (self)
        save();
}

QCoro::Task<qint64> GridEngine::_placeEach(SessionPtr session, GridLayerStatus status, Work work)
{
    QPointer<GridEngine> self(this);
    qint64 pending = 0;
    for (qsizetype i = 0; i < session->gridLayers.size(); ++i) {
        if (session->gridLayers.at(i).status != status)
            continue;
        const bool goOn = co_await _placeLayer(session, i, work);
        if (!self)
            co_return pending;
        if (i < session->gridLayers.size() &&
            session->gridLayers.at(i).status == GridLayerStatus::pending)
            ++pending;
        if (!goOn && _owns(work))
            break;
    }
    co_return pending;
}

QCoro::Task<> GridEngine::_cancelThenSave(SessionPtr session, Work work)
{
    QPointer<GridEngine> self(this);
    co_await _cancelAll(session, work);
    if (self)
        save();
}
