// Favourites, price alerts, signals and follow trades, announcements and news.
#include "service_feeds.h"
#include "trade_routes.h"
#include "trading_state.h"

using namespace TradeRoutes;

namespace {

// A missing parameter turns into an empty string, which toInt() rejects just as it rejects "abc"
// or a number too large for int, so all of these end in the fallback. The range is not checked
// here: "page=-3" comes back as -3.
int queryInt(const DoubleRequest &request, const char *name, int fallback)
{
    // toInt() gives 0 when it fails, so ok is what tells a real "0" from text that is no number.
    bool ok = false;
    const int value = request.queryValue(QLatin1String(name)).value_or(QString()).toInt(&ok);
    return ok ? value : fallback;
}

} // namespace

// Registers three kinds of handler. userRoute resolves the user through withUser from the request
// and its path, tokenRoute gets the user from withLogin, and the routes added straight to the
// table answer without demanding a login. The handlers keep references into context.state, so that
// state must outlive the route table.
void addListRoutes(RouteContext &context)
{
    // These names are references into context.state. A lambda that captures one by reference is
    // bound to the object itself, so the handlers still work after this function returns; a local
    // copy in its place would leave them dangling.
    TradingState &trading = context.state.trading;
    UserLists &lists = trading.lists;
    SignalDesk &desk = trading.signalDesk;
    RouteTable &routes = context.routes;

    const AuthBook &auth = context.state.auth;
    using Run = std::function<TradeAnswer(const DoubleRequest &, const RouteParams &, qint64)>;
    // The stored handler copies run, because the parameter is gone once userRoute returns. Each
    // pattern passed here contains {userId} and gets the version prefix:
    // "/users/{userId}/favorites" is registered as "/api/v1/users/{userId}/favorites".
    const auto userRoute = [&routes, &auth](const QByteArray &method, const QString &pattern,
                                            Run run) {
        routes.add(method, QStringLiteral("/api/v1") + pattern,
                   [run, &auth](const DoubleRequest &request, const RouteParams &params) {
                       return withUser(auth, request, params,
                                       [&](qint64 userId) { return run(request, params, userId); });
                   });
    };
    // Signal routes carry no user id: they act for the user of the login's token.
    const auto tokenRoute = [&routes, &auth](const QByteArray &method, const QString &pattern,
                                             Run run) {
        routes.add(method, QStringLiteral("/api/v1") + pattern,
                   [run, &auth](const DoubleRequest &request, const RouteParams &params) {
                       // The callback given to withLogin returns a finished response, so the
                       // TradeAnswer goes through reply() here, while withUser above is given the
                       // bare TradeAnswer.
                       return withLogin(auth, request, [&](qint64 user) {
                           return reply(run(request, params, user));
                       });
                   });
    };
    // The handlers below capture this helper by value, since it is a local of this function and a
    // reference to it would dangle after the return.
    const auto param = [](const RouteParams &params, const char *name) {
        return params.value(QLatin1String(name));
    };

    userRoute("GET", QStringLiteral("/users/{userId}/favorites"),
              [&lists](const DoubleRequest &, const RouteParams &, qint64 user) {
                  return lists.favorites(user);
              });
    userRoute("POST", QStringLiteral("/users/{userId}/favorites"),
              [&lists](const DoubleRequest &request, const RouteParams &, qint64 user) {
                  return lists.addFavorite(user, request.json());
              });
    // The symbol is passed on as the path spells it; unlike the market routes, this handler does
    // not turn it into upper case.
    userRoute("DELETE", QStringLiteral("/users/{userId}/favorites/{symbol}"),
              [&lists, param](const DoubleRequest &, const RouteParams &params, qint64 user) {
                  return lists.removeFavorite(user, param(params, "symbol"));
              });

    userRoute("GET", QStringLiteral("/users/{userId}/price-alerts"),
              [&lists](const DoubleRequest &, const RouteParams &, qint64 user) {
                  return lists.priceAlerts(user);
              });
    userRoute("POST", QStringLiteral("/users/{userId}/price-alerts"),
              [&lists](const DoubleRequest &request, const RouteParams &, qint64 user) {
                  return lists.createPriceAlert(user, request.json());
              });
    // The path alone names the alert to change. The body goes on whole, and an id inside it is not
    // looked at here.
    userRoute(
        "PUT", QStringLiteral("/users/{userId}/price-alerts/{alertId}"),
        [&lists, param](const DoubleRequest &request, const RouteParams &params, qint64 user) {
            return lists.updatePriceAlert(user, param(params, "alertId"), request.json());
        });
    userRoute("DELETE", QStringLiteral("/users/{userId}/price-alerts/{alertId}"),
              [&lists, param](const DoubleRequest &, const RouteParams &params, qint64 user) {
                  return lists.deletePriceAlert(user, param(params, "alertId"));
              });

    // The published signals are public: without a valid login nothing is marked as the user's.
    routes.add("GET", QStringLiteral("/api/v1/signals"),
               [&desk, &auth](const DoubleRequest &request, const RouteParams &) {
                   // User 0 stands for "no login", so a missing or rejected token still gets the
                   // list instead of an error.
                   const qint64 user = auth.authorize(request.header("authorization")).value_or(0);
                   // Without a query this asks for page 1 with a page_size of 20, and unreadable
                   // numbers fall back to the same values. Readable ones are passed on as they
                   // are.
                   return reply(desk.published(queryInt(request, "page", 1),
                                               queryInt(request, "page_size", 20), user));
               });
    tokenRoute("POST", QStringLiteral("/signals/{signalId}/follow"),
               [&desk, param](const DoubleRequest &, const RouteParams &params, qint64 user) {
                   return desk.follow(user, param(params, "signalId"));
               });
    tokenRoute("DELETE", QStringLiteral("/signals/{signalId}/follow"),
               [&desk, param](const DoubleRequest &, const RouteParams &params, qint64 user) {
                   return desk.unfollow(user, param(params, "signalId"));
               });
    tokenRoute("GET", QStringLiteral("/signal-subscriptions"),
               [&desk](const DoubleRequest &, const RouteParams &, qint64 user) {
                   return desk.subscriptions(user);
               });
    // The provider is not in this path, unlike in the DELETE and auto-trade routes, so
    // saveSubscription has only the body to take it from.
    tokenRoute("POST", QStringLiteral("/signal-subscriptions"),
               [&desk](const DoubleRequest &request, const RouteParams &, qint64 user) {
                   return desk.saveSubscription(user, request.json());
               });
    tokenRoute("DELETE", QStringLiteral("/signal-subscriptions/{providerId}"),
               [&desk, param](const DoubleRequest &, const RouteParams &params, qint64 user) {
                   return desk.unsubscribe(user, param(params, "providerId"));
               });
    tokenRoute(
        "PUT", QStringLiteral("/signal-auto-trade/{providerId}"),
        [&desk, param](const DoubleRequest &request, const RouteParams &params, qint64 user) {
            return desk.updateAutoTrade(user, param(params, "providerId"), request.json());
        });
    tokenRoute("GET", QStringLiteral("/signal-follow-trades"),
               [&desk](const DoubleRequest &, const RouteParams &, qint64 user) {
                   return desk.followTrades(user);
               });
    tokenRoute("GET", QStringLiteral("/signal-follow-trades/stats"),
               [&desk](const DoubleRequest &, const RouteParams &, qint64 user) {
                   return desk.followStats(user);
               });
    tokenRoute("POST", QStringLiteral("/signal-follow-trades/{tradeId}/close"),
               [&desk, param](const DoubleRequest &, const RouteParams &params, qint64 user) {
                   return desk.closeFollowTrade(user, param(params, "tradeId"));
               });

    routes.add("GET", QStringLiteral("/api/v1/announcements"),
               [](const DoubleRequest &, const RouteParams &) {
                   return reply(TradeAnswer::ok(ServiceFeeds::announcements()));
               });
    // The path lies outside "/api/v1", which both helpers above would prepend, so it is written
    // out in full and added directly.
    routes.add("GET", QStringLiteral("/api/news/articles"),
               [](const DoubleRequest &request, const RouteParams &) {
                   // The fallback is applied before the clamp: no limit gives 20, "0" and "-5"
                   // give 1, and "500" gives 100.
                   const int limit = std::clamp(queryInt(request, "limit", 20), 1, 100);
                   // An absent lang counts as English. Other text is passed on unchecked, and
                   // newsArticles looks only at how it begins, so "fr" gets the English articles
                   // too.
                   const QString lang = request.queryValue(QStringLiteral("lang")).value_or("en");
                   return reply(TradeAnswer::ok(
                       Json{{"articles", ServiceFeeds::newsArticles(lang, limit)}}));
               });
}
