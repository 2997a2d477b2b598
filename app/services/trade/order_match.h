// Whether an order in the service's lists is the one that a request asked for: the same symbol,
// side, type and lots, and a pending order's price. The order look-up of an unknown outcome and
// the grid's placement journal both judge by it.
#pragma once

#include "base/json.h"

#include <QString>

#include <optional>

struct OrderShape {
    QString symbol;
    QString side; // "buy" or "sell"
    QString orderType = QStringLiteral("market");
    double lots = 0;
    std::optional<double> price; // a pending order's price; none for a market order
};

namespace OrderMatch {

// Two prices or lot sizes that the service writes back from the same number.
bool same(double a, double b);

// A filled limit may list its fill as the open price and the market as its price; an order that
// names no type is taken for any.
bool matches(const Json &order, const OrderShape &shape);

} // namespace OrderMatch
