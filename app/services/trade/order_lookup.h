// The look-up of an order request whose outcome is unknown (`ServiceOutcome::unknown`): what the
// request asked for, and what the account's open and pending orders, read after it went out, tell
// of it: done (with the order a create made), not done (the same request may go out again), or
// not known yet while the orders cannot be read. No time of the terminal's is compared with the
// service's: a create is told apart from older orders by the ids known before it went out.
#pragma once

#include "base/json.h"
#include "services/trade/order_match.h"

#include <QSet>
#include <QString>

#include <optional>

// What an order request asked of the service.
struct OrderAsk {
    enum class Kind { create, close, cancel, modify };
    Kind kind = Kind::create;
    // create: the order asked for, and the account's order and position ids listed before it
    // went out (none when they could not be read)
    OrderShape order;
    std::optional<QSet<QString>> known;
    // close, cancel and modify: the order acted on
    QString orderId;
    double lotsHeld = 0;              // close: the position's lots when the close went out
    std::optional<double> lotsClosed; // close in part: the lots to close; none closes it whole
    std::optional<double> stopLoss;   // modify: the levels asked for; none leaves a level as it
    std::optional<double> takeProfit; // was, 0 removes it

    // From a create-order request body.
    static OrderAsk create(const Json &body, std::optional<QSet<QString>> known);
    static OrderAsk close(QString orderId, double lotsHeld, std::optional<double> lotsClosed);
    static OrderAsk cancel(QString orderId);
    static OrderAsk modify(QString orderId, std::optional<double> stopLoss,
                           std::optional<double> takeProfit);
    // Both are creates of the same symbol, side, type and lots.
    bool sameOrderAs(const OrderAsk &other) const;
};

struct OrderCheck {
    enum class Found { done, notDone, notKnown };
    Found found = Found::notKnown;
    QString orderId; // create: the order it made
    QString orderNumber;
    bool loginEnded = false; // not known: the login it went out with is no longer valid
};

namespace OrderLookup {

// What `orders` (order maps of the account's open and pending orders, read after the request
// went out) tell of `ask`. A create is done when an order matches what was asked
// (`OrderMatch::matches`) whose id was not known before the request and is claimed by no other;
// a close when the position is gone or holds fewer lots than it did; a cancel when the
// order is neither pending nor open; a modify when the order holds every level asked for (a level
// the service does not list counts as 0, none set).
OrderCheck match(const OrderAsk &ask, const Json &orders);

// Orders the terminal knows it made, from an answer or an earlier look-up: never taken for the
// order of another request.
void claim(const QString &orderId);
bool claimed(const QString &orderId);
// For tests whose service double forgets its orders and numbers them anew.
void forgetClaimsForTests();

} // namespace OrderLookup
