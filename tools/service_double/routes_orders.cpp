// Orders, accounts, the margin preview, funding records and the user's time zone.
#include "order_refusals.h"
#include "trade_routes.h"
#include "trading_state.h"

using namespace TradeRoutes;

// An order route first settles the login, then looks for a planned refusal, and only then calls
// the book. Since take() runs inside the withLogin callback, a request without a valid login does
// not use up a refusal meant for a later one. The refusals are held by a shared pointer that each
// handler copies, so they live as long as the handlers that use them.
void addOrderRoutes(RouteContext &context)
{
    TradingState &trading = context.state.trading;
    TradingBook &book = trading.book;
    const AuthBook &auth = context.state.auth;
    RouteTable &routes = context.routes;
    // Shared by the order routes and their control routes below.
    const auto refusals = std::make_shared<OrderRefusals>();

    // A body's "user_id", when it names one, must be the login's own.
    const auto ownBody = [](const Json &body, qint64 loginUser) {
        // The empty case is tested first, so the optional is dereferenced only when it holds a
        // value. For login 7, a body with user_id 7 or with none passes, and one with user_id 8 is
        // forbidden.
        const auto owner = TradeJson::integer(body, "user_id");
        return !owner || *owner == loginUser;
    };
    // addScoped hands its handlers an optional account. Creating, listing and previewing resolve
    // it through accountOf with the request, while close, modify and cancel pass the optional on
    // to the book, which must then cope with an empty one.
    addScoped(routes, "POST", QStringLiteral("/orders"),
              [&book, &auth, ownBody, refusals](const DoubleRequest &request, const RouteParams &,
                                                const std::optional<QString> &account) {
                  return withLogin(auth, request, [&](qint64 user) {
                      const Json body = request.json();
                      if (!ownBody(body, user))
                          return forbidden();
                      // Comes after the ownership check, so a forbidden body leaves the planned
                      // refusal in place. The order id is empty because a new order has none yet.
                      if (const auto refused = refusals->take(QStringLiteral("create"), {}))
                          return reply(*refused);
                      return reply(book.createOrder(accountOf(request, account), body));
                  });
              });
    // The hosted grids work on every read of the orders, so that a layer's new order is listed
    // with the close of the last one.
    addScoped(routes, "GET", QStringLiteral("/users/{userId}/orders"),
              [&trading, &book, &auth](const DoubleRequest &request, const RouteParams &params,
                                       const std::optional<QString> &account) {
                  return withUser(auth, request, params, [&](qint64 userId) {
                      // Must run before orders() is called, or the changes it makes would be
                      // missing from this answer and show only on the next read.
                      trading.grids.settle();
                      // The status stays optional, so the book can tell a request without a filter
                      // from one that names a status.
                      return book.orders(userId, accountOf(request, account),
                                         request.queryValue(QStringLiteral("status")));
                  });
              });
    // Another user's order is not found, as if it did not exist.
    addScoped(routes, "PUT", QStringLiteral("/orders/{orderId}/close"),
              [&book, &auth, refusals](const DoubleRequest &request, const RouteParams &params,
                                       const std::optional<QString> &account) {
                  return withLogin(auth, request, [&](qint64 user) {
                      // A planned refusal answers before the book looks up the order, so it also
                      // applies to an id that the book does not hold.
                      if (const auto refused = refusals->take(
                              QStringLiteral("close"), params.value(QStringLiteral("orderId"))))
                          return reply(*refused);
                      return reply(book.closeOrder(
                          user, account, params.value(QStringLiteral("orderId")), request.json()));
                  });
              });
    addScoped(routes, "PUT", QStringLiteral("/orders/{orderId}/modify"),
              [&book, &auth, refusals](const DoubleRequest &request, const RouteParams &params,
                                       const std::optional<QString> &account) {
                  return withLogin(auth, request, [&](qint64 user) {
                      // Takes only refusals planned under "modify"; the action name must match the
                      // one the refuse route below accepts.
                      if (const auto refused = refusals->take(
                              QStringLiteral("modify"), params.value(QStringLiteral("orderId"))))
                          return reply(*refused);
                      return reply(book.modifyOrder(
                          user, account, params.value(QStringLiteral("orderId")), request.json()));
                  });
              });
    addScoped(routes, "PUT", QStringLiteral("/orders/{orderId}/cancel"),
              [&book, &auth, refusals](const DoubleRequest &request, const RouteParams &params,
                                       const std::optional<QString> &account) {
                  return withLogin(auth, request, [&](qint64 user) {
                      if (const auto refused = refusals->take(
                              QStringLiteral("cancel"), params.value(QStringLiteral("orderId"))))
                          return reply(*refused);
                      // Cancelling needs nothing but the order id, so the body is not read, unlike
                      // for close and modify.
                      return reply(
                          book.cancelOrder(user, account, params.value(QStringLiteral("orderId"))));
                  });
              });
    // Applies the same ownership rule to the body as creating an order, but asks for no refusal:
    // the refuse route has no action for previews.
    addScoped(routes, "POST", QStringLiteral("/margin/preview"),
              [&book, &auth, ownBody](const DoubleRequest &request, const RouteParams &,
                                      const std::optional<QString> &account) {
                  return withLogin(auth, request, [&](qint64 user) {
                      const Json body = request.json();
                      if (!ownBody(body, user))
                          return forbidden();
                      return reply(book.previewMargin(accountOf(request, account), body));
                  });
              });

    // run gets the request and the user id but not the path parameters, so a route with a second
    // placeholder, such as an order id, would need a wider signature here.
    const auto userRoute = [&routes,
                            &auth](const QByteArray &method, const QString &pattern,
                                   std::function<TradeAnswer(const DoubleRequest &, qint64)> run) {
        routes.add(method, QStringLiteral("/api/v1") + pattern,
                   [run, &auth](const DoubleRequest &request, const RouteParams &params) {
                       return withUser(auth, request, params,
                                       [&](qint64 userId) { return run(request, userId); });
                   });
    };
    userRoute("GET", QStringLiteral("/users/{userId}/accounts"),
              [&book](const DoubleRequest &, qint64 userId) { return book.accounts(userId); });
    userRoute("GET", QStringLiteral("/users/{userId}/funding"),
              [&book](const DoubleRequest &, qint64 userId) { return book.funding(userId); });
    userRoute("GET", QStringLiteral("/users/{userId}/timezone"),
              [&book](const DoubleRequest &, qint64 userId) { return book.timezone(userId); });
    userRoute("PUT", QStringLiteral("/users/{userId}/timezone"),
              [&book](const DoubleRequest &request, qint64 userId) {
                  return book.setTimezone(userId, request.json());
              });

    // Tests fix prices so that limits, stops and conditions cross when they say.
    routes.add("POST", QStringLiteral("/_double/trading/price"),
               [&trading](const DoubleRequest &request, const RouteParams &) {
                   const Json body = request.json();
                   const auto symbol = TradeJson::text(body, "symbol");
                   const auto bid = TradeJson::number(body, "bid");
                   const auto ask = TradeJson::number(body, "ask");
                   // The optionals are tested before they are dereferenced. The bid must be above
                   // zero and the ask may equal it: 1.10 and 1.10 pass as a zero spread, while a
                   // bid of 1.10 with an ask of 1.09 is a 400.
                   if (!symbol || !bid || !ask || !(*bid > 0) || *ask < *bid)
                       return DoubleResponse::error(400, QStringLiteral("symbol, bid and ask"));
                   trading.setPrice(*symbol, *bid, *ask);
                   return DoubleResponse::json(Json{{"success", true}});
               });
    // Takes no symbol: the call is for all fixed prices at once.
    routes.add("DELETE", QStringLiteral("/_double/trading/price"),
               [&trading](const DoubleRequest &, const RouteParams &) {
                   trading.clearPrices();
                   return DoubleResponse::json(Json{{"success", true}});
               });
    // The next order routes refuse without acting: {"action", "order_id", "status", "error",
    // "count"}.
    routes.add("POST", QStringLiteral("/_double/trading/refuse"),
               [refusals](const DoubleRequest &request, const RouteParams &) {
                   const Json body = request.json();
                   const auto action = TradeJson::text(body, "action");
                   // These are the names that the order routes pass to take(), and a new refusable
                   // route needs its name added here too. The comparison is case sensitive, so
                   // "Close" is a 400.
                   static const QStringList actions{"create", "close", "modify", "cancel"};
                   if (!action || !actions.contains(*action))
                       return DoubleResponse::error(400, QStringLiteral("action"));
                   const auto status = TradeJson::integer(body, "status").value_or(400);
                   // Checked before the cast to int below, so that a huge number cannot be cut
                   // down to one that looks like a valid status.
                   if (status < 100 || status > 599)
                       return DoubleResponse::error(400, QStringLiteral("status"));
                   // The id may be sent as a number or as text: 42 and "42" both become "42", the
                   // text form in which the order routes read it from their path. With neither,
                   // the id is an empty string.
                   const auto number = TradeJson::integer(body, "order_id");
                   const QString orderId =
                       TradeJson::text(body, "order_id")
                           .value_or(number ? QString::number(*number) : QString());
                   // The other fields have defaults: {"action": "close"} alone plans one refusal
                   // of "close" with an empty order id, status 400 and the error "refused".
                   refusals->add(*action, orderId, int(status),
                                 TradeJson::text(body, "error").value_or(QStringLiteral("refused")),
                                 int(TradeJson::integer(body, "count").value_or(1)));
                   return DoubleResponse::json(Json{{"success", true}});
               });
    routes.add("DELETE", QStringLiteral("/_double/trading/refuse"),
               [refusals](const DoubleRequest &, const RouteParams &) {
                   refusals->clear();
                   return DoubleResponse::json(Json{{"success", true}});
               });
    // The trading clock runs ahead of the wall clock by {"ahead_s": n} seconds (behind it for a
    // negative n) until the next reset: orders placed now and filled after it carry times that
    // far apart.
    routes.add("POST", QStringLiteral("/_double/trading/clock"),
               [](const DoubleRequest &request, const RouteParams &) {
                   const auto ahead = TradeJson::integer(request.json(), "ahead_s");
                   // Tests whether a value is there, not whether it is nonzero, so {"ahead_s": 0}
                   // is accepted and brings the trading clock back to the wall clock.
                   if (!ahead)
                       return DoubleResponse::error(400, QStringLiteral("ahead_s"));
                   TradeClock::setAhead(*ahead);
                   return DoubleResponse::json(Json{{"success", true}});
               });
    routes.add("POST", QStringLiteral("/_double/trading/reset"),
               [&trading, refusals](const DoubleRequest &, const RouteParams &) {
                   // The refusals belong to these routes and not to TradingState, so
                   // trading.reset() cannot reach them and they are cleared separately.
                   refusals->clear();
                   trading.reset();
                   return DoubleResponse::json(Json{{"success", true}});
               });
}
