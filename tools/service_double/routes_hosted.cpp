// The service's engines: hosted grid sessions with their events, and conditional orders.
#include "trade_routes.h"
#include "trading_state.h"

using namespace TradeRoutes;

namespace {

using Run = std::function<TradeAnswer(const DoubleRequest &, const RouteParams &, qint64 userId,
                                      const QString &account)>;

// Combines the two steps the routes below share: addScoped supplies the account found for the
// request and withUser the user id, and only then does the route's own code run.
void addUserScoped(RouteTable &routes, const AuthBook &auth, const QByteArray &method,
                   const QString &pattern, Run run)
{
    // The route's function is copied into the handler because the handler outlives this call; the
    // auth book is held by reference and must outlive the routes.
    addScoped(routes, method, pattern,
              [run, &auth](const DoubleRequest &request, const RouteParams &params,
                           const std::optional<QString> &account) {
                  // The inner function may borrow the request, parameters and account by reference
                  // because it is used only while this handler is still running.
                  return withUser(auth, request, params, [&](qint64 userId) {
                      return run(request, params, userId, accountOf(request, account));
                  });
              });
}

} // namespace

void addHostedRoutes(RouteContext &context)
{
    // Both engines are captured by reference in the handlers below, so the trading state must
    // outlive the route table.
    HostedGrids &grids = context.state.trading.grids;
    ConditionalDesk &conditionals = context.state.trading.conditionals;
    RouteTable &routes = context.routes;
    const AuthBook &auth = context.state.auth;
    // The name must match the one in braces in the pattern. A mismatch raises no error; the lookup
    // just gives an empty id.
    const auto id = [](const RouteParams &params, const char *name) {
        return params.value(QLatin1String(name));
    };

    // The last argument chooses the list: false here, true for the history route.
    addUserScoped(routes, auth, "GET", QStringLiteral("/users/{userId}/grid-orders"),
                  [&grids](const DoubleRequest &, const RouteParams &, qint64 user,
                           const QString &account) { return grids.list(user, account, false); });
    addUserScoped(routes, auth, "GET", QStringLiteral("/users/{userId}/grid-orders/history"),
                  [&grids](const DoubleRequest &, const RouteParams &, qint64 user,
                           const QString &account) { return grids.list(user, account, true); });
    // Shares its pattern with the GET route above; the method alone decides which of the two is
    // matched.
    addUserScoped(routes, auth, "POST", QStringLiteral("/users/{userId}/grid-orders"),
                  [&grids](const DoubleRequest &request, const RouteParams &, qint64 user,
                           const QString &account) {
                      return grids.createGrid(user, account, request.json());
                  });
    // The path names the grid and the body carries the change, so an id inside the body is not
    // consulted here.
    addUserScoped(routes, auth, "PUT", QStringLiteral("/users/{userId}/grid-orders/{gridId}"),
                  [&grids, id](const DoubleRequest &request, const RouteParams &params, qint64 user,
                               const QString &account) {
                      return grids.updateGrid(user, account, id(params, "gridId"), request.json());
                  });
    // No body is read; user, account and the id in the path identify the grid.
    addUserScoped(routes, auth, "DELETE", QStringLiteral("/users/{userId}/grid-orders/{gridId}"),
                  [&grids, id](const DoubleRequest &, const RouteParams &params, qint64 user,
                               const QString &account) {
                      return grids.deleteGrid(user, account, id(params, "gridId"));
                  });
    addUserScoped(routes, auth, "GET",
                  QStringLiteral("/users/{userId}/grid-orders/{gridId}/events"),
                  [&grids, id](const DoubleRequest &request, const RouteParams &params, qint64 user,
                               const QString &account) {
                      bool ok = false;
                      // A missing limit goes through the same parsing as a given one, as the text
                      // "100".
                      const int limit =
                          request.queryValue(QStringLiteral("limit")).value_or("100").toInt(&ok);
                      // Values out of range are refused rather than clamped: 0, 1001 and "abc" all
                      // give 400, while 1 and 1000 pass.
                      if (!ok || limit < 1 || limit > 1000)
                          return TradeAnswer::fail(400, QStringLiteral("invalid limit"));
                      // Without since_id the engine is asked from 0. A given value must be a whole
                      // number, but its sign is not checked here.
                      qint64 since = 0;
                      if (const auto text = request.queryValue(QStringLiteral("since_id"))) {
                          // The flag left by the limit is overwritten, so the test below concerns
                          // since_id alone.
                          since = text->toLongLong(&ok);
                          if (!ok)
                              return TradeAnswer::fail(400, QStringLiteral("invalid since_id"));
                      }
                      return grids.gridEvents(user, account, id(params, "gridId"), limit, since);
                  });

    // Tests make the next hand-over fail: {"status": 200} keeps the grid all the same,
    // {"status": 400, "keep": false} keeps nothing; "error" is the answer's text.
    routes.add("POST", QStringLiteral("/_double/hosted/fail-next-grid-create"),
               [&grids](const DoubleRequest &request, const RouteParams &) {
                   // Registered directly on the table, so a test needs neither a user nor an
                   // account to call it.
                   const Json body = request.json();
                   const auto status = TradeJson::integer(body, "status");
                   // Checked before anything is armed, so a bad request leaves the next creation
                   // untouched. The range also makes the later narrowing to int lossless.
                   if (!status || *status < 100 || *status > 599)
                       return DoubleResponse::error(400, QStringLiteral("status"));
                   // Only a JSON false turns keeping off. With "keep" missing, or given as the
                   // text "false", the grid is still kept.
                   const auto keep = body.find("keep");
                   grids.failNextGridCreate(
                       int(*status), keep == body.end() || !keep->is_boolean() || keep->get<bool>(),
                       TradeJson::text(body, "error").value_or(QStringLiteral("grid engine busy")));
                   return DoubleResponse::json(Json{{"success", true}});
               });

    // Conditional orders follow the same scheme as the grids: one engine call for both lists, with
    // false here and true for the history.
    addUserScoped(routes, auth, "GET", QStringLiteral("/users/{userId}/conditional-orders"),
                  [&conditionals](const DoubleRequest &, const RouteParams &, qint64 user,
                                  const QString &account) {
                      return conditionals.conditionalOrders(user, account, false);
                  });
    addUserScoped(routes, auth, "GET", QStringLiteral("/users/{userId}/conditional-orders/history"),
                  [&conditionals](const DoubleRequest &, const RouteParams &, qint64 user,
                                  const QString &account) {
                      return conditionals.conditionalOrders(user, account, true);
                  });
    // The body is passed on as parsed, so the answer to a malformed order comes from the engine
    // and not from this route.
    addUserScoped(routes, auth, "POST", QStringLiteral("/users/{userId}/conditional-orders"),
                  [&conditionals](const DoubleRequest &request, const RouteParams &, qint64 user,
                                  const QString &account) {
                      return conditionals.createConditional(user, account, request.json());
                  });
    // The order id comes from the path, and the account is the one resolved for this request, so
    // the engine receives all three keys along with the change.
    addUserScoped(routes, auth, "PUT",
                  QStringLiteral("/users/{userId}/conditional-orders/{orderId}"),
                  [&conditionals, id](const DoubleRequest &request, const RouteParams &params,
                                      qint64 user, const QString &account) {
                      return conditionals.updateConditional(user, account, id(params, "orderId"),
                                                            request.json());
                  });
    addUserScoped(routes, auth, "DELETE",
                  QStringLiteral("/users/{userId}/conditional-orders/{orderId}"),
                  [&conditionals, id](const DoubleRequest &, const RouteParams &params, qint64 user,
                                      const QString &account) {
                      // As with grids, deletion hands over user, account and id together, never
                      // the id alone.
                      return conditionals.deleteConditional(user, account, id(params, "orderId"));
                  });
}
