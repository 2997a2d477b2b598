/*
 * Decides from a list of orders, read after a request went out, whether that request took effect.
 * The OrderAsk factories record what was asked, and match weighs it against the list by kind of
 * request. Creates are told apart by the ids known beforehand and by a process-wide set of claimed
 * ids. match only reads that set, so a caller that accepts a found order has to claim its id, or a
 * later look-up could take the same order again.
 */
#include "services/trade/order_lookup.h"

#include <QSet>

namespace {

// None stands for both a missing member and a null one, so callers can chain value_or to a second
// key.
std::optional<QString> textAt(const Json &map, const char *key)
{
    const auto it = map.find(key);
    if (it == map.end() || it->is_null())
        return std::nullopt;
    return JsonText::textOf(*it);
}

// A number written as text counts as absent here.
std::optional<double> numberAt(const Json &map, const char *key)
{
    const auto it = map.find(key);
    if (it == map.end() || !it->is_number())
        return std::nullopt;
    return it->get<double>();
}

// The result points into the list passed in, so it holds only while that list lives unchanged.
// "order_id" is consulted only when "id" is missing or null.
const Json *withId(const Json &orders, const QString &orderId)
{
    for (const Json &order : orders)
        if (order.is_object() &&
            textAt(order, "id").value_or(textAt(order, "order_id").value_or(QString())) == orderId)
            return &order;
    return nullptr;
}

// A stop loss or take profit as the order lists it: 0 when it has none.
double levelAt(const Json &order, const char *key)
{
    return numberAt(order, key).value_or(0);
}

// A level that was not asked for passes unchecked. Asking for 0 matches an order that lists no
// level, since levelAt reads that as 0.
bool holdsLevels(const Json &order, const OrderAsk &ask)
{
    return (!ask.stopLoss || OrderMatch::same(levelAt(order, "stop_loss"), *ask.stopLoss)) &&
           (!ask.takeProfit || OrderMatch::same(levelAt(order, "take_profit"), *ask.takeProfit));
}

// Built on first use and shared by the whole process. The set has no lock, so its users must stay
// on one thread.
QSet<QString> &claims()
{
    static QSet<QString> ids;
    return ids;
}

} // namespace

OrderAsk OrderAsk::create(const Json &body, std::optional<QSet<QString>> known)
{
    OrderAsk ask;
    ask.kind = Kind::create;
    ask.order.symbol = textAt(body, "symbol").value_or(QString());
    ask.order.side = textAt(body, "side").value_or(QString());
    ask.order.orderType = textAt(body, "order_type").value_or(QStringLiteral("market"));
    ask.order.lots = numberAt(body, "lots").value_or(0);
    // A market order keeps no price even if the body names one, so OrderMatch::matches will not
    // demand it of the fill.
    if (ask.order.orderType != QLatin1String("market"))
        ask.order.price = numberAt(body, "price");
    ask.known = std::move(known);
    return ask;
}

// Price and known ids are left out: two limit orders alike but for their price count as the same.
bool OrderAsk::sameOrderAs(const OrderAsk &other) const
{
    return kind == Kind::create && other.kind == Kind::create &&
           order.symbol.compare(other.order.symbol, Qt::CaseInsensitive) == 0 &&
           order.side.compare(other.order.side, Qt::CaseInsensitive) == 0 &&
           order.orderType == other.order.orderType &&
           OrderMatch::same(order.lots, other.order.lots);
}

OrderAsk OrderAsk::close(QString orderId, double lotsHeld, std::optional<double> lotsClosed)
{
    OrderAsk ask;
    ask.kind = Kind::close;
    ask.orderId = std::move(orderId);
    ask.lotsHeld = lotsHeld;
    ask.lotsClosed = lotsClosed;
    return ask;
}

OrderAsk OrderAsk::cancel(QString orderId)
{
    OrderAsk ask;
    ask.kind = Kind::cancel;
    ask.orderId = std::move(orderId);
    return ask;
}

OrderAsk OrderAsk::modify(QString orderId, std::optional<double> stopLoss,
                          std::optional<double> takeProfit)
{
    OrderAsk ask;
    ask.kind = Kind::modify;
    ask.orderId = std::move(orderId);
    ask.stopLoss = stopLoss;
    ask.takeProfit = takeProfit;
    return ask;
}

namespace OrderLookup {

OrderCheck match(const OrderAsk &ask, const Json &orders)
{
    using Found = OrderCheck::Found;
    // Without a list nothing can be told; the default result says notKnown.
    if (!orders.is_array())
        return {};
    switch (ask.kind) {
    case OrderAsk::Kind::create:
        for (const Json &order : orders) {
            if (!OrderMatch::matches(order, ask.order))
                continue;
            const QString id =
                textAt(order, "id").value_or(textAt(order, "order_id").value_or(QString()));
            // An order without an id could not be claimed, so it is passed over like one already
            // claimed or listed before the request.
            if (id.isEmpty() || claimed(id) || (ask.known && ask.known->contains(id)))
                continue;
            return {Found::done, id,
                    textAt(order, "order_number").value_or(textAt(order, "order_id").value_or(id))};
        }
        return {Found::notDone, {}, {}};
    case OrderAsk::Kind::close: {
        const Json *position = withId(orders, ask.orderId);
        const auto lots = position ? numberAt(*position, "lots") : std::nullopt;
        // Only a partial close accepts a smaller position. With 1.0 lots held and 0.4 to close, a
        // listed 0.6 is done and a listed 1.0 is not; same() keeps rounding noise from passing as
        // a reduction.
        const bool fewer = ask.lotsClosed && lots && *lots < ask.lotsHeld &&
                           !OrderMatch::same(*lots, ask.lotsHeld);
        return {!position || fewer ? Found::done : Found::notDone, ask.orderId, {}};
    }
    case OrderAsk::Kind::cancel:
        return {withId(orders, ask.orderId) ? Found::notDone : Found::done, ask.orderId, {}};
    case OrderAsk::Kind::modify: {
        // An order no longer listed holds no levels: the change could not have stayed.
        const Json *held = withId(orders, ask.orderId);
        return {held && holdsLevels(*held, ask) ? Found::done : Found::notDone, ask.orderId, {}};
    }
    }
    return {};
}

void claim(const QString &orderId)
{
    if (!orderId.isEmpty())
        claims().insert(orderId);
}

bool claimed(const QString &orderId)
{
    return claims().contains(orderId);
}

void forgetClaimsForTests()
{
    claims().clear();
}

} // namespace OrderLookup
