// Sessions handed to the service's own grid engine: hosting and taking back, the status pushes
// and the stop and close of a hosted session.
#include "services/automation/grid_engine.h"

#include "services/trade/trade_api_service.h"

#include <QDebug>
#include <QPointer>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// The envelope's "error", else its "message", else `fallback`.
QString failureText(const Json &envelope, const QString &fallback)
{
    for (const char *key : {"error", "message"})
        if (const auto text = envelope.is_object() ? GridJson::text(envelope, key) : std::nullopt)
            return *text;
    return fallback;
}

QString serviceIdOf(const Json &envelope)
{
    if (!envelope.is_object() || !envelope.contains("data") || !envelope.at("data").is_object())
        return {};
    return GridJson::text(envelope.at("data"), "id").value_or(QString());
}

// A hand-over the service answered as the creation of its copy.
bool created(const Json &envelope)
{
    return GridJson::integer(envelope, "_http_status") == 201;
}

bool near(std::optional<double> value, double expected)
{
    return value && std::fabs(*value - expected) <= 1e-9 * std::max(1.0, std::fabs(expected));
}

// A service record holding the grid that the session handed over.
bool holdsGrid(const Json &record, const GridSession &s)
try {
    return GridJson::text(record, "symbol")
                   .value_or(QString())
                   .compare(s.symbol, Qt::CaseInsensitive) == 0 &&
           GridJson::text(record, "mode") == GridNames::of(s.mode) &&
           near(GridJson::number(record, "lower"), s.lower) &&
           near(GridJson::number(record, "upper"), s.upper) &&
           near(GridJson::number(record, "step"), s.step) &&
           near(GridJson::number(record, "lots"), s.lots) &&
           GridJson::integer(record, "layers") == s.layers;
} catch (const GridRecordError &) {
    return false;
}

// The merge leaves out the order ids of the service's layers; those still pending or open get
// them back, so that the terminal can reach their orders.
void nameServiceOrders(GridSession &s, const Json &record)
{
    const auto layers = record.find("grid_layers");
    if (layers == record.end() || !layers->is_array() || layers->empty())
        return; // the session kept its own layers, with their orders
    qsizetype at = 0;
    for (const Json &map : *layers) {
        if (!map.is_object())
            continue;
        if (at < s.gridLayers.size() && (s.gridLayers[at].status == GridLayerStatus::pending ||
                                         s.gridLayers[at].status == GridLayerStatus::open)) {
            s.gridLayers[at].orderId = GridJson::text(map, "order_id");
            s.gridLayers[at].orderNumber = GridJson::text(map, "order_number");
        }
        ++at;
    }
}

} // namespace

GridSessionStatus GridEngine::fromCloudStatus(const QString &status)
{
    if (status == QLatin1String("active"))
        return GridSessionStatus::running;
    if (status == QLatin1String("paused"))
        return GridSessionStatus::paused;
    return GridSessionStatus::stopped;
}

Json GridEngine::toCloudBody(const GridSession &s)
{
    Json layers = Json::array();
    for (const GridLayer &layer : s.gridLayers)
        layers.push_back(layer.toJson());
    const Json full = s.toJson();
    return Json{{"symbol", JsonText::toStd(s.symbol)},
                {"mode", JsonText::toStd(GridNames::of(s.mode))},
                {"lower", s.lower},
                {"upper", s.upper},
                {"step", s.step},
                {"layers", s.layers},
                {"lots", s.lots},
                {"stop_loss", full.at("stop_loss")},
                {"stop_loss_sell", full.at("stop_loss_sell")},
                {"close_on_stop", s.closeOnStop},
                {"valid_until", full.at("valid_until")},
                {"note", JsonText::toStd(s.note)},
                {"grid_layers", std::move(layers)}};
}

void GridEngine::_cloudFail(const QString &message)
{
    if (const auto show = onCloudError.get())
        (*show)(message);
}

// ---- Hosting and taking back ----

