/*
 * Compares one listed order with the shape of a requested one. matches reads members through two
 * tolerant helpers and rejects on the first difference, leaving the price for last; same supplies
 * the tolerance for lots and prices.
 */
#include "services/trade/order_match.h"

#include <cmath>

namespace {

QString shapeText(const Json &order, const char *key)
{
    const auto it = order.find(key);
    return it == order.end() || it->is_null() ? QString() : JsonText::textOf(*it);
}

std::optional<double> shapeNumber(const Json &order, const char *key)
{
    const auto it = order.find(key);
    if (it == order.end() || !it->is_number())
        return std::nullopt;
    return it->get<double>();
}

} // namespace

namespace OrderMatch {

bool same(double a, double b)
{
    // The tolerance is 1e-9 up to size 1 and grows with the values beyond it: near 2000 it is
    // 0.000002, so 2000 and 2000.000001 are the same. NaN equals nothing.
    return std::fabs(a - b) <= 1e-9 * std::max({1.0, std::fabs(a), std::fabs(b)});
}

bool matches(const Json &order, const OrderShape &shape)
{
    if (!order.is_object())
        return false;
    QString side = shapeText(order, "side");
    // Some orders may carry the side under "type" instead.
    if (side.isEmpty())
        side = shapeText(order, "type");
    const auto lots = shapeNumber(order, "lots");
    if (shapeText(order, "symbol").compare(shape.symbol, Qt::CaseInsensitive) != 0 ||
        side.compare(shape.side, Qt::CaseInsensitive) != 0 || !lots || !same(*lots, shape.lots))
        return false;
    if (const QString type = shapeText(order, "order_type");
        !type.isEmpty() && type.compare(shape.orderType, Qt::CaseInsensitive) != 0)
        return false;
    if (!shape.price)
        return true;
    // For a limit at 1900 listed with price 1912 and open_price 1900, the second key gives the
    // match.
    for (const char *key : {"price", "open_price"})
        if (const auto value = shapeNumber(order, key); value && same(*value, *shape.price))
            return true;
    return false;
}

} // namespace OrderMatch
