/*
 * Converts conditional orders to their stored JSON records and back, and builds their one-line
 * labels. Enum values are stored by name, through two arrays indexed by the enum's number. Reading
 * goes through the field helpers, where a missing or null member leaves the struct's default and a
 * wrongly typed number throws, which abandons the whole record.
 */
#include "services/automation/conditional_order.h"

#include "base/json_fields.h"
#include "services/trade/zoln_symbols.h"

#include <QDateTime>

#include <cmath>
#include <limits>

namespace {

// Both arrays must follow the order of their enums, because the position is the value: timeAt is 2
// and reads kindNames[2]. An enum value added without a name would index past the end.
const char *const kindNames[] = {"priceCross", "indicatorCross", "timeAt"};
const char *const statusNames[] = {"armed", "done", "fired", "paused", "disabled"};

Json optionalText(const std::optional<QString> &value)
{
    return value ? Json(JsonText::toStd(*value)) : Json();
}

int period(const Json &map, const char *key, int fallback)
{
    const std::optional<qint64> value = OrderFields::wholeNumber(map, key);
    if (!value)
        return fallback;
    // A plain cast would silently change a larger value: 3000000000 fits 64 bits but not an int,
    // so it throws.
    if (*value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max())
        throw JsonFieldError(key);
    return int(*value);
}

} // namespace

QString triggerKindName(TriggerKind kind)
{
    return QLatin1String(kindNames[int(kind)]);
}

QString triggerStatusName(TriggerStatus status)
{
    return QLatin1String(statusNames[int(status)]);
}

std::optional<TriggerKind> triggerKindFromName(const QString &name)
{
    // The index found is cast straight to the enum, so "indicatorCross" at 1 gives TriggerKind(1).
    // The comparison is exact, including case.
    for (int i = 0; i < int(std::size(kindNames)); ++i)
        if (name == QLatin1String(kindNames[i]))
            return TriggerKind(i);
    return std::nullopt;
}

std::optional<TriggerStatus> triggerStatusFromName(const QString &name)
{
    for (int i = 0; i < int(std::size(statusNames)); ++i)
        if (name == QLatin1String(statusNames[i]))
            return TriggerStatus(i);
    return std::nullopt;
}

qint64 currentEpochSecond()
{
    return QDateTime::currentMSecsSinceEpoch() / 1000;
}

namespace OrderFields {

std::optional<double> number(const Json &map, const char *key)
{
    const Json *value = JsonFields::find(map, key);
    if (!value)
        return std::nullopt;
    if (!value->is_number())
        throw JsonFieldError(key);
    return value->get<double>();
}

std::optional<qint64> wholeNumber(const Json &map, const char *key)
{
    const Json *value = JsonFields::find(map, key);
    if (!value)
        return std::nullopt;
    // Integers do not pass through a double, which cannot hold all of them beyond 2^53.
    if (value->is_number_integer())
        return value->get<qint64>();
    if (!value->is_number_float())
        throw JsonFieldError(key);
    // Truncation goes toward zero: 1714521600.9 becomes 1714521600 and -1.5 becomes -1. The lower
    // limit is itself a valid 64-bit value, so only values below it are refused.
    const double whole = std::trunc(value->get<double>());
    // 2^63 is the first value past the range; converting it or more would be undefined.
    if (!std::isfinite(whole) || whole >= 9223372036854775808.0 || whole < -9223372036854775808.0)
        throw JsonFieldError(key);
    return qint64(whole);
}

// Unlike the numeric readers this does not insist on a type: an id stored as the number 42 is read
// as "42".
std::optional<QString> text(const Json &map, const char *key)
{
    const Json *value = JsonFields::find(map, key);
    if (!value)
        return std::nullopt;
    return JsonText::textOf(*value);
}

} // namespace OrderFields