QCoro::Task<bool> GridEngine::hostToCloud(QString id)
{
    const auto context = cloudContext ? cloudContext() : std::nullopt;
    const SessionPtr session = _owned(id);
    if (!session)
        co_return false;
    if (session->hosted)
        co_return true;
    if (!cloudCreate || !context) {
        _cloudFail(QStringLiteral("grid_cloud_unwired"));
        co_return false;
    }
    const Work work = _work();
    const auto create = cloudCreate;
    QPointer<GridEngine> self(this);
    co_await _lookUpPlacements(work); // an order whose answer never came is cancelled too
    if (!self)
        co_return false;
    co_await _cancelAll(session, work);
    if (!self)
        co_return false;
    if (!_owns(work))
        co_return false; // the login changed: nothing goes to the service for it
    if (const QStringList standing = _ordersStanding(*session); !standing.isEmpty()) {
        // The service would trade the grid beside an order here that nothing follows.
        _cloudFail(QStringLiteral("grid_host_failed: ") + standing.join(QStringLiteral(", ")));
        co_await _rearmCancelled(session, work);
        co_return false;
    }
    // A grid the service listed before the hand-over went out is never its copy.
    std::optional<Json> before = Json::array();
    if (cloudList)
        before = co_await _serviceGrids(*context);
    if (!self)
        co_return false;
    if (!before) {
        _cloudFail(QStringLiteral("grid_host_failed"));
        co_await _rearmCancelled(session, work);
        co_return false;
    }
    if (!_owns(work))
        co_return false;
    Json answer;
    bool raised = false;
    try {
        answer = co_await create(context->userId, context->accountType, toCloudBody(*session));
    } catch (const std::exception &error) {
        raised = true; // it may have gone out before the failure
        qDebug().noquote() << "[GridEngine] hand-over in doubt: " + QString::fromUtf8(error.what());
    }
    if (!self)
        co_return false;
    const ServiceOutcome outcome =
        raised ? ServiceOutcome::unknown : TradeApiService::outcomeOf(answer);
    const QString serviceId = serviceIdOf(answer);
    if (outcome == ServiceOutcome::done && created(answer) && !serviceId.isEmpty()) {
        session->cloudId = serviceId;
        session->hosted = true;
        session->cloudSynced = true;
        save();
        _publish(QStringLiteral("grid_hosted"), session->symbol);
        co_return true;
    }
    if (outcome == ServiceOutcome::refused ||
        (outcome == ServiceOutcome::done && !serviceId.isEmpty())) {
        _cloudFail(failureText(answer, QStringLiteral("grid_host_failed")));
        if (!serviceId.isEmpty()) {
            const bool gone = co_await _dropRefusedCopy(session, *context, serviceId, work);
            if (!self || !gone)
                co_return false;
        }
        co_await _rearmCancelled(session, work);
        co_return false;
    }
    // The service may trade the grid already: here it trades nowhere until the service's grids
    // tell whether it was taken.
    QSet<QString> listed;
    for (const Json &grid : *before)
        listed.insert(GridJson::text(grid, "id").value_or(QString()));
    _gridsBeforeHandOver.insert(session->id, listed);
    session->hosted = true;
    session->cloudSynced = false;
    session->cloudId.reset();
    save();
    const std::optional<Json> grids = co_await _serviceGrids(*context);
    if (!self)
        co_return false;
    if (grids)
        co_await _settleHandOver(session, *grids, work);
    co_return self && session->hosted && session->cloudId.has_value();
}

QStringList GridEngine::_ordersStanding(const GridSession &session, bool onTheirWay) const
{
    QStringList standing;
    for (qsizetype i = 0; i < session.gridLayers.size(); ++i) {
        const GridLayer &layer = session.gridLayers.at(i);
        if (layer.orderId &&
            (layer.status == GridLayerStatus::pending || _ending.contains(*layer.orderId)))
            standing << layer.orderNumber.value_or(*layer.orderId);
        else if (const qsizetype mark = _markAt(session.id, i);
                 mark >= 0 && (onTheirWay || !_placing.at(mark).awaitingAnswer))
            standing << QLatin1Char('#') + QString::number(layer.index);
    }
    return standing;
}

