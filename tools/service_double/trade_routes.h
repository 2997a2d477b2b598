// Helpers of the trading route areas: account-scoped routes under "/demo", "/real" and, for a
// client with the account prefix switched off, under none; the login of a request and the user of
// a "/users/{userId}" route; a trading answer on the wire.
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

// Runs `handler` with the user of the request's Bearer token, as the service checks a login: a
// token it issued and has not revoked. Any other token, or none, answers 401.
DoubleResponse withLogin(const AuthBook &auth, const DoubleRequest &request,
                         const std::function<DoubleResponse(qint64 userId)> &handler);

// Runs `handler` with the {userId} of the route for a login of that very user: 400 when the id is
// no integer, 401 without a valid token, 403 for another user's token.
DoubleResponse withUser(const AuthBook &auth, const DoubleRequest &request,
                        const RouteParams &params,
                        const std::function<TradeAnswer(qint64 userId)> &handler);

// 403 for a login that acts on another user's records.
DoubleResponse forbidden();

} // namespace TradeRoutes
