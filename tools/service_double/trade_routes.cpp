/*
 * Connects HTTP routes to the trading state: it registers a handler per account scope, works out
 * the account and the user of a request, and turns a TradeAnswer into a response. Handlers wrapped
 * by withUser() run only for the logged-in user's own id.
 */
#include "trade_routes.h"

namespace TradeRoutes {

void addScoped(RouteTable &routes, const QByteArray &method, const QString &pattern,
               ScopedHandler handler)
{
    // One handler serves three routes, so each route's lambda shares ownership of it.
    const auto shared = std::make_shared<ScopedHandler>(std::move(handler));
    for (const char *prefix : {"/demo", "/real"}) {
        // Skips the slash: "/demo" gives the account "demo".
        const QString account = QString::fromLatin1(prefix + 1);
        routes.add(method, QStringLiteral("/api/v1") + QLatin1String(prefix) + pattern,
                   [shared, account](const DoubleRequest &request, const RouteParams &params) {
                       return (*shared)(request, params, account);
                   });
    }
    routes.add(method, QStringLiteral("/api/v1") + pattern,
               [shared](const DoubleRequest &request, const RouteParams &params) {
                   return (*shared)(request, params, std::nullopt);
               });
}

// The path prefix wins, then a text account_type in the body, then the query. A body saying
// "simulated" means "demo" even if the query says "real".
QString accountOf(const DoubleRequest &request, const std::optional<QString> &prefixAccount)
{
    if (prefixAccount)
        return *prefixAccount;
    if (const auto type = TradeJson::text(request.json(), "account_type"))
        return TradeJson::accountOf(*type);
    return TradeJson::accountOf(
        request.queryValue(QStringLiteral("account_type")).value_or(QString()));
}

DoubleResponse reply(const TradeAnswer &answer)
{
    return DoubleResponse::json(answer.body, answer.status);
}

DoubleResponse withLogin(const AuthBook &auth, const DoubleRequest &request,
                         const std::function<DoubleResponse(qint64 userId)> &handler)
{
    const std::optional<qint64> user = auth.authorize(request.header("authorization"));
    if (!user)
        return DoubleResponse::error(401, QStringLiteral("token invalid"));
    return handler(*user);
}

DoubleResponse withUser(const AuthBook &auth, const DoubleRequest &request,
                        const RouteParams &params,
                        const std::function<TradeAnswer(qint64 userId)> &handler)
{
    // Checks run in a fixed order: a bad token gives 401, an id that isn't a number 400, another
    // user's id 403.
    return withLogin(auth, request, [&](qint64 loginUser) {
        bool ok = false;
        const qint64 userId = params.value(QStringLiteral("userId")).toLongLong(&ok);
        if (!ok)
            return DoubleResponse::error(400, QStringLiteral("invalid user id"));
        if (userId != loginUser)
            return forbidden();
        return reply(handler(userId));
    });
}

DoubleResponse forbidden()
{
    return DoubleResponse::error(403, QStringLiteral("not your records"));
}

} // namespace TradeRoutes
