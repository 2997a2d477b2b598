// What each trade operation puts on the wire, against the service double's request log: method,
// path, query and body, with the account prefix on and off and for demo and real accounts; ids
// from data stay one path segment.
#include "trade_api_fixture.h"

#include <QTest>

#include <functional>

namespace {

// The table's lambdas capture nothing and read this when they run, so the static table may be
// built before or after it is set. initTestCase fills it before the first row.
QString token; // issued by the double at the start
// The expected paths in the table spell this id out as 1001, so a change of the fixture's id needs
// the same change there.
constexpr qint64 user = TradeApiFixture::userId;

using Call = std::function<bool(const TradeApiService &)>;

// Runs one operation to its end; false when it did not end in time.
template <typename T> bool finished(QCoro::Task<T> task)
{
    // Tells only that the task ended in time. The answer's content is dropped, so an operation
    // that came back with an error still counts as finished here; what it sent is judged from the
    // request log.
    return waitWithin(std::move(task)).has_value();
}

// One operation together with the request it must produce. The prefix setting is not part of it:
// routes() runs each case with both settings and works out the path for each.
struct RouteCase {
    // Doubles as a key: routes() finds the one call without a token by comparing this with
    // "getAnnouncements", so renaming that row changes what is expected of it.
    const char *name;
    Call call;
    const char *method;
    QString path; // encoded; "{P}" stands for the account prefix
    // "demo" or "real", or "" for an operation that takes no account prefix. It is tested by its
    // first character, so it must not be null.
    const char *account;
    // Compared position by position, so the order given here must be the order on the wire.
    QList<std::pair<QString, QString>> query; // "*" accepts any digits (the `_t` stamp)
    // No body and an empty object differ: "modifyOrder neither" expects the two bytes {}, while
    // "cancelOrder" expects nothing at all.
    std::optional<Json> body;                 // none: no body at all
};

// Rows carry an index into this table instead of the case itself, which works because the data
// function and the test read the same static vector in the same order.
const std::vector<RouteCase> &routeCases()
{
    using Q = QList<std::pair<QString, QString>>;
    // Takes the characters as Latin-1, which is enough for the ASCII names and values of the
    // table. Text beyond that would need another conversion.
    const auto q = [](const char *name, const char *value) {
        return std::pair<QString, QString>(QLatin1String(name), QLatin1String(value));
    };
    // Built once, on the first call. An account type shows up twice in a request, in two
    // spellings: "simulated" in query and body, "demo" in the path. Passing "demo" or "simulated"
    // gives the same result, as "getOrders demo type" shows.
    static const std::vector<RouteCase> cases{
        // Orders, accounts and margin
        {"getOrders open",
         [](auto &s) { return finished(s.getOrders(user, "simulated", token, "open")); },
         "GET",
         "{P}/users/1001/orders",
         "demo",
         Q{q("account_type", "simulated"), q("status", "open")},
         {}},
        {"getOrders real, no status",
         [](auto &s) { return finished(s.getOrders(user, "real", token)); },
         "GET",
         "{P}/users/1001/orders",
         "real",
         Q{q("account_type", "real")},
         {}},
        {"getOrders demo type",
         [](auto &s) { return finished(s.getOrders(user, "demo", token, "pending")); },
         "GET",
         "{P}/users/1001/orders",
         "demo",
         Q{q("account_type", "simulated"), q("status", "pending")},
         {}},
        {"getClosedOrders",
         [](auto &s) { return finished(s.getClosedOrders(user, "real", token)); },
         "GET",
         "{P}/users/1001/orders",
         "real",
         Q{q("account_type", "real"), q("status", "closed"), q("_t", "*")},
         {}},
        {"createOrder without account_type",
         [](auto &s) {
             // A body without account_type goes to the demo path, and it is sent as given: the
             // expected body has no account_type added.
             return finished(s.createOrder(marketOrderBody(user, std::nullopt), token));
         },
         "POST", "{P}/orders", "demo", Q{}, marketOrderBody(user, std::nullopt)},
        {"createOrder real",
         [](auto &s) { return finished(s.createOrder(marketOrderBody(user, "real"), token)); },
         "POST", "{P}/orders", "real", Q{}, marketOrderBody(user, "real")},
        {"closeOrder whole",
         [](auto &s) { return finished(s.closeOrder("42", "simulated", token)); },
         "PUT",
         "{P}/orders/42/close",
         "demo",
         Q{},
         {}},
        {"closeOrder lots 0",
         [](auto &s) { return finished(s.closeOrder("42", "real", token, 0.0)); },
         "PUT",
         "{P}/orders/42/close",
         "real",
         Q{},
         {}},
        {"closeOrder part",
         [](auto &s) { return finished(s.closeOrder("42", "real", token, 0.5)); }, "PUT",
         "{P}/orders/42/close", "real", Q{}, Json{{"lots", 0.5}}},
        {"modifyOrder both",
         [](auto &s) { return finished(s.modifyOrder("42", "simulated", 1.07, token, 1.1)); },
         "PUT", "{P}/orders/42/modify", "demo", Q{},
         Json{{"take_profit", 1.1}, {"stop_loss", 1.07}}},
        {"modifyOrder neither",
         [](auto &s) { return finished(s.modifyOrder("42", "real", std::nullopt, token)); }, "PUT",
         "{P}/orders/42/modify", "real", Q{}, Json::object()},
        {"cancelOrder",
         [](auto &s) { return finished(s.cancelOrder("42", "simulated", token)); },
         "PUT",
         "{P}/orders/42/cancel",
         "demo",
         Q{},
         {}},
        {"previewMargin",
         [](auto &s) {
             // The body's keys follow the order symbol, side, lots, user_id, account_type, not the
             // order of the arguments, and the texts are compared, so reordering the keys fails
             // this row.
             return finished(s.previewMargin("EURUSD", "sell", "real", token, user, 0.2));
         },
         "POST", "{P}/margin/preview", "real", Q{},
         Json{{"symbol", "EURUSD"},
              {"side", "sell"},
              {"lots", 0.2},
              {"user_id", user},
              {"account_type", "real"}}},
        {"previewMargin without user",
         [](auto &s) {
             // Without a user the user_id key is left out, not sent as null. "demo" is rewritten
             // to "simulated" in the body while the path keeps "demo".
             return finished(s.previewMargin("EURUSD", "buy", "demo", token, std::nullopt, 1.0));
         },
         "POST", "{P}/margin/preview", "demo", Q{},
         Json{{"symbol", "EURUSD"}, {"side", "buy"}, {"lots", 1.0}, {"account_type", "simulated"}}},
        {"getAccounts",
         [](auto &s) { return finished(s.getAccounts(user, token)); },
         "GET",
         "/users/1001/accounts",
         "",
         Q{q("_t", "*")},
         {}},
        {"getTimezone",
         [](auto &s) { return finished(s.getTimezone(user, token)); },
         "GET",
         "/users/1001/timezone",
         "",
         Q{},
         {}},
        {"getFundingRecords",
         [](auto &s) { return finished(s.getFundingRecords(user, token)); },
         "GET",
         "/users/1001/funding",
         "",
         Q{},
         {}},
        // Favourites and price alerts
        {"getFavorites",
         [](auto &s) { return finished(s.getFavorites(user, token)); },
         "GET",
         "/users/1001/favorites",
         "",
         Q{},
         {}},
        {"addFavorite", [](auto &s) { return finished(s.addFavorite(user, "XAUUSD", token)); },
         "POST", "/users/1001/favorites", "", Q{}, Json{{"symbol", "XAUUSD"}}},
        {"removeFavorite with a slash",
         [](auto &s) { return finished(s.removeFavorite(user, "BTC/USDT", token)); },
         "DELETE",
         "/users/1001/favorites/BTC%2FUSDT",
         "",
         Q{},
         {}},
        {"getPriceAlerts",
         [](auto &s) { return finished(s.getPriceAlerts(user, token)); },
         "GET",
         "/users/1001/price-alerts",
         "",
         Q{},
         {}},
        {"createPriceAlert",
         [](auto &s) { return finished(s.createPriceAlert(user, "EURUSD", "above", token, 1.1)); },
         "POST", "/users/1001/price-alerts", "", Q{},
         Json{{"symbol", "EURUSD"}, {"target_price", 1.1}, {"direction", "above"}}},
        {"updatePriceAlert",
         [](auto &s) {
             // The alert id "5" belongs to the path alone and is not repeated in the body. The
             // price is the last argument but the second key.
             return finished(s.updatePriceAlert(user, "5", "EURUSD", "below", token, 1.05));
         },
         "PUT", "/users/1001/price-alerts/5", "", Q{},
         Json{{"symbol", "EURUSD"}, {"target_price", 1.05}, {"direction", "below"}}},
        {"deletePriceAlert id with a dot dot slash",
         [](auto &s) { return finished(s.deletePriceAlert(user, "../x", token)); },
         "DELETE",
         "/users/1001/price-alerts/..%2Fx",
         "",
         Q{},
         {}},
        // Signals and follow trades
        {"getSignalProviders",
         [](auto &s) { return finished(s.getSignalProviders(token)); },
         "GET",
         "/signals",
         "",
         Q{q("page", "1"), q("page_size", "20"), q("sort", "published_at"), q("order", "desc")},
         {}},
        {"followSignal",
         [](auto &s) { return finished(s.followSignal("501", token)); },
         "POST",
         "/signals/501/follow",
         "",
         Q{},
         {}},
        {"unfollowSignal",
         [](auto &s) { return finished(s.unfollowSignal("501", token)); },
         "DELETE",
         "/signals/501/follow",
         "",
         Q{},
         {}},
        {"getSignalSubscriptions",
         [](auto &s) { return finished(s.getSignalSubscriptions(token)); },
         "GET",
         "/signal-subscriptions",
         "",
         Q{},
         {}},
        {"saveSignalSubscription",
         [](auto &s) {
             // The caller sets two options, yet is_following goes out as true as well: saving a
             // subscription implies following the provider. Options left unset do not appear in
             // the body.
             return finished(
                 s.saveSignalSubscription(11, token, {.autoTrade = true, .defaultLot = 0.05}));
         },
         "POST", "/signal-subscriptions", "", Q{},
         Json{{"provider_id", 11},
              {"is_following", true},
              {"auto_trade", true},
              {"default_lot", 0.05}}},
        {"updateSignalAutoTrade clears the amount",
         [](auto &s) {
             // The 50.0 passed here does not reach the body. max_amount goes out as an explicit
             // null, which a server can tell from a key that is absent and so means no change.
             return finished(
                 s.updateSignalAutoTrade("11", false, 50.0, true, false, 0.02, 3, token, true));
         },
         "PUT", "/signal-auto-trade/11", "", Q{},
         Json{{"auto_trade", false},
              {"default_lot", 0.02},
              {"max_amount", nullptr},
              {"max_daily_trades", 3},
              {"use_signal_sl_tp", true}}},
        {"unsubscribeSignalByProvider",
         [](auto &s) { return finished(s.unsubscribeSignalByProvider("11", token)); },
         "DELETE",
         "/signal-subscriptions/11",
         "",
         Q{},
         {}},
        {"signalFollowStats",
         [](auto &s) { return finished(s.signalFollowStats(token)); },
         "GET",
         "/signal-follow-trades/stats",
         "",
         Q{},
         {}},
        {"listSignalFollowTrades",
         [](auto &s) { return finished(s.listSignalFollowTrades(token)); },
         "GET",
         "/signal-follow-trades",
         "",
         Q{},
         {}},
        {"closeSignalFollowTrade id with a query",
         [](auto &s) { return finished(s.closeSignalFollowTrade("1?y=2", token)); },
         "POST",
         "/signal-follow-trades/1%3Fy%3D2/close",
         "",
         Q{},
         {}},
        {"getAnnouncements",
         [](auto &s) { return finished(s.getAnnouncements()); },
         "GET",
         "/announcements",
         "",
         Q{},
         {}},
        // Hosted grids and conditional orders
        {"listGridOrders",
         [](auto &s) { return finished(s.listGridOrders(user, "simulated", token)); },
         "GET",
         "{P}/users/1001/grid-orders",
         "demo",
         Q{},
         {}},
        {"listGridOrderHistory",
         [](auto &s) { return finished(s.listGridOrderHistory(user, "real", token)); },
         "GET",
         "{P}/users/1001/grid-orders/history",
         "real",
         Q{},
         {}},
        {"createGridOrder",
         [](auto &s) {
             // The caller's body passes through unchanged. "real" shows only in the path, so with
             // the prefix off this request does not name the account.
             return finished(s.createGridOrder(user, "real", Json{{"symbol", "EURUSD"}}, token));
         },
         "POST", "{P}/users/1001/grid-orders", "real", Q{}, Json{{"symbol", "EURUSD"}}},
        {"updateGridOrder",
         [](auto &s) {
             // The blank in the id "g 1" must arrive as %20 within one segment.
             return finished(
                 s.updateGridOrder(user, "simulated", "g 1", Json{{"action", "pause"}}, token));
         },
         "PUT", "{P}/users/1001/grid-orders/g%201", "demo", Q{}, Json{{"action", "pause"}}},
        {"deleteGridOrder",
         [](auto &s) { return finished(s.deleteGridOrder(user, "real", "3001", token)); },
         "DELETE",
         "{P}/users/1001/grid-orders/3001",
         "real",
         Q{},
         {}},
        {"gridOrderEvents without since",
         [](auto &s) {
             // An absent since drops since_id from the query; the next row passes 1234 and expects
             // it after limit.
             return finished(s.gridOrderEvents(user, "simulated", "3001", 50, std::nullopt, token));
         },
         "GET",
         "{P}/users/1001/grid-orders/3001/events",
         "demo",
         Q{q("limit", "50")},
         {}},
        {"gridOrderEvents since",
         [](auto &s) { return finished(s.gridOrderEvents(user, "real", "3001", 50, 1234, token)); },
         "GET",
         "{P}/users/1001/grid-orders/3001/events",
         "real",
         Q{q("limit", "50"), q("since_id", "1234")},
         {}},
        {"listConditionalOrders",
         [](auto &s) { return finished(s.listConditionalOrders(user, "demo", token)); },
         "GET",
         "{P}/users/1001/conditional-orders",
         "demo",
         Q{},
         {}},
        {"listConditionalOrderHistory",
         [](auto &s) { return finished(s.listConditionalOrderHistory(user, "real", token)); },
         "GET",
         "{P}/users/1001/conditional-orders/history",
         "real",
         Q{},
         {}},
        {"createConditionalOrder",
         [](auto &s) {
             // "simulated" selects the /demo prefix, the same one that the list row reaches with
             // "demo".
             return finished(
                 s.createConditionalOrder(user, "simulated", Json{{"symbol", "EURUSD"}}, token));
         },
         "POST", "{P}/users/1001/conditional-orders", "demo", Q{}, Json{{"symbol", "EURUSD"}}},
        {"updateConditionalOrder",
         [](auto &s) {
             // The action stays in the body; the path names just the order, with no segment for
             // "reset".
             return finished(
                 s.updateConditionalOrder(user, "real", "9001", Json{{"action", "reset"}}, token));
         },
         "PUT", "{P}/users/1001/conditional-orders/9001", "real", Q{}, Json{{"action", "reset"}}},
        {"deleteConditionalOrder",
         [](auto &s) { return finished(s.deleteConditionalOrder(user, "demo", "9001", token)); },
         "DELETE",
         "{P}/users/1001/conditional-orders/9001",
         "demo",
         Q{},
         {}},
    };
    return cases;
}

// Stands in for a fixed value where the `_t` stamp differs from run to run.
bool isDigits(const QString &text)
{
    // The loop would accept an empty text, since it has no character to reject, and a `_t` without
    // a value would then pass.
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (!c.isDigit())
            return false;
    return true;
}

} // namespace

