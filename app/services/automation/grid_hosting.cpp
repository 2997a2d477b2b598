// Sessions handed to the service's own grid engine: hosting and taking back, the status pushes,
// the sync of the service's sessions and the polling of their event logs.
#include "services/automation/grid_engine.h"

#include "services/trade/trade_api_service.h"

#include <QDebug>
#include <QPointer>

namespace {

constexpr int eventPage = 500;
constexpr int eventPagesPerTick = 5;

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

GridLayerStatus layerStatusOfService(const QString &word)
{
    if (word == QLatin1String("pending"))
        return GridLayerStatus::pending;
    if (word == QLatin1String("filled") || word == QLatin1String("tp_pending"))
        return GridLayerStatus::open;
    if (word == QLatin1String("closed"))
        return GridLayerStatus::closed;
    if (word == QLatin1String("cancelled"))
        return GridLayerStatus::cancelled;
    return GridLayerStatus::idle;
}

QString shortest(double value)
{
    return QString::fromUtf8(JsonText::dump(Json(value)));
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
    Json answer;
    QString raised;
    try {
        answer = co_await create(context->userId, context->accountType, toCloudBody(*session));
    } catch (const std::exception &error) {
        raised = QString::fromUtf8(error.what());
    }
    if (!self)
        co_return false;
    const QString serviceId = serviceIdOf(answer);
    const auto status =
        answer.is_object() ? GridJson::integer(answer, "_http_status") : std::optional<qint64>();
    if (raised.isEmpty() && status == 201 && !serviceId.isEmpty()) {
        session->cloudId = serviceId;
        session->hosted = true;
        session->cloudSynced = true;
        save();
        _publish(QStringLiteral("grid_hosted"), session->symbol);
        co_return true;
    }
    _cloudFail(raised.isEmpty() ? failureText(answer, QStringLiteral("grid_host_failed")) : raised);
    if (!serviceId.isEmpty()) {
        const bool gone = co_await _dropRefusedCopy(session, *context, serviceId, work);
        if (!self || !gone)
            co_return false;
    }
    co_await _rearmCancelled(session, work);
    co_return false;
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

QCoro::Task<bool> GridEngine::unhostFromCloud(QString id)
{
    const auto context = cloudContext ? cloudContext() : std::nullopt;
    const SessionPtr session = _owned(id);
    if (!session || !session->hosted)
        co_return false;
    const Work work = _work();
    QPointer<GridEngine> self(this);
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
    co_await _rearmCancelled(session, work);
    if (!self)
        co_return false;
    save();
    _publish(QStringLiteral("grid_unhosted"), session->symbol);
    co_return true;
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
    const SessionPtr session = _owned(id);
    const auto context = cloudContext ? cloudContext() : std::nullopt;
    if (!session || !cloudUpdate || !context || !session->hosted || !session->cloudId)
        co_return;
    const std::string action = session->status == GridSessionStatus::stopped  ? "stop"
                               : session->status == GridSessionStatus::paused ? "pause"
                                                                              : "resume";
    const auto update = cloudUpdate;
    QPointer<GridEngine> self(this);
    try {
        const Json body{{"action", action}};
        const Json answer =
            co_await update(context->userId, context->accountType, *session->cloudId, body);
        if (!self)
            co_return;
        const bool refused = answer.is_object() && answer.contains("success") &&
                             answer.at("success").is_boolean() && !answer.at("success").get<bool>();
        if (refused && answer.contains("error") && !answer.at("error").is_null())
            _cloudFail(JsonText::textOf(answer.at("error")));
    } catch (const std::exception &error) {
        qDebug().noquote() << "[GridEngine] cloud push status failed: " +
                                  QString::fromUtf8(error.what());
    }
}

// ---- Sync ----

QCoro::Task<> GridEngine::syncFromCloud()
{
    const auto context = cloudContext ? cloudContext() : std::nullopt;
    if (!cloudList || !context || !hasAccount())
        co_return;
    const Work work = _work();
    const auto list = cloudList;
    const auto history = cloudHistory;
    QPointer<GridEngine> self(this);
    try {
        for (const auto &read : {list, history}) {
            if (!read)
                continue;
            const Json answer = co_await read(context->userId, context->accountType);
            if (!self || !_owns(work))
                co_return; // another login's grids are not this account's
            const auto data = answer.is_object() ? answer.find("data") : answer.end();
            if (data != answer.end() && data->is_array())
                for (const Json &item : *data)
                    if (item.is_object())
                        _mergeCloudItem(item, work.owner);
        }
        save();
    } catch (const std::exception &error) {
        qDebug().noquote() << "[GridEngine] cloud sync failed: " + QString::fromUtf8(error.what());
    }
}

void GridEngine::_mergeCloudItem(const Json &item, const QString &owner)
{
    const QString serviceId = GridJson::text(item, "id").value_or(QString());
    if (serviceId.isEmpty())
        return;
    SessionPtr session;
    // Only the account's own sessions (or unowned ones) may take a service record.
    for (const SessionPtr &held : std::as_const(_sessions))
        if (held->cloudId == serviceId && (!held->ownerAccount || *held->ownerAccount == owner)) {
            session = held;
            break;
        }
    if (!session) {
        session = std::make_shared<GridSession>(QStringLiteral("c") + serviceId, _nowSecs());
        session->cloudId = serviceId;
        _sessions.append(session);
    }
    GridSession &s = *session;
    s.hosted = true;
    s.cloudId = serviceId;
    s.cloudSynced = true;
    if (const auto symbol = GridJson::text(item, "symbol"))
        s.symbol = *symbol;
    if (const auto mode = GridNames::mode(GridJson::text(item, "mode").value_or(QString())))
        s.mode = *mode;
    s.lower = GridJson::number(item, "lower").value_or(s.lower);
    s.upper = GridJson::number(item, "upper").value_or(s.upper);
    s.step = GridJson::number(item, "step").value_or(s.step);
    s.lots = GridJson::number(item, "lots").value_or(s.lots);
    s.layers = GridJson::integer(item, "layers").value_or(s.layers);
    s.stopLoss = GridJson::number(item, "stop_loss");
    s.stopLossSell = GridJson::number(item, "stop_loss_sell");
    s.stopPrice = GridJson::number(item, "stop_price");
    s.validUntil = GridJson::integer(item, "valid_until");
    const auto closeOnStop = item.find("close_on_stop");
    s.closeOnStop =
        !(closeOnStop != item.end() && closeOnStop->is_boolean() && !closeOnStop->get<bool>());
    s.note = GridJson::text(item, "note").value_or(QString());
    const bool wasRunning = s.status == GridSessionStatus::running;
    s.status = fromCloudStatus(GridJson::text(item, "status").value_or(QString()));
    const QString reason = GridJson::text(item, "stop_reason").value_or(QString());
    if (wasRunning && s.status == GridSessionStatus::stopped && isWatchingEvents())
        _stopsUntold.insert(serviceId);
    if (reason == QLatin1String("circuit") || reason == QLatin1String("expired") ||
        reason == QLatin1String("manual"))
        s.stopReason = reason;
    else if (s.status != GridSessionStatus::stopped)
        s.stopReason.reset();
    const auto layers = item.find("grid_layers");
    if (layers != item.end() && layers->is_array() && !layers->empty()) {
        QList<GridLayer> replaced;
        for (const Json &map : *layers) {
            if (!map.is_object())
                continue;
            GridLayer layer;
            layer.index = GridJson::integer(map, "index").value_or(0);
            layer.side = GridJson::text(map, "side").value_or(QStringLiteral("buy"));
            layer.price = GridJson::number(map, "price").value_or(0);
            layer.status = layerStatusOfService(GridJson::text(map, "status").value_or(QString()));
            layer.filledPrice = GridJson::number(map, "filled_price");
            layer.takeProfit = GridJson::number(map, "take_profit");
            layer.stopLoss = GridJson::number(map, "stop_loss");
            layer.cycles = GridJson::integer(map, "cycles").value_or(0);
            replaced.append(layer);
        }
        s.gridLayers = replaced;
    }
    const auto stoppedAt = item.find("stopped_at");
    if (stoppedAt != item.end() && stoppedAt->is_number())
        s.stoppedEpoch = GridJson::integer(item, "stopped_at");
    if (!s.ownerAccount)
        s.ownerAccount = owner;
}

// ---- Event polling ----

void GridEngine::ensureEventWatching()
{
    _eventTimer.start();
}

void GridEngine::stopEventWatching()
{
    _eventTimer.stop();
    _eventCursors.clear();
    _stopsUntold.clear();
}

QCoro::Task<> GridEngine::pollEventsOnce()
{
    const auto context = cloudContext ? cloudContext() : std::nullopt;
    if (!cloudEvents || !context)
        co_return;
    const Work work = _work();
    const auto read = cloudEvents;
    QPointer<GridEngine> self(this);
    for (const SessionPtr &session : _visible()) {
        if (!session->hosted || !session->cloudId)
            continue;
        const QString serviceId = *session->cloudId;
        try {
            qint64 since = _eventCursors.value(serviceId, 0);
            for (int page = 0; page < eventPagesPerTick; ++page) {
                const Json answer = co_await read(context->userId, context->accountType, serviceId,
                                                  since, eventPage);
                if (!self || !_owns(work))
                    co_return;
                const auto data = answer.is_object() ? answer.find("data") : answer.end();
                if (data == answer.end() || !data->is_array() || data->empty())
                    break;
                for (const Json &event : *data)
                    if (event.is_object())
                        _applyCloudEvent(session, event);
                const Json &last = data->back();
                if (!last.is_object())
                    throw std::runtime_error("the last event is not a map");
                const auto id = last.find("id");
                if (id == last.end() || !id->is_number())
                    break;
                since = GridJson::integer(last, "id").value_or(since);
                if (data->size() < size_t(eventPage))
                    break;
            }
            _eventCursors.insert(serviceId, since);
        } catch (const std::exception &error) {
            qDebug().noquote() << "[GridEngine] events(" + serviceId +
                                      ") failed: " + QString::fromUtf8(error.what());
            co_return;
        }
    }
}

void GridEngine::_applyCloudEvent(const SessionPtr &session, const Json &event)
{
    const QString type = GridJson::text(event, "event_type").value_or(QString());
    GridSession &s = *session;
    if (type == QLatin1String("start")) {
        const QString detail = GridJson::text(event, "detail").value_or(QString());
        if (detail.contains(QStringLiteral("云端引擎开始执行")) ||
            detail.contains(QLatin1String("engine")))
            _publish(QStringLiteral("grid_cloud_engine_started"), s.symbol);
    } else if (type == QLatin1String("circuit")) {
        const bool running = s.status == GridSessionStatus::running;
        if (!running && !_stopsUntold.remove(s.cloudId.value_or(QString())))
            return;
        const auto price = GridJson::number(event, "price");
        s.status = GridSessionStatus::stopped;
        s.stopReason = QStringLiteral("circuit");
        s.stopPrice = price;
        if (running || !s.stoppedEpoch)
            s.stoppedEpoch = _nowSecs();
        _publish(QStringLiteral("grid_stop_fired"), s.symbol,
                 {{QStringLiteral("price"), shortest(price.value_or(0.0))}});
        save();
    } else if (type == QLatin1String("expired")) {
        const bool running = s.status == GridSessionStatus::running;
        if (!running && !_stopsUntold.remove(s.cloudId.value_or(QString())))
            return;
        s.status = GridSessionStatus::stopped;
        s.stopReason = QStringLiteral("expired");
        if (running || !s.stoppedEpoch)
            s.stoppedEpoch = _nowSecs();
        _publish(QStringLiteral("grid_valid_expired"), s.symbol);
        save();
    } else if (type == QLatin1String("stopped") || type == QLatin1String("done")) {
        if (s.status == GridSessionStatus::stopped)
            return;
        s.status = GridSessionStatus::stopped;
        if (!s.stopReason)
            s.stopReason = QStringLiteral("manual");
        if (!s.stoppedEpoch)
            s.stoppedEpoch = _nowSecs();
        save();
    }
}