// A refused hand-over that still names a service copy: that copy is deleted before the layers
// are ordered here again, so the grid is never traded by both. When the delete is not confirmed
// the session stays with the service's copy (hosted, not synced), which the terminal does not
// trade and the user can take back.
QCoro::Task<bool> GridEngine::_dropRefusedCopy(SessionPtr session, CloudContext context,
                                               QString serviceId, Work work)
{
    bool gone = false;
    QString failure = QStringLiteral("grid_host_failed");
    if (cloudDelete && _owns(work)) {
        const auto remove = cloudDelete;
        QPointer<GridEngine> self(this);
        try {
            const Json answer = co_await remove(context.userId, context.accountType, serviceId);
            gone = TradeApiService::succeeded(answer);
            if (!gone)
                failure = failureText(answer, failure);
        } catch (const std::exception &error) {
            failure = QString::fromUtf8(error.what());
        }
        if (!self)
            co_return false;
    }
    if (gone)
        co_return true;
    session->cloudId = serviceId;
    session->hosted = true;
    session->cloudSynced = false;
    save();
    _cloudFail(failure);
    co_return false;
}

QCoro::Task<std::optional<Json>> GridEngine::_serviceGrids(CloudContext context)
{
    if (!cloudList)
        co_return std::nullopt;
    const std::array reads{cloudList, cloudHistory};
    QPointer<GridEngine> self(this);
    Json grids = Json::array();
    for (const auto &read : reads) {
        if (!read)
            continue;
        Json answer;
        try {
            answer = co_await read(context.userId, context.accountType);
        } catch (const std::exception &error) {
            if (self)
                qDebug().noquote()
                    << "[GridEngine] service grids not read: " + QString::fromUtf8(error.what());
            co_return std::nullopt;
        }
        if (!self)
            co_return std::nullopt;
        const auto data = answer.is_object() ? answer.find("data") : answer.end();
        if (TradeApiService::outcomeOf(answer) != ServiceOutcome::done || data == answer.end() ||
            !data->is_array())
            co_return std::nullopt;
        for (const Json &grid : *data)
            if (grid.is_object())
                grids.push_back(grid);
    }
    co_return grids;
}

// The service's copy of a hand-over in doubt: a grid of the same band and lots that was not
// listed before the hand-over went out and that no session follows.
const Json *GridEngine::_copyOf(const GridSession &session, const Json &grids) const
{
    const QSet<QString> before = _gridsBeforeHandOver.value(session.id);
    for (const Json &grid : grids) {
        const QString id = GridJson::text(grid, "id").value_or(QString());
        const auto followed = [&id](const SessionPtr &held) { return held->cloudId == id; };
        if (!id.isEmpty() && !before.contains(id) &&
            std::none_of(_sessions.begin(), _sessions.end(), followed) && holdsGrid(grid, session))
            return &grid;
    }
    return nullptr;
}

QCoro::Task<bool> GridEngine::_settleHandOver(SessionPtr session, Json grids, Work work)
{
    if (!_holds(session) || !handOverInDoubt(*session) || !_owns(work) ||
        session->ownerAccount != work.owner)
        co_return false;
    const Json *copy = _copyOf(*session, grids);
    _gridsBeforeHandOver.remove(session->id);
    if (copy) {
        session->cloudId = GridJson::text(*copy, "id");
        try {
            _mergeCloudItem(*copy, work.owner);
        } catch (const std::exception &error) {
            session->cloudSynced = false; // the next sync reads the record again
            qDebug().noquote() << "[GridEngine] hosted copy not merged: " +
                                      QString::fromUtf8(error.what());
        }
        save();
        _publish(QStringLiteral("grid_hosted"), session->symbol);
        co_return true;
    }
    session->hosted = false;
    session->cloudSynced = false;
    save();
    _cloudFail(QStringLiteral("grid_host_failed"));
    co_await _rearmCancelled(session, work);
    co_return false;
}

QCoro::Task<> GridEngine::_checkHandOvers(CloudContext context, Work work)
{
    QList<SessionPtr> doubtful;
    for (const SessionPtr &session : _visible())
        if (handOverInDoubt(*session))
            doubtful.append(session);
    if (doubtful.isEmpty() || !_owns(work))
        co_return;
    QPointer<GridEngine> self(this);
    const std::optional<Json> grids = co_await _serviceGrids(context);
    if (!self || !grids)
        co_return;
    for (const SessionPtr &session : doubtful) {
        co_await _settleHandOver(session, *grids, work);
        if (!self)
            co_return;
    }
}