// The slots with a `_data` partner run once for each row that partner adds. They share one double
// and its log, so each test looks at the log right after its own request.
class TestTradeApiRoutes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The token comes from the running double, so the start has to come first. A failed start
        // leaves the function here and the tests are not run.
        QVERIFY(_bench.start());
        token = _bench.token();
    }
    // Runs before each row, not just each slot. The refusal test asserts an empty request log and
    // would fail on requests left by earlier rows.
    void init() { QVERIFY(_bench.reset()); }

    void routes_data();
    void routes();
    void newsRequest();
    void unsafeIdsAreRefusedUnsent_data();
    void unsafeIdsAreRefusedUnsent();

private:
    // Holds the double and both services: prefixed() adds the account prefix to paths, bare() does
    // not.
    TradeApiFixture _bench;
};

// Adds two rows for each case. Cases with an empty account run twice as well, which shows that
// turning the prefix on leaves their path alone.
void TestTradeApiRoutes::routes_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("prefixOn");
    for (size_t i = 0; i < routeCases().size(); ++i) {
        const char *name = routeCases()[i].name;
        QTest::addRow("%s, prefix on", name) << int(i) << true;
        QTest::addRow("%s, prefix off", name) << int(i) << false;
    }
}

// Runs the call to its end, then compares the last logged request with the case part by part:
// method, path, served route, query, body and authorization.
void TestTradeApiRoutes::routes()
{
    QFETCH(int, index);
    QFETCH(bool, prefixOn);
    const RouteCase &c = routeCases()[size_t(index)];
    // The call must have ended before the log is read, otherwise lastRequest() could miss it.
    QVERIFY(c.call(prefixOn ? _bench.prefixed() : _bench.bare()));

    const Json request = _bench.lastRequest();
    QVERIFY2(request.is_object(), "the double saw no request");
    QCOMPARE(textAt(request, "method"), QLatin1String(c.method));
    // With the prefix on and account "real" this is "/real", so "{P}/orders/42/close" is expected
    // as "/api/v1/real/orders/42/close". With the prefix off, or an empty account, it is empty.
    const QString prefix =
        prefixOn && *c.account ? QLatin1Char('/') + QLatin1String(c.account) : QString();
    QString expectedPath = c.path;
    expectedPath.replace(QLatin1String("{P}"), prefix);
    // The target is still encoded, so cutting at the first "?" removes just the query. The id
    // "1?y=2" stays in the path as "1%3Fy%3D2"; left raw, it would be cut here and the comparison
    // would fail.
    const QString target = textAt(request, "target");
    QCOMPARE(target.section(QLatin1Char('?'), 0, 0), QStringLiteral("/api/v1") + expectedPath);
    // The double served the route itself, not its catch-all.
    QVERIFY2(!textAt(request, "route").contains(QLatin1String("{*")),
             qPrintable(textAt(request, "route")));

    // The log keeps the query as a list of name and value pairs in the order sent. Comparing the
    // counts first catches extra parameters and keeps the index below within range.
    const Json query = request.at("query");
    QCOMPARE(int(query.size()), int(c.query.size()));
    for (qsizetype i = 0; i < c.query.size(); ++i) {
        QCOMPARE(JsonText::textOf(query.at(i).at(0)), c.query[i].first);
        const QString value = JsonText::textOf(query.at(i).at(1));
        // The stamp's value cannot be known in advance, so only its form is checked.
        if (c.query[i].second == QLatin1String("*"))
            QVERIFY2(isDigits(value), qPrintable(value));
        else
            QCOMPARE(value, c.query[i].second);
    }

    const QByteArray body = textAt(request, "body").toUtf8();
    if (!c.body) {
        QVERIFY2(body.isEmpty(), body.constData());
    } else {
        // Key order is part of the contract: compare the texts.
        QCOMPARE(body, JsonText::dump(*c.body));
    }

    const Json headers = request.at("headers");
    // Announcements can be read without a login. Every other case must carry the token the double
    // issued.
    const bool anonymous = QByteArray(c.name) == "getAnnouncements";
    QCOMPARE(textAt(headers, "authorization"),
             anonymous ? QString() : QStringLiteral("Bearer ") + token);
}

