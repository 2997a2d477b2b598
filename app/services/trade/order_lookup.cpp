#include "services/trade/order_lookup.h"

#include <QDateTime>
#include <QSet>
#include <QTimeZone>

#include <cmath>

namespace {

std::optional<QString> textAt(const Json &map, const char *key)
{
    const auto it = map.find(key);
    if (it == map.end() || it->is_null())
        return std::nullopt;
    return JsonText::textOf(*it);
}

std::optional<double> numberAt(const Json &map, const char *key)
{
    const auto it = map.find(key);
    if (it == map.end() || !it->is_number())
        return std::nullopt;
    return it->get<double>();
}

bool same(double a, double b)
{
    return std::fabs(a - b) <= 1e-9 * std::max({1.0, std::fabs(a), std::fabs(b)});
}

// The service writes its times in UTC, also those without a zone.
std::optional<qint64> createdAt(const Json &order)
{
    QString text = textAt(order, "created_at").value_or(QString()).trimmed();
    if (!text.contains(QLatin1Char('T')))
        text.replace(QLatin1Char(' '), QLatin1Char('T'));
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid())
        return std::nullopt;
    if (time.timeSpec() == Qt::LocalTime)
        time.setTimeZone(QTimeZone::utc());
    return time.toSecsSinceEpoch();
}

const Json *withId(const Json &orders, const QString &orderId)
{
    for (const Json &order : orders)
        if (order.is_object() &&
            textAt(order, "id").value_or(textAt(order, "order_id").value_or(QString())) == orderId)
            return &order;
    return nullptr;
}

bool madeFor(const Json &order, const OrderAsk &ask)
{
    const QString side = textAt(order, "side").value_or(textAt(order, "type").value_or(QString()));
    const auto lots = numberAt(order, "lots");
    if (textAt(order, "symbol").value_or(QString()).compare(ask.symbol, Qt::CaseInsensitive) != 0 ||
        side.compare(ask.side, Qt::CaseInsensitive) != 0 || !lots || !same(*lots, ask.lots))
        return false;
    if (const auto type = textAt(order, "order_type"); type && *type != ask.orderType)
        return false;
    if (ask.price) {
        // A filled limit lists its fill as the open price and the market as its price.
        const auto price = numberAt(order, "price");
        const auto open = numberAt(order, "open_price");
        if (!(price && same(*price, *ask.price)) && !(open && same(*open, *ask.price)))
            return false;
    }
    const auto created = createdAt(order);
    return !created || *created >= ask.sentAt - OrderLookup::clockSlack;
}

// A stop loss or take profit as the order lists it: 0 when it has none.
double levelAt(const Json &order, const char *key)
{
    return numberAt(order, key).value_or(0);
}

bool holdsLevels(const Json &order, const OrderAsk &ask)
{
    return (!ask.stopLoss || same(levelAt(order, "stop_loss"), *ask.stopLoss)) &&
           (!ask.takeProfit || same(levelAt(order, "take_profit"), *ask.takeProfit));
}

QSet<QString> &claims()
{
    static QSet<QString> ids;
    return ids;
}

} // namespace

OrderAsk OrderAsk::create(const Json &body, qint64 sentAt)
{
    OrderAsk ask;
    ask.kind = Kind::create;
    ask.symbol = textAt(body, "symbol").value_or(QString());
    ask.side = textAt(body, "side").value_or(QString());
    ask.orderType = textAt(body, "order_type").value_or(QStringLiteral("market"));
    ask.lots = numberAt(body, "lots").value_or(0);
    if (ask.orderType != QLatin1String("market"))
        ask.price = numberAt(body, "price");
    ask.sentAt = sentAt;
    return ask;
}

OrderAsk OrderAsk::close(QString orderId, double lotsHeld, std::optional<double> lotsClosed,
                         qint64 sentAt)
{
    OrderAsk ask;
    ask.kind = Kind::close;
    ask.orderId = std::move(orderId);
    ask.lotsHeld = lotsHeld;
    ask.lotsClosed = lotsClosed;
    ask.sentAt = sentAt;
    return ask;
}

OrderAsk OrderAsk::cancel(QString orderId, qint64 sentAt)
{
    OrderAsk ask;
    ask.kind = Kind::cancel;
    ask.orderId = std::move(orderId);
    ask.sentAt = sentAt;
    return ask;
}

OrderAsk OrderAsk::modify(QString orderId, std::optional<double> stopLoss,
                          std::optional<double> takeProfit, qint64 sentAt)
{
    OrderAsk ask;
    ask.kind = Kind::modify;
    ask.orderId = std::move(orderId);
    ask.stopLoss = stopLoss;
    ask.takeProfit = takeProfit;
    ask.sentAt = sentAt;
    return ask;
}

namespace OrderLookup {

OrderCheck match(const OrderAsk &ask, const Json &orders)
{
    using Found = OrderCheck::Found;
    if (!orders.is_array())
        return {};
    switch (ask.kind) {
    case OrderAsk::Kind::create:
        for (const Json &order : orders) {
            if (!order.is_object() || !madeFor(order, ask))
                continue;
            const QString id =
                textAt(order, "id").value_or(textAt(order, "order_id").value_or(QString()));
            if (id.isEmpty() || claimed(id))
                continue;
            return {Found::done, id,
                    textAt(order, "order_number").value_or(textAt(order, "order_id").value_or(id))};
        }
        return {Found::notDone, {}, {}};
    case OrderAsk::Kind::close: {
        const Json *position = withId(orders, ask.orderId);
        const auto lots = position ? numberAt(*position, "lots") : std::nullopt;
        const bool fewer =
            ask.lotsClosed && lots && *lots < ask.lotsHeld && !same(*lots, ask.lotsHeld);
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
