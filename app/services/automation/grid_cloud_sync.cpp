// The service's hosted sessions read back: the sync of its list into the sessions here, and the
// polling of their event logs.
#include "services/automation/grid_engine.h"

#include "services/trade/trade_api_service.h"

#include <QDebug>
#include <QPointer>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Together these limit one poll to 5 × 500 = 2500 events per session.
constexpr int eventPage = 500;
constexpr int eventPagesPerTick = 5;

// Both "filled" and "tp_pending" count as open. A missing or unknown word gives idle instead of
// failing the merge.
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

// The JSON writer keeps 2345.678 whole, where QString::number() with its defaults would round it
// to six significant digits, 2345.68.
QString shortest(double value)
{
    return QString::fromUtf8(JsonText::dump(Json(value)));
}

} // namespace

QCoro::Task<> GridEngine::syncFromCloud()
{
    const auto context = cloudContext ? cloudContext() : std::nullopt;
    if (!cloudList || !context || !hasAccount())
        co_return;
    // Taken before the first wait. After each wait the engine may be gone or the login changed, so
    // the guarded pointer is tested first and only then the ownership of this work.
    const Work work = _work();
    // Local copies, so callbacks replaced during a wait do not change a sync already under way.
    const auto list = cloudList;
    const auto history = cloudHistory;
    QPointer<GridEngine> self(this);
    // A copy merged before its hand-over is settled would be taken for another session's.
    co_await _checkHandOvers(*context, work);
    if (!self || !_owns(work))
        co_return;
    for (const SessionPtr &session : _visible())
        if (handOverInDoubt(*session))
            co_return; // the service's grids could not be read: the next sync settles it
    try {
        // The history comes second, so a grid present in both answers ends with the history's
        // values. An unset history callback is skipped.
        const std::array reads{list, history};
        for (const auto &read : reads) {
            if (!read)
                continue;
            const Json answer = co_await read(context->userId, context->accountType);
            if (!self || !_owns(work))
                co_return; // another login's grids are not this account's
            // An answer without a data array is passed over like an empty one. Sessions that the
            // service does not mention are left as they are.
            const auto data = answer.is_object() ? answer.find("data") : answer.end();
            if (data != answer.end() && data->is_array())
                for (const Json &item : *data)
                    if (item.is_object())
                        _mergeCloudItem(item, work.owner);
        }
        // Saved once, after both reads. A read that throws skips this, though records merged
        // before it stay in memory.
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
        // A grid not held yet gets a local id made from the service's: 42 becomes "c42".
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
    // Here a missing member keeps the value already held. The optional ones from stopLoss to
    // validUntil are assigned outright, so a missing one clears what was there.
    s.lower = GridJson::number(item, "lower").value_or(s.lower);
    s.upper = GridJson::number(item, "upper").value_or(s.upper);
    s.step = GridJson::number(item, "step").value_or(s.step);
    s.lots = GridJson::number(item, "lots").value_or(s.lots);
    s.layers = GridJson::integer(item, "layers").value_or(s.layers);
    s.stopLoss = GridJson::number(item, "stop_loss");
    s.stopLossSell = GridJson::number(item, "stop_loss_sell");
    s.stopPrice = GridJson::number(item, "stop_price");
    s.validUntil = GridJson::integer(item, "valid_until");
    // Only an explicit false switches this off; a missing, null or differently typed member means
    // true.
    const auto closeOnStop = item.find("close_on_stop");
    s.closeOnStop =
        !(closeOnStop != item.end() && closeOnStop->is_boolean() && !closeOnStop->get<bool>());
    s.note = GridJson::text(item, "note").value_or(QString());
    // Has to be read before the new status overwrites it.
    const bool wasRunning = s.status == GridSessionStatus::running;
    s.status = fromCloudStatus(GridJson::text(item, "status").value_or(QString()));
    const QString reason = GridJson::text(item, "stop_reason").value_or(QString());
    // This sync has just marked the session stopped, so the later stop event would look like old
    // news. Remembering the id lets _applyCloudEvent() still announce it once.
    if (wasRunning && s.status == GridSessionStatus::stopped && isWatchingEvents())
        _stopsUntold.insert(serviceId);
    // An unlisted reason on a stopped session leaves the earlier reason in place; a session that
    // is not stopped loses its reason.
    if (reason == QLatin1String("circuit") || reason == QLatin1String("expired") ||
        reason == QLatin1String("manual"))
        s.stopReason = reason;
    else if (s.status != GridSessionStatus::stopped)
        s.stopReason.reset();
    const auto layers = item.find("grid_layers");
    // A filled list replaces the layers as a whole, so those it omits disappear. An empty or
    // missing list keeps the present ones.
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
    // Claims a new or unowned session for this account; an owner already set is not changed.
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
    // Without cursors the next watch reads each log from 0 again. Stop events read a second time
    // are then held back by the session's stopped status.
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
    // Unlike the sync, polling goes on even if a hand-over is still in doubt afterwards.
    co_await _checkHandOvers(*context, work);
    if (!self || !_owns(work))
        co_return;
    for (const SessionPtr &session : _visible()) {
        if (!session->hosted || !session->cloudId)
            continue;
        const QString serviceId = *session->cloudId;
        try {
            qint64 since = _eventCursors.value(serviceId, 0);
            // With 1200 events waiting, the pages hold 500, 500 and 200, and the short third one
            // ends the loop. With 3000, five full pages are read and the last 500 wait for the
            // next poll.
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
                // The last event's id becomes the next starting point, which relies on the service
                // listing events in ascending order of id.
                const Json &last = data->back();
                if (!last.is_object())
                    throw std::runtime_error("the last event is not a map");
                const auto id = last.find("id");
                // Without a numeric id the cursor cannot move past this page, so the next poll
                // reads it again.
                if (id == last.end() || !id->is_number())
                    break;
                since = GridJson::integer(last, "id").value_or(since);
                if (data->size() < size_t(eventPage))
                    break;
            }
            // Stored only once the loop has ended without an exception. If the third page fails,
            // the first two are read and applied again at the next poll.
            _eventCursors.insert(serviceId, since);
        } catch (const std::exception &error) {
            qDebug().noquote() << "[GridEngine] events(" + serviceId +
                                      ") failed: " + QString::fromUtf8(error.what());
            // A failure ends the whole poll, so the sessions after this one wait for the next.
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
        // Start events with any other detail text publish nothing.
        if (detail.contains(QStringLiteral("云端引擎开始执行")) ||
            detail.contains(QLatin1String("engine")))
            _publish(QStringLiteral("grid_cloud_engine_started"), s.symbol);
    } else if (type == QLatin1String("circuit")) {
        const bool running = s.status == GridSessionStatus::running;
        // A session that is not running passes only if the sync left its id in _stopsUntold.
        // Removing the id answers true once, so a repeated circuit event returns here without a
        // second notice.
        if (!running && !_stopsUntold.remove(s.cloudId.value_or(QString())))
            return;
        const auto price = GridJson::number(event, "price");
        s.status = GridSessionStatus::stopped;
        s.stopReason = QStringLiteral("circuit");
        s.stopPrice = price;
        // A session the sync has already stopped keeps the stop time it holds; one still running
        // here gets the present time.
        if (running || !s.stoppedEpoch)
            s.stoppedEpoch = _nowSecs();
        _publish(QStringLiteral("grid_stop_fired"), s.symbol,
                 {{QStringLiteral("price"), shortest(price.value_or(0.0))}});
        save();
    } else if (type == QLatin1String("expired")) {
        // The same once-only rule as for the circuit event, but the stop price is left alone.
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
        // These endings publish no notice. The reason falls back to "manual" only when none is
        // held, so a more exact one survives.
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
