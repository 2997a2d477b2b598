// Helpers of the trading route areas: account-scoped routes under "/demo", "/real" and, for a
// client with the account prefix switched off, under none; the user of a "/users/{userId}" route;
// a trading answer on the wire.
#pragma once

#include "routes.h"
#include "trade_answer.h"

#include <functional>
#include <optional>

namespace TradeRoutes {

// The account of a route: "demo" or "real" from its prefix, none without one.
using ScopedHandler = std::function<DoubleResponse(const DoubleRequest &, const RouteParams &,
                                                   const std::optional<QString> &account)>;

// Registers `pattern` (after "/api/v1") three times: under "/demo", under "/real" and bare.
void addScoped(RouteTable &routes, const QByteArray &method, const QString &pattern,
               ScopedHandler handler);

// The account of an account-scoped request: its prefix's, else the body's or the query's
// `account_type` ("real" gives "real", anything else "demo").
QString accountOf(const DoubleRequest &request, const std::optional<QString> &prefixAccount);

// Answers `answer` on the wire.
DoubleResponse reply(const TradeAnswer &answer);

// Runs `handler` with the {userId} of the route, or answers 400 when it is no integer.
DoubleResponse withUser(const RouteParams &params,
                        const std::function<TradeAnswer(qint64 userId)> &handler);

} // namespace TradeRoutes