QCoro::Task<bool> GridEngine::unhostFromCloud(QString id)
{
    const auto context = cloudContext ? cloudContext() : std::nullopt;
    const SessionPtr session = _owned(id);
    if (!session || !session->hosted)
        co_return false;
    const Work work = _work();
    QPointer<GridEngine> self(this);
    if (handOverInDoubt(*session) && context) {
        co_await _checkHandOvers(*context, work);
        if (!self)
            co_return false;
        if (!session->hosted)
            co_return true; // the service never took it: it is traded here again
    }
    if (handOverInDoubt(*session)) {
        _cloudFail(QStringLiteral("grid_unhost_failed"));
        co_return false; // the service may trade it: not traded here before that is known
    }
    // With the service reachable, the terminal trades the session again only once the service
    // confirmed that its copy stopped or is gone.
    if (context && session->cloudId && (cloudUpdate || cloudDelete)) {
        const bool released = co_await _releaseServiceCopy(session, *context, work);
        if (!self || !released)
            co_return false;
    }
    session->hosted = false;
    session->cloudSynced = false;
    session->cloudId.reset();
    session->status = GridSessionStatus::running;
    co_await _takeBackServiceLayers(session, work);
    if (!self)
        co_return false;
    co_await _rearmCancelled(session, work);
    if (!self)
        co_return false;
    save();
    _publish(QStringLiteral("grid_unhosted"), session->symbol);
    co_return true;
}

// A sync shows the service's layers as it left them, without their orders; the released copy
// cancelled its pending orders. A pending layer holds an order of the account only when the
// account still lists that order standing: the others are cancelled, to be ordered here again.
QCoro::Task<> GridEngine::_takeBackServiceLayers(SessionPtr session, Work work)
{
    // Cancels the pending layers that do not hold an order; answers whether any is left.
    const auto cancelUnheld = [this, &session](const auto &holdsOrder) {
        bool left = false;
        for (qsizetype i = 0; i < session->gridLayers.size(); ++i) {
            GridLayer &layer = session->gridLayers[i];
            if (layer.status != GridLayerStatus::pending || _markAt(session->id, i) >= 0)
                continue;
            if (holdsOrder(layer))
                left = true;
            else
                layer.status = GridLayerStatus::cancelled;
        }
        return left;
    };
    // Those without an id first, whatever becomes of the read below.
    if (!cancelUnheld([](const GridLayer &layer) { return layer.orderId.has_value(); }) ||
        !fetchOrders)
        co_return;
    QPointer<GridEngine> self(this);
    const std::optional<Json> orders = co_await _readOrders(QStringLiteral("orders taken back"));
    if (!self || !orders || !_holds(session) || !_owns(work))
        co_return; // an order the account's list did not tell about is followed by the polls
    const auto standing = [&orders](const QString &orderId) {
        for (const Json &order : *orders) {
            if (!order.is_object() || GridJson::text(order, "id") != orderId)
                continue;
            const QString status = GridJson::text(order, "status").value_or(QString());
            return status != QLatin1String("cancelled") && status != QLatin1String("closed");
        }
        return false;
    };
    cancelUnheld([this, &standing](const GridLayer &layer) {
        return layer.orderId && (_ending.contains(*layer.orderId) || standing(*layer.orderId));
    });
}

// Stops and deletes the service's copy; true when the service confirmed either. Refusals are
// reported.
QCoro::Task<bool> GridEngine::_releaseServiceCopy(SessionPtr session, CloudContext context,
                                                  Work work)
{
    if (!_owns(work) || !session->cloudId)
        co_return false;
    const QString serviceId = *session->cloudId;
    const auto update = cloudUpdate;
    const auto remove = cloudDelete;
    QPointer<GridEngine> self(this);
    bool confirmed = false;
    QString failure;
    try {
        if (update) {
            const Json stop = Json{{"action", "stop"}};
            const Json answer =
                co_await update(context.userId, context.accountType, serviceId, stop);
            if (!self)
                co_return false;
            confirmed = TradeApiService::succeeded(answer);
        }
        if (remove && _owns(work)) {
            const Json answer = co_await remove(context.userId, context.accountType, serviceId);
            if (!self)
                co_return false;
            if (TradeApiService::succeeded(answer))
                confirmed = true;
            else
                failure = failureText(answer, QStringLiteral("grid_unhost_failed"));
        }
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self)
        co_return false;
    if (!confirmed && failure.isEmpty())
        failure = QStringLiteral("grid_unhost_failed");
    if (!failure.isEmpty())
        _cloudFail(failure);
    co_return confirmed;
}

