// The service's engines: hosted grid sessions with their events, and conditional orders.
#include "trade_routes.h"
#include "trading_state.h"

using namespace TradeRoutes;

namespace {

using Run = std::function<TradeAnswer(const DoubleRequest &, const RouteParams &, qint64 userId,
                                      const QString &account)>;

void addUserScoped(RouteTable &routes, const AuthBook &auth, const QByteArray &method,
                   const QString &pattern, Run run)
{
    addScoped(routes, method, pattern,
              [run, &auth](const DoubleRequest &request, const RouteParams &params,
                           const std::optional<QString> &account) {
                  return withUser(auth, request, params, [&](qint64 userId) {
                      return run(request, params, userId, accountOf(request, account));
                  });
              });
}

} // namespace

void addHostedRoutes(RouteContext &context)
{
    HostedEngines &hosted = context.state.trading.hosted;
    RouteTable &routes = context.routes;
    const AuthBook &auth = context.state.auth;
    const auto id = [](const RouteParams &params, const char *name) {
        return params.value(QLatin1String(name));
    };

    addUserScoped(routes, auth, "GET", QStringLiteral("/users/{userId}/grid-orders"),
                  [&hosted](const DoubleRequest &, const RouteParams &, qint64 user,
                            const QString &account) { return hosted.grids(user, account, false); });
    addUserScoped(routes, auth, "GET", QStringLiteral("/users/{userId}/grid-orders/history"),
                  [&hosted](const DoubleRequest &, const RouteParams &, qint64 user,
                            const QString &account) { return hosted.grids(user, account, true); });
    addUserScoped(routes, auth, "POST", QStringLiteral("/users/{userId}/grid-orders"),
                  [&hosted](const DoubleRequest &request, const RouteParams &, qint64 user,
                            const QString &account) {
                      return hosted.createGrid(user, account, request.json());
                  });
    addUserScoped(routes, auth, "PUT", QStringLiteral("/users/{userId}/grid-orders/{gridId}"),
                  [&hosted, id](const DoubleRequest &request, const RouteParams &params,
                                qint64 user, const QString &account) {
                      return hosted.updateGrid(user, account, id(params, "gridId"), request.json());
                  });
    addUserScoped(routes, auth, "DELETE", QStringLiteral("/users/{userId}/grid-orders/{gridId}"),
                  [&hosted, id](const DoubleRequest &, const RouteParams &params, qint64 user,
                                const QString &account) {
                      return hosted.deleteGrid(user, account, id(params, "gridId"));
                  });
    addUserScoped(routes, auth, "GET",
                  QStringLiteral("/users/{userId}/grid-orders/{gridId}/events"),
                  [&hosted, id](const DoubleRequest &request, const RouteParams &params,
                                qint64 user, const QString &account) {
                      bool ok = false;
                      const int limit =
                          request.queryValue(QStringLiteral("limit")).value_or("100").toInt(&ok);
                      if (!ok || limit < 1 || limit > 1000)
                          return TradeAnswer::fail(400, QStringLiteral("invalid limit"));
                      qint64 since = 0;
                      if (const auto text = request.queryValue(QStringLiteral("since_id"))) {
                          since = text->toLongLong(&ok);
                          if (!ok)
                              return TradeAnswer::fail(400, QStringLiteral("invalid since_id"));
                      }
                      return hosted.gridEvents(user, account, id(params, "gridId"), limit, since);
                  });

    // Tests make the next hand-over fail after the grid was kept: {"status": 200}.
    routes.add("POST", QStringLiteral("/_double/hosted/fail-next-grid-create"),
               [&hosted](const DoubleRequest &request, const RouteParams &) {
                   const auto status = TradeJson::integer(request.json(), "status");
                   if (!status || *status < 100 || *status > 599)
                       return DoubleResponse::error(400, QStringLiteral("status"));
                   hosted.failNextGridCreate(int(*status));
                   return DoubleResponse::json(Json{{"success", true}});
               });

    addUserScoped(
        routes, auth, "GET", QStringLiteral("/users/{userId}/conditional-orders"),
        [&hosted](const DoubleRequest &, const RouteParams &, qint64 user, const QString &account) {
            return hosted.conditionalOrders(user, account, false);
        });
    addUserScoped(
        routes, auth, "GET", QStringLiteral("/users/{userId}/conditional-orders/history"),
        [&hosted](const DoubleRequest &, const RouteParams &, qint64 user, const QString &account) {
            return hosted.conditionalOrders(user, account, true);
        });
    addUserScoped(routes, auth, "POST", QStringLiteral("/users/{userId}/conditional-orders"),
                  [&hosted](const DoubleRequest &request, const RouteParams &, qint64 user,
                            const QString &account) {
                      return hosted.createConditional(user, account, request.json());
                  });
    addUserScoped(
        routes, auth, "PUT", QStringLiteral("/users/{userId}/conditional-orders/{orderId}"),
        [&hosted, id](const DoubleRequest &request, const RouteParams &params, qint64 user,
                      const QString &account) {
            return hosted.updateConditional(user, account, id(params, "orderId"), request.json());
        });
    addUserScoped(routes, auth, "DELETE",
                  QStringLiteral("/users/{userId}/conditional-orders/{orderId}"),
                  [&hosted, id](const DoubleRequest &, const RouteParams &params, qint64 user,
                                const QString &account) {
                      return hosted.deleteConditional(user, account, id(params, "orderId"));
                  });
}