// Stands apart from the table because news lies under /api/news, outside /api/v1, takes no token
// and has an answer worth reading.
void TestTradeApiRoutes::newsRequest()
{
    const auto articles = waitWithin(_bench.prefixed().getNewsArticles(QStringLiteral("zh_CN")));
    QVERIFY(articles.has_value());
    // Both parts must hold before at(0) below, which throws on an empty list.
    QVERIFY(articles->is_array() && !articles->empty());
    QCOMPARE(textAt(articles->at(0), "source"), QStringLiteral("Desk"));

    const Json request = _bench.lastRequest();
    // The whole target is compared, query order included. The caller gave only the language;
    // limit=20 is the service's own default. No account prefix appears, although the prefixed
    // service sent it.
    QCOMPARE(textAt(request, "target"), QStringLiteral("/api/news/articles?limit=20&lang=zh_CN"));
    const Json headers = request.at("headers");
    QCOMPARE(textAt(headers, "accept"), QStringLiteral("application/json"));
    QVERIFY(!headers.contains("authorization"));
    QVERIFY(!headers.contains("content-type"));
}

// Percent-encoding cannot help with these ids: dots are left as they are, and a path holding "."
// or ".." as a segment is folded, so "/orders/../close" would become "/close". An empty id leaves
// no segment at all. "../x" is different, as its slash can be encoded.
void TestTradeApiRoutes::unsafeIdsAreRefusedUnsent_data()
{
    QTest::addColumn<QString>("id");
    QTest::newRow("dot dot") << QStringLiteral("..");
    QTest::newRow("dot") << QStringLiteral(".");
    QTest::newRow("empty") << QString();
}

void TestTradeApiRoutes::unsafeIdsAreRefusedUnsent()
{
    QFETCH(QString, id);
    // The refusal comes back as an ordinary answer, so the wait still has to yield a value.
    const auto closed = waitWithin(_bench.prefixed().closeOrder(id, QStringLiteral("real"), token));
    QVERIFY(closed.has_value());
    // The default is true, so an answer without the key fails the comparison too.
    QCOMPARE(closed->value("success", true), false);
    QCOMPARE(textAt(*closed, "error"), QStringLiteral("invalid_parameters"));
    // A second operation, with the id in the middle of a GET path, shows that the refusal is not
    // special to closing orders.
    const auto grid =
        waitWithin(_bench.prefixed().gridOrderEvents(user, "real", id, 50, {}, token));
    QVERIFY(grid.has_value());
    QCOMPARE(grid->value("success", true), false);
    // Both refusals must come before anything is sent. An error answered by the double would leave
    // an entry here.
    QVERIFY2(_bench.service().requests().empty(), "an unsafe id reached the service");
}

// Runs on a QCoreApplication: the network calls need an event loop but no display.
QTEST_GUILESS_MAIN(TestTradeApiRoutes)
#include "tst_trade_api_routes.moc"