// ---- Status push ----

QCoro::Task<> GridEngine::pushCloudStatus(QString id)
{
    if (const SessionPtr session = _owned(id))
        co_await _pushStatus(session);
}

QCoro::Task<Json> GridEngine::_pushStatus(SessionPtr session)
{
    const auto context = cloudContext ? cloudContext() : std::nullopt;
    if (!cloudUpdate || !context || !session->hosted || !session->cloudId)
        co_return Json();
    const std::string action = session->status == GridSessionStatus::stopped  ? "stop"
                               : session->status == GridSessionStatus::paused ? "pause"
                                                                              : "resume";
    const auto update = cloudUpdate;
    QPointer<GridEngine> self(this);
    Json answer;
    try {
        const Json body{{"action", action}};
        answer = co_await update(context->userId, context->accountType, *session->cloudId, body);
    } catch (const std::exception &error) {
        qDebug().noquote() << "[GridEngine] cloud push status failed: " +
                                  QString::fromUtf8(error.what());
        co_return Json();
    }
    if (!self)
        co_return Json();
    if (TradeApiService::outcomeOf(answer) == ServiceOutcome::refused && answer.contains("error") &&
        !answer.at("error").is_null())
        _cloudFail(JsonText::textOf(answer.at("error")));
    co_return answer;
}

// The service keeps a stopped grid's positions (a take-back follows them again): the terminal
// closes those the service's record or the session's layers name, as it closes its own, and
// tells which stay open. Nothing is closed while the service may still trade the grid.
QCoro::Task<> GridEngine::_stopAndCloseHosted(SessionPtr session)
{
    const auto context = cloudContext ? cloudContext() : std::nullopt;
    const Work work = _work();
    const std::optional<QString> serviceId = session->cloudId;
    QPointer<GridEngine> self(this);
    const Json answer = co_await _pushStatus(session);
    if (!self)
        co_return;
    std::optional<Json> record;
    const auto data = answer.is_object() ? answer.find("data") : answer.end();
    if (TradeApiService::outcomeOf(answer) == ServiceOutcome::done && data != answer.end() &&
        data->is_object() && serviceId && GridJson::text(*data, "id") == serviceId)
        record = *data;
    if (!record && context && serviceId) {
        const std::optional<Json> grids = co_await _serviceGrids(*context);
        if (!self)
            co_return;
        for (const Json &grid : grids.value_or(Json::array()))
            if (GridJson::text(grid, "id") == serviceId)
                record = grid;
    }
    const bool stopped = record && _holds(session) && session->cloudId == serviceId &&
                         fromCloudStatus(GridJson::text(*record, "status").value_or(QString())) ==
                             GridSessionStatus::stopped;
    if (stopped) {
        try {
            _mergeCloudItem(*record, work.owner);
            nameServiceOrders(*session, *record);
        } catch (const std::exception &error) {
            qDebug().noquote() << "[GridEngine] stopped copy not merged: " +
                                      QString::fromUtf8(error.what());
        }
        co_await _cancelAll(session, work);
        if (!self)
            co_return;
        co_await _closeOpenPositions(session, work);
        if (!self)
            co_return;
    }
    save();
    const qint64 open = session->openCount() + session->pendingOrderCount();
    if (stopped && open == 0)
        _publish(QStringLiteral("grid_closed_all"), session->symbol);
    else if (stopped)
        _publish(QStringLiteral("grid_stopped_left_open"), session->symbol,
                 {{QStringLiteral("count"), QString::number(open)}});
    else
        _publish(QStringLiteral("grid_stopped_left_open"), session->symbol);
}

// ---- Sync ----