// Several keys differ from the field names, such as "fast" for fastPeriod and "cross" for
// crossDirection. fromJson() reads the same strings, so a key has to change in both places.
Json ConditionalOrder::toJson() const
{
    return Json{{"id", JsonText::toStd(id)},
                {"kind", JsonText::toStd(triggerKindName(kind))},
                {"status", JsonText::toStd(triggerStatusName(status))},
                {"symbol", JsonText::toStd(symbol)},
                {"side", JsonText::toStd(side)},
                {"lots", lots},
                {"target", target},
                {"direction", JsonText::toStd(direction)},
                {"fast", fastPeriod},
                {"slow", slowPeriod},
                {"cross", JsonText::toStd(crossDirection)},
                {"once", JsonText::optional(onceAtEpoch)},
                {"daily", optionalText(dailyHHmm)},
                {"order_type", JsonText::toStd(orderType)},
                {"limit_price", JsonText::optional(limitPrice)},
                {"sl", JsonText::optional(sl)},
                {"tp", JsonText::optional(tp)},
                {"note", JsonText::toStd(note)},
                {"created", createdEpoch},
                {"fired", JsonText::optional(firedEpoch)},
                {"error", optionalText(lastError)},
                {"cloudId", optionalText(cloudId)},
                {"cloudSynced", cloudSynced},
                {"ownerAccount", optionalText(ownerAccount)}};
}

ConditionalOrder ConditionalOrder::fromJson(const Json &map)
{
    using namespace OrderFields;
    // The fresh order supplies the fallbacks below, which keeps the defaults in the struct alone.
    ConditionalOrder order;
    order.id = text(map, "id").value_or(QString());
    order.kind = triggerKindFromName(text(map, "kind").value_or(QString()))
                     .value_or(TriggerKind::priceCross);
    order.status = triggerStatusFromName(text(map, "status").value_or(QString()))
                       .value_or(TriggerStatus::armed);
    order.symbol = text(map, "symbol").value_or(QString());
    order.side = text(map, "side").value_or(order.side);
    order.lots = number(map, "lots").value_or(order.lots);
    order.target = number(map, "target").value_or(order.target);
    order.direction = text(map, "direction").value_or(order.direction);
    order.fastPeriod = period(map, "fast", order.fastPeriod);
    order.slowPeriod = period(map, "slow", order.slowPeriod);
    order.crossDirection = text(map, "cross").value_or(order.crossDirection);
    order.onceAtEpoch = wholeNumber(map, "once");
    order.dailyHHmm = text(map, "daily");
    order.orderType = text(map, "order_type").value_or(order.orderType);
    order.limitPrice = number(map, "limit_price");
    order.sl = number(map, "sl");
    order.tp = number(map, "tp");
    order.note = text(map, "note").value_or(QString());
    // The default was taken when the order was constructed above, so a record without this key
    // gets the time of reading.
    order.createdEpoch = wholeNumber(map, "created").value_or(order.createdEpoch);
    order.firedEpoch = wholeNumber(map, "fired");
    order.lastError = text(map, "error");
    order.cloudId = text(map, "cloudId");
    // Only a JSON true counts; 1 or "true" reads as false and does not throw.
    const Json *synced = JsonFields::find(map, "cloudSynced");
    order.cloudSynced = synced && synced->is_boolean() && synced->get<bool>();
    order.ownerAccount = text(map, "ownerAccount");
    return order;
}

QString ConditionalOrder::label() const
{
    const QString arrow = QStringLiteral(" → ");
    switch (kind) {
    case TriggerKind::priceCross:
        // The digits are looked up by the upper-case symbol while the label keeps the stored
        // spelling. A direction other than "above" is shown as "<=".
        return symbol + QStringLiteral(" bid") +
               (direction == QLatin1String("above") ? QStringLiteral(">=") : QStringLiteral("<=")) +
               QString::number(target, 'f', int(ZolnSymbols::digits(symbol.toUpper()))) + arrow +
               side;
    case TriggerKind::indicatorCross:
        return symbol + QStringLiteral(" MA") + QString::number(fastPeriod) +
               (crossDirection == QLatin1String("up") ? QStringLiteral("↑") : QStringLiteral("↓")) +
               QStringLiteral(" MA") + QString::number(slowPeriod) + arrow + side;
    case TriggerKind::timeAt:
        break;
    }
    // A daily time takes precedence; without one the label says "once" and leaves the moment
    // itself out.
    const QString when = dailyHHmm ? QStringLiteral("daily ") + *dailyHHmm : QStringLiteral("once");
    return when + arrow + side + QLatin1Char(' ') + symbol;
}

void ConditionalOrder::assignId(const QString &newId)
{
    if (id.isEmpty())
        id = newId;
}
