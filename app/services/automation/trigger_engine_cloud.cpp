// Keeping in step with the service's conditional-order engine: the body an order is handed over
// with, the actions sent for it, and the merge of the service's records into the local list.
#include "services/automation/trigger_engine.h"

#include "base/diagnostics.h"
#include "base/json_fields.h"

#include <QPointer>

#include <exception>
#include <limits>

namespace {

void cloudDebug(const QString &text)
{
    Diagnostics::debugLine(QStringLiteral("TriggerEngine"), text);
}

QString errorText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

bool succeeded(const Json &envelope)
{
    const Json *success = JsonFields::find(envelope, "success");
    return success && success->is_boolean() && success->get<bool>();
}

// What the service said when it turned a change down: its error, else its message.
QString refusalText(const Json &envelope)
{
    for (const char *key : {"error", "message"}) {
        const Json *value = JsonFields::find(envelope, key);
        if (value && !JsonText::textOf(*value).isEmpty())
            return JsonText::textOf(*value);
    }
    return {};
}

// An ISO 8601 time of a service record; none when missing, empty or unreadable.
std::optional<QDateTime> isoTime(const Json &record, const char *key)
{
    const std::optional<QString> text = OrderFields::text(record, key);
    if (!text || text->isEmpty())
        return std::nullopt;
    const QDateTime time = QDateTime::fromString(*text, Qt::ISODateWithMs);
    return time.isValid() ? std::optional(time) : std::nullopt;
}

QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

QString conditionType(const ConditionalOrder &order)
{
    switch (order.kind) {
    case TriggerKind::priceCross:
        return order.direction == QLatin1String("above") ? QStringLiteral("price_above")
                                                         : QStringLiteral("price_below");
    case TriggerKind::indicatorCross:
        return order.crossDirection == QLatin1String("up") ? QStringLiteral("ma_cross_up")
                                                           : QStringLiteral("ma_cross_down");
    case TriggerKind::timeAt:
        break;
    }
    return order.dailyHHmm ? QStringLiteral("time_daily") : QStringLiteral("time_once");
}

} // namespace

