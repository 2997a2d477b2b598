/*
 * Converts grid sessions and their layers to JSON and back, and works out a session's counts and
 * profit from its layers. Every read goes through `member`, which treats an absent key and null
 * alike, and the `fromJson` functions then put a default in place of what is missing. Mistyped
 * numbers throw GridRecordError, which nothing here catches, so one bad number in a layer refuses
 * the whole session. Enumerations are stored by name, through tables that must stay in step with
 * the enum declarations.
 */
#include "services/automation/grid_session.h"

#include <QDateTime>

#include <algorithm>

#include <cmath>
#include <limits>

namespace {

// The position of the name is cast to the enum value, so "paused" at position 1 of `sessionNames`
// gives GridSessionStatus::paused. Unknown or empty text gives none, and the caller chooses the
// fallback.
template <typename E, size_t N>
std::optional<E> byName(const char *const (&names)[N], const QString &name)
{
    for (size_t i = 0; i < N; ++i)
        if (name == QLatin1String(names[i]))
            return E(i);
    return std::nullopt;
}

// Each table needs one name per enum value, in declaration order: `GridNames::of` indexes it
// without a bounds check, and a swapped pair would change the meaning of stored records.
const char *const modeNames[] = {"buy", "sell", "both"};
const char *const sessionNames[] = {"running", "paused", "stopped"};
const char *const layerNames[] = {"idle", "pending", "open", "closed", "cancelled", "error"};

// An unset value is written as null and the key is kept; `member` reads null as absent, so it
// comes back unset.
Json orNull(const std::optional<double> &value)
{
    return value ? Json(*value) : Json(nullptr);
}
Json orNull(const std::optional<qint64> &value)
{
    return value ? Json(*value) : Json(nullptr);
}
Json orNull(const std::optional<QString> &value)
{
    return value ? Json(JsonText::toStd(*value)) : Json(nullptr);
}

// The pointer refers into `object` and is valid only while that lives unchanged. A value that is
// not an object answers like one without the key.
const Json *member(const Json &object, const char *key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

// A name of an enumeration only counts when the value is that very text.
QString nameAt(const Json &object, const char *key)
{
    const Json *value = member(object, key);
    return value && value->is_string() ? JsonText::fromStd(value->get<std::string>()) : QString();
}

// Absent, null and non-boolean values answer false whichever value is wanted, so the caller picks
// the default by what it asks for.
bool exactly(const Json &object, const char *key, bool wanted)
{
    const Json *value = member(object, key);
    return value && value->is_boolean() && value->get<bool>() == wanted;
}

} // namespace

// ---- Names ----

QString GridNames::of(GridMode mode)
{
    return QLatin1String(modeNames[int(mode)]);
}
QString GridNames::of(GridSessionStatus status)
{
    return QLatin1String(sessionNames[int(status)]);
}
QString GridNames::of(GridLayerStatus status)
{
    return QLatin1String(layerNames[int(status)]);
}
std::optional<GridMode> GridNames::mode(const QString &name)
{
    return byName<GridMode>(modeNames, name);
}
std::optional<GridSessionStatus> GridNames::sessionStatus(const QString &name)
{
    return byName<GridSessionStatus>(sessionNames, name);
}
std::optional<GridLayerStatus> GridNames::layerStatus(const QString &name)
{
    return byName<GridLayerStatus>(layerNames, name);
}

// ---- Member reads ----

std::optional<double> GridJson::number(const Json &object, const char *key)
{
    const Json *value = member(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_number())
        throw GridRecordError(key);
    return value->get<double>();
}

std::optional<qint64> GridJson::integer(const Json &object, const char *key)
{
    const Json *value = member(object, key);
    if (!value)
        return std::nullopt;
    // The unsigned case has to come first, because the JSON library's `is_number_integer` is also
    // true for unsigned values, and one above the qint64 maximum would turn negative in the cast.
    if (value->is_number_unsigned()) {
        if (value->get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
            throw GridRecordError(key);
        return qint64(value->get<quint64>());
    }
    if (value->is_number_integer())
        return value->get<qint64>();
    if (!value->is_number())
        throw GridRecordError(key);
    // Truncation of a number no integer can hold would be undefined: such a record is refused.
    const double number = std::trunc(value->get<double>());
    // NaN passes any comparison as false, hence the separate finite test. The limit lies just
    // under 2^63, about 9.22e18, and holds for both signs; 3.9 becomes 3 and -3.9 becomes -3.
    if (!std::isfinite(number) || std::fabs(number) >= 9.2e18)
        throw GridRecordError(key);
    return qint64(number);
}

std::optional<QString> GridJson::text(const Json &object, const char *key)
{
    const Json *value = member(object, key);
    if (!value)
        return std::nullopt;
    // The type is not checked here, conversion being left to `textOf`; `nameAt` serves the keys
    // that must hold real text.
    return JsonText::textOf(*value);
}

// ---- Layer ----

Json GridLayer::toJson() const
{
    return Json{{"index", index},
                {"side", JsonText::toStd(side)},
                {"price", price},
                {"status", JsonText::toStd(GridNames::of(status))},
                {"order_id", orNull(orderId)},
                {"order_number", orNull(orderNumber)},
                {"filled_price", orNull(filledPrice)},
                {"take_profit", orNull(takeProfit)},
                {"stop_loss", orNull(stopLoss)},
                {"cycles", cycles},
                {"realized_profit", realizedProfit},
                {"profit_order_id", orNull(profitOrderId)},
                {"error", orNull(error)}};
}

GridLayer GridLayer::fromJson(const Json &map)
{
    GridLayer layer;
    layer.index = GridJson::integer(map, "index").value_or(0);
    layer.side = GridJson::text(map, "side").value_or(QStringLiteral("buy"));
    layer.price = GridJson::number(map, "price").value_or(0);
    // An unknown status becomes error and not the struct's default of idle, since `_placePlanned`
    // may order an idle layer that has no order id.
    layer.status = GridNames::layerStatus(nameAt(map, "status")).value_or(GridLayerStatus::error);
    layer.orderId = GridJson::text(map, "order_id");
    layer.orderNumber = GridJson::text(map, "order_number");
    layer.filledPrice = GridJson::number(map, "filled_price");
    layer.takeProfit = GridJson::number(map, "take_profit");
    layer.stopLoss = GridJson::number(map, "stop_loss");
    layer.cycles = GridJson::integer(map, "cycles").value_or(0);
    layer.realizedProfit = GridJson::number(map, "realized_profit").value_or(0);
    layer.profitOrderId = GridJson::text(map, "profit_order_id");
    layer.error = GridJson::text(map, "error");
    return layer;
}

// ---- Session ----

GridSession::GridSession(QString id, std::optional<qint64> created)
    : id(std::move(id)), createdEpoch(created.value_or(QDateTime::currentSecsSinceEpoch()))
{
}

qint64 GridSession::pendingOrderCount() const
{
    return std::count_if(gridLayers.begin(), gridLayers.end(), [](const GridLayer &layer) {
        return layer.status == GridLayerStatus::pending;
    });
}

qint64 GridSession::openCount() const
{
    return std::count_if(gridLayers.begin(), gridLayers.end(), [](const GridLayer &layer) {
        return layer.status == GridLayerStatus::open;
    });
}

qint64 GridSession::totalCycles() const
{
    qint64 total = 0;
    for (const GridLayer &layer : gridLayers)
        total += layer.cycles;
    return total;
}

double GridSession::realizedPnl() const
{
    double total = 0;
    // A cycle earns one step: 3 cycles at step 0.001, 0.01 lots and contract size 100000 give 3 *
    // 0.001 * 0.01 * 100000 = 3.
    for (const GridLayer &layer : gridLayers)
        total += double(layer.cycles) * step * lots * contractSize;
    return total;
}

double GridSession::realizedCashPnl() const
{
    // Reported and theoretical profits are never mixed. With two layers of 2 cycles each, of which
    // only one has a profit order, reporting 1.8, the result is 1.8 and the other layer adds
    // nothing.
    bool reported = false;
    double total = 0;
    for (const GridLayer &layer : gridLayers) {
        if (!layer.profitOrderId)
            continue;
        // The id marks a report, not the amount, so a reported profit of 0 still rules out the
        // theoretical figure.
        reported = true;
        total += layer.realizedProfit;
    }
    return reported ? total : realizedPnl();
}

double GridSession::floatingPnl(std::optional<double> bid, std::optional<double> ask) const
{
    double total = 0;
    for (const GridLayer &layer : gridLayers) {
        if (layer.status != GridLayerStatus::open)
            continue;
        // A buy is valued at the bid and a sell at the ask, the prices at which each would close.
        // A buy filled at 1.1000 with the bid at 1.1020, 0.01 lots and contract size 100000 gives
        // 2. A layer whose quote is missing adds 0.
        const double entry = layer.filledPrice.value_or(layer.price);
        if (layer.isBuy() && bid)
            total += (*bid - entry) * lots * contractSize;
        else if (!layer.isBuy() && ask)
            total += (entry - *ask) * lots * contractSize;
    }
    return total;
}

Json GridSession::toJson() const
{
    // These are the layer records under "grid_layers"; "layers" holds only the configured number,
    // and neither is derived from the other.
    Json layersJson = Json::array();
    for (const GridLayer &layer : gridLayers)
        layersJson.push_back(layer.toJson());
    return Json{{"id", JsonText::toStd(id)},
                {"mode", JsonText::toStd(GridNames::of(mode))},
                {"status", JsonText::toStd(GridNames::of(status))},
                {"symbol", JsonText::toStd(symbol)},
                {"lower", lower},
                {"upper", upper},
                {"step", step},
                {"layers", layers},
                {"lots", lots},
                {"stop_loss", orNull(stopLoss)},
                {"stop_loss_sell", orNull(stopLossSell)},
                {"close_on_stop", closeOnStop},
                {"contract_size", contractSize},
                {"note", JsonText::toStd(note)},
                {"created", createdEpoch},
                {"stopped", orNull(stoppedEpoch)},
                {"stop_reason", orNull(stopReason)},
                {"stop_price", orNull(stopPrice)},
                {"valid_until", orNull(validUntil)},
                {"owner", orNull(ownerAccount)},
                {"cloud_id", orNull(cloudId)},
                {"cloud_synced", cloudSynced},
                {"hosted", hosted},
                {"grid_layers", std::move(layersJson)}};
}

GridSession GridSession::fromJson(const Json &map)
{
    // Without a "created" value the constructor takes the current time, so such a record gets a
    // new creation time on each read.
    GridSession session(GridJson::text(map, "id").value_or(QString()),
                        GridJson::integer(map, "created"));
    session.mode = GridNames::mode(nameAt(map, "mode")).value_or(GridMode::both);
    // A missing or unknown status reads as stopped, although a new session starts as running, so a
    // damaged record does not come back as a running grid.
    session.status =
        GridNames::sessionStatus(nameAt(map, "status")).value_or(GridSessionStatus::stopped);
    session.symbol = GridJson::text(map, "symbol").value_or(QString());
    session.lower = GridJson::number(map, "lower").value_or(0);
    session.upper = GridJson::number(map, "upper").value_or(0);
    session.step = GridJson::number(map, "step").value_or(0);
    session.layers = GridJson::integer(map, "layers").value_or(5);
    session.lots = GridJson::number(map, "lots").value_or(0.01);
    session.stopLoss = GridJson::number(map, "stop_loss");
    session.stopLossSell = GridJson::number(map, "stop_loss_sell");
    // Only a literal false turns this off; absent, null or mistyped values leave it on. The two
    // flags read with `exactly` below work the other way round and need a literal true.
    session.closeOnStop = !exactly(map, "close_on_stop", false);
    session.contractSize = GridJson::number(map, "contract_size").value_or(100000);
    session.note = GridJson::text(map, "note").value_or(QString());
    session.stoppedEpoch = GridJson::integer(map, "stopped");
    session.stopReason = GridJson::text(map, "stop_reason");
    session.stopPrice = GridJson::number(map, "stop_price");
    session.validUntil = GridJson::integer(map, "valid_until");
    session.ownerAccount = GridJson::text(map, "owner");
    session.cloudId = GridJson::text(map, "cloud_id");
    session.cloudSynced = exactly(map, "cloud_synced", true);
    session.hosted = exactly(map, "hosted", true);
    const Json *layersJson = member(map, "grid_layers");
    // Elements that are not objects are skipped, and the stored order of the rest is kept without
    // sorting, so the file must already hold the lowest price first.
    if (layersJson && layersJson->is_array())
        for (const Json &element : *layersJson)
            if (element.is_object())
                session.gridLayers.append(GridLayer::fromJson(element));
    return session;
}