Json TriggerEngine::toCloudBody(const ConditionalOrder &order) const
{
    const bool price = order.kind == TriggerKind::priceCross;
    const bool average = order.kind == TriggerKind::indicatorCross;
    Json triggerTime;
    if (order.kind == TriggerKind::timeAt) {
        if (order.dailyHHmm)
            triggerTime =
                JsonText::toStd(now().toLocalTime().date().toString(Qt::ISODate) +
                                QLatin1Char('T') + *order.dailyHHmm + QStringLiteral(":00"));
        else if (order.onceAtEpoch)
            triggerTime = JsonText::toStd(QDateTime::fromSecsSinceEpoch(*order.onceAtEpoch)
                                              .toLocalTime()
                                              .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
    }
    return Json{{"symbol", JsonText::toStd(order.symbol)},
                {"side", JsonText::toStd(order.side)},
                {"order_type", JsonText::toStd(order.orderType)},
                {"lots", order.lots},
                {"price", JsonText::optional(order.limitPrice)},
                {"stop_price", nullptr},
                {"limit_price", nullptr},
                {"sl", JsonText::optional(order.sl)},
                {"tp", JsonText::optional(order.tp)},
                {"condition_type", JsonText::toStd(conditionType(order))},
                {"trigger_value", price ? Json(order.target) : Json()},
                {"ma_fast", average ? Json(order.fastPeriod) : Json()},
                {"ma_slow", average ? Json(order.slowPeriod) : Json()},
                {"ma_interval", average ? Json("1h") : Json()},
                {"trigger_time", triggerTime},
                {"daily_limit", dailyLimit},
                {"max_fires", 1},
                {"expires_at", nullptr},
                {"label", JsonText::toStd(order.note.isEmpty() ? order.label() : order.note)}};
}

QCoro::Task<bool> TriggerEngine::syncToCloud(ConditionalOrder order, qint64 userId,
                                             QString accountType)
{
    CloudCreateHook hook = cloudCreate;
    if (!hook)
        co_return false;
    QPointer<TriggerEngine> self(this);
    try {
        const Json answer = co_await hook(userId, accountType, toCloudBody(order));
        if (!self)
            co_return false;
        const Json *data = JsonFields::find(answer, "data");
        const Json *id = data && data->is_object() ? JsonFields::find(*data, "id") : nullptr;
        if (!id)
            co_return false; // stays local: the terminal fires it
        const int index = _indexOf(order.id);
        if (index >= 0) {
            _orders[index].cloudId = JsonText::textOf(*id);
            _orders[index].cloudSynced = true;
        }
        _changed();
        co_return true;
    } catch (const std::exception &error) {
        cloudDebug(QStringLiteral("cloud sync failed: ") + errorText(error));
    }
    co_return false;
}

QCoro::Task<std::optional<QString>> TriggerEngine::togglePauseOnCloud(ConditionalOrder order,
                                                                      bool pause, qint64 userId,
                                                                      QString accountType)
{
    return _sendAction(std::move(order), pause ? QStringLiteral("pause") : QStringLiteral("resume"),
                       userId, std::move(accountType), QStringLiteral("cloud toggle failed: "));
}

QCoro::Task<std::optional<QString>> TriggerEngine::resetOnCloud(ConditionalOrder order,
                                                                qint64 userId, QString accountType)
{
    return _sendAction(std::move(order), QStringLiteral("reset"), userId, std::move(accountType),
                       QStringLiteral("cloud reset failed: "));
}

QCoro::Task<std::optional<QString>> TriggerEngine::_sendAction(ConditionalOrder order,
                                                               QString action, qint64 userId,
                                                               QString accountType, QString failure)
{
    CloudUpdateHook hook = cloudUpdate;
    if (!hook || !order.cloudId)
        co_return std::nullopt;
    QPointer<TriggerEngine> self(this);
    const Json body{{"action", JsonText::toStd(action)}};
    try {
        const Json answer = co_await hook(userId, accountType, *order.cloudId, body);
        if (!self)
            co_return std::nullopt;
        const int index = _indexOf(order.id);
        if (index >= 0)
            _orders[index].cloudSynced = true; // in memory; saved with the next change
        if (succeeded(answer)) {
            _cloudRefused.remove(order.id);
            co_return std::nullopt;
        }
        // The service's copy did not change: the order says so until the next sync.
        const QString message = refusalText(answer);
        if (index >= 0)
            _cloudRefused.insert(order.id, message);
        _refused(message);
        co_return message;
    } catch (const std::exception &error) {
        cloudDebug(failure + errorText(error));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> TriggerEngine::deleteFromCloud(QString cloudId, qint64 userId,
                                                                   QString accountType)
{
    CloudDeleteHook hook = cloudDelete;
    if (!hook)
        co_return std::nullopt;
    QPointer<TriggerEngine> self(this);
    try {
        const Json answer = co_await hook(userId, accountType, cloudId);
        if (!self || succeeded(answer))
            co_return std::nullopt;
        const QString message = refusalText(answer);
        _refused(message);
        co_return message;
    } catch (const std::exception &error) {
        cloudDebug(QStringLiteral("cloud delete failed: ") + errorText(error));
    }
    co_return std::nullopt;
}

void TriggerEngine::_refused(const QString &message)
{
    if (onCloudRefused)
        onCloudRefused(message);
}

std::optional<QString> TriggerEngine::cloudRefusal(const QString &id) const
{
    const auto it = _cloudRefused.constFind(id);
    return it == _cloudRefused.constEnd() ? std::nullopt : std::optional(*it);
}

QCoro::Task<> TriggerEngine::syncFromCloud(qint64 userId, QString accountType)
{
    if (!cloudList)
        co_return;
    QPointer<TriggerEngine> self(this);
    const bool listed = co_await _mergeList(cloudList, userId, accountType,
                                            QStringLiteral("cloud sync from failed: "));
    if (!self)
        co_return;
    if (listed)
        _cloudRefused.clear(); // the service's word on every active order is in again
    if (cloudHistory) {
        co_await _mergeList(cloudHistory, userId, accountType,
                            QStringLiteral("cloud history sync failed: "));
        if (!self)
            co_return;
    }
    _changed();
}

QCoro::Task<bool> TriggerEngine::_mergeList(CloudListHook hook, qint64 userId, QString accountType,
                                            QString failure)
{
    QPointer<TriggerEngine> self(this);
    try {
        const Json answer = co_await hook(userId, accountType);
        if (!self)
            co_return false;
        const Json *data = JsonFields::find(answer, "data");
        if (!data || !data->is_array())
            co_return false;
        for (const Json &record : *data) {
            if (!record.is_object())
                continue;
            const QString cloudId = OrderFields::text(record, "id").value_or(QString());
            if (!cloudId.isEmpty())
                _mergeCloudItem(cloudId, record);
        }
        co_return true;
    } catch (const std::exception &error) {
        cloudDebug(failure + errorText(error));
    }
    co_return false;
}

void TriggerEngine::_mergeCloudItem(const QString &cloudId, const Json &record)
{
    for (ConditionalOrder &order : _orders)
        if (order.cloudId == cloudId) {
            _updateFromCloud(order, record);
            return;
        }
    if (std::optional<ConditionalOrder> order = _fromCloudMap(cloudId, record))
        _orders << *order;
}

std::optional<ConditionalOrder> TriggerEngine::_fromCloudMap(const QString &cloudId,
                                                             const Json &record) const
{
    using namespace OrderFields;
    try {
        ConditionalOrder order;
        const QString condition = text(record, "condition_type").value_or(QString());
        if (condition.startsWith(QLatin1String("price_"))) {
            order.kind = TriggerKind::priceCross;
            order.direction = condition == QLatin1String("price_above") ? QStringLiteral("above")
                                                                        : QStringLiteral("below");
            order.target = number(record, "trigger_value").value_or(0);
        } else if (condition.startsWith(QLatin1String("ma_cross_"))) {
            order.kind = TriggerKind::indicatorCross;
            order.crossDirection = condition == QLatin1String("ma_cross_up")
                                       ? QStringLiteral("up")
                                       : QStringLiteral("down");
            const qint64 fast = wholeNumber(record, "ma_fast").value_or(5);
            const qint64 slow = wholeNumber(record, "ma_slow").value_or(20);
            for (const qint64 length : {fast, slow})
                if (length < std::numeric_limits<int>::min() ||
                    length > std::numeric_limits<int>::max())
                    throw JsonFieldError("ma_fast");
            order.fastPeriod = int(fast);
            order.slowPeriod = int(slow);
        } else {
            order.kind = TriggerKind::timeAt;
            if (const std::optional<QDateTime> at = isoTime(record, "trigger_time")) {
                if (condition == QLatin1String("time_daily")) {
                    const QTime clock =
                        at->timeSpec() == Qt::LocalTime ? at->time() : at->toUTC().time();
                    order.dailyHHmm =
                        twoDigits(clock.hour()) + QLatin1Char(':') + twoDigits(clock.minute());
                } else {
                    order.onceAtEpoch = at->toSecsSinceEpoch();
                }
            }
        }
        const QString status = text(record, "status").value_or(QString());
        if (status == QLatin1String("paused"))
            order.status = TriggerStatus::paused;
        else if (status == QLatin1String("triggered") || status == QLatin1String("done"))
            order.status = TriggerStatus::done;
        order.id = QStringLiteral("cloud_") + cloudId;
        order.symbol = text(record, "symbol").value_or(QString());
        order.side = text(record, "side").value_or(QStringLiteral("buy"));
        order.lots = number(record, "lots").value_or(0.01);
        order.orderType = text(record, "order_type").value_or(QStringLiteral("market"));
        order.limitPrice = number(record, "price");
        order.sl = number(record, "sl");
        order.tp = number(record, "tp");
        order.note = text(record, "label").value_or(QString());
        const std::optional<QDateTime> created = isoTime(record, "created_at");
        order.createdEpoch = created ? created->toSecsSinceEpoch() : nowEpoch();
        if (JsonFields::find(record, "fired_at")) {
            const std::optional<QDateTime> fired = isoTime(record, "fired_at");
            order.firedEpoch = fired ? fired->toSecsSinceEpoch() : 0;
        }
        order.cloudId = cloudId;
        order.cloudSynced = true;
        order.ownerAccount = accountNumber;
        return order;
    } catch (const std::exception &error) {
        cloudDebug(QStringLiteral("from cloud map failed: ") + errorText(error));
    }
    return std::nullopt;
}

void TriggerEngine::_updateFromCloud(ConditionalOrder &order, const Json &record) const
{
    const QString status = OrderFields::text(record, "status").value_or(QString());
    if (status == QLatin1String("paused") && order.status == TriggerStatus::armed) {
        order.status = TriggerStatus::paused;
    } else if ((status == QLatin1String("triggered") || status == QLatin1String("done")) &&
               order.status != TriggerStatus::done) {
        order.status = TriggerStatus::done;
        if (!order.firedEpoch && JsonFields::find(record, "fired_at")) {
            const std::optional<QDateTime> fired = isoTime(record, "fired_at");
            order.firedEpoch = fired ? fired->toSecsSinceEpoch() : 0;
        }
    } else if (status == QLatin1String("active") && order.status == TriggerStatus::paused) {
        order.status = TriggerStatus::armed;
    }
    order.cloudSynced = true;
}
