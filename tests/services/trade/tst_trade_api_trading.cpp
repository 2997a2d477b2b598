// The trade operations' answers on the service double: list readers that tell a failure from an
// empty list, the readers of answer shapes, and orders through their whole life on the double's
// trading state.
#include "trade_api_fixture.h"

#include "double_session.h"
#include "widgets/shell/account_details_dialog.h"

#include <QFloat16> // QCOMPARE of a Json weighs qfloat16 overloads
#include <QTest>

namespace {

// Taken once in initTestCase() and then passed by the tests as the valid login, so it has to keep
// working across the reset that init() runs before each of them.
QString token; // issued by the double at the start
constexpr qint64 user = TradeApiFixture::userId;

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot whose name ends in _data
// fills the table for the slot of the same name without that ending, which then runs once per row.
class TestTradeApiTrading : public QObject {
    Q_OBJECT
private slots:
    // A failure here keeps the tests from running at all, since none of them can work without a
    // started double and its token.
    void initTestCase()
    {
        QVERIFY(_bench.start());
        token = _bench.token();
    }
    // Qt Test calls this before each test function and again before each data row. The exact order
    // counts, prices and balances below rely on starting from the double's initial state.
    void init() { QVERIFY(_bench.reset()); }

    void listReaders_data();
    void listReaders();
    void readersOfAnswers();

    void orderRoundTrip();
    void limitOrderRestsUntilCrossed();
    void accountsAndMarginPreview();
    void accountFiguresAsTheTerminalReadsThem();
    void tokensTheDoubleDidNotIssueAreRefused_data();
    void tokensTheDoubleDidNotIssueAreRefused();

private:
    TradeApiFixture _bench;
};

// Status 0 and a null body are markers for "not given": listReaders() then leaves that option out
// of the fault. The expected outcome differs only for the `try` reader, because the plain list
// reader has to answer an empty list in each row.
void TestTradeApiTrading::listReaders_data()
{
    QTest::addColumn<QString>("route"); // the double's route pattern
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("failed"); // the `try` reader answers none

    const QString alerts = QStringLiteral("/api/v1/users/{userId}/price-alerts");
    QTest::newRow("alerts: 500 with an error")
        << alerts << "reply" << 500 << QByteArray(R"({"success":false,"error":"boom"})") << true;
    QTest::newRow("alerts: malformed body") << alerts << "malformed" << 200 << QByteArray() << true;
    QTest::newRow("alerts: dropped connection") << alerts << "drop" << 0 << QByteArray() << true;
    QTest::newRow("alerts: data is no list")
        << alerts << "reply" << 200 << QByteArray(R"({"success":true,"data":{"x":1}})") << true;
    // The list is well formed and not empty, yet the success flag outweighs it: the `try` reader
    // answers none and the list reader must not pass the element on.
    QTest::newRow("alerts: success false with a list")
        << alerts << "reply" << 200 << QByteArray(R"({"success":false,"data":[{"id":1}]})") << true;
    QTest::newRow("alerts: an empty list is no failure")
        << alerts << "reply" << 200 << QByteArray(R"({"success":true,"data":[]})") << false;
    QTest::newRow("favourites: 401") << QStringLiteral("/api/v1/users/{userId}/favorites")
                                     << "reply" << 401 << QByteArray("{}") << true;
    QTest::newRow("funding: 500 without a body") << QStringLiteral("/api/v1/users/{userId}/funding")
                                                 << "reply" << 500 << QByteArray() << true;
    QTest::newRow("announcements: blank body")
        << QStringLiteral("/api/v1/announcements") << "blank" << 200 << QByteArray() << true;
    QTest::newRow("news: not JSON") << QStringLiteral("/api/news/articles") << "reply" << 500
                                    << QByteArray("<html>oops</html>") << true;
    // A null list in a successful answer counts as no articles, not as a failure, so the `try`
    // reader still holds a value.
    QTest::newRow("news: articles null")
        << QStringLiteral("/api/news/articles") << "reply" << 200
        << QByteArray(R"({"success":true,"data":{"articles":null}})") << false;
}

void TestTradeApiTrading::listReaders()
{
    QFETCH(QString, route);
    QFETCH(QString, mode);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, failed);

    Json options = Json::object();
    if (status > 0)
        options["status"] = status;
    // The test is isNull() and not isEmpty(): QByteArray() leaves the body out, while a body given
    // as an empty but non-null array would still be passed on.
    if (!body.isNull())
        options["body"] = body.toStdString();
    QVERIFY(_bench.service().setFault(route, mode, options));

    const TradeApiService &api = _bench.prefixed();
    std::optional<bool> none;  // whether the `try` reader answered none
    std::optional<bool> empty; // whether the list reader answered an empty list
    // The ending of the route picks the pair of readers. A route that matches none of these
    // endings falls through to the news readers, so a row for a new route needs a branch of its
    // own here.
    if (route.endsWith(QLatin1String("price-alerts"))) {
        none = !awaited(api.tryGetPriceAlerts(user, token)).has_value();
        // Comparing with Json::array() is stricter than asking for emptiness: a null or an empty
        // object would not pass.
        empty = awaited(api.getPriceAlerts(user, token)) == Json::array();
    } else if (route.endsWith(QLatin1String("favorites"))) {
        none = !awaited(api.tryGetFavorites(user, token)).has_value();
        empty = awaited(api.getFavorites(user, token)).isEmpty();
    } else if (route.endsWith(QLatin1String("funding"))) {
        none = !awaited(api.tryGetFundingRecords(user, token)).has_value();
        empty = awaited(api.getFundingRecords(user, token)) == Json::array();
    } else if (route.endsWith(QLatin1String("announcements"))) {
        none = !awaited(api.tryGetAnnouncements()).has_value();
        empty = awaited(api.getAnnouncements()) == Json::array();
    } else {
        none = !awaited(api.tryGetNewsArticles("en")).has_value();
        empty = awaited(api.getNewsArticles("en")) == Json::array();
    }
    // Both optionals may be dereferenced because each branch above, the last else included, sets
    // them.
    QCOMPARE(*none, failed);
    QVERIFY2(*empty, "a list reader must answer an empty list here");
}

void TestTradeApiTrading::readersOfAnswers()
{
    // Favourites keep only non-empty symbols of map elements.
    QVERIFY(_bench.service().setFault(
        QStringLiteral("/api/v1/users/{userId}/favorites"), "reply",
        Json{{"status", 200},
             {"body", R"({"success":true,"data":[{"symbol":"EURUSD"},{"symbol":""},"GBPUSD"]})"}}));
    // Of the three elements the second has an empty symbol and the third is a bare string instead
    // of a map, so only the first is left.
    QCOMPARE(awaited(_bench.prefixed().getFavorites(user, token)), QStringList{"EURUSD"});

    // The funding list nested one level deeper.
    QVERIFY(_bench.service().setFault(
        QStringLiteral("/api/v1/users/{userId}/funding"), "reply",
        Json{{"status", 200},
             {"body", R"({"success":true,"data":{"data":[{"amount":5},7,{"amount":6}]}})"}}));
    const Json funding = awaited(_bench.prefixed().getFundingRecords(user, token));
    // The bare 7 is dropped because it is no map, and the remaining records keep their order.
    QCOMPARE(funding, Json::parse(R"([{"amount":5},{"amount":6}])"));

    QCOMPARE(
        TradeApiService::signalProvidersOf(Json::parse(R"({"data":{"providers":[{"id":1}]}})")),
        Json::parse(R"([{"id":1}])"));
    // A map where the list of trades belongs gives an empty list, so callers can iterate over the
    // result without checking its type.
    QCOMPARE(TradeApiService::followTradesOf(Json::parse(R"({"data":{"trades":{}}})")),
             Json::array());
    // The margin is found under different names and depths: here as effective_margin inside data,
    // in the next check as margin_delta at the top level, where the whole number 3 is read as a
    // double.
    QCOMPARE(TradeApiService::marginOf(Json::parse(R"({"data":{"effective_margin":12.5}})")),
             std::optional<double>(12.5));
    QCOMPARE(TradeApiService::marginOf(Json::parse(R"({"success":true,"margin_delta":3})")),
             std::optional<double>(3));

    // The arguments are lot, amount and daily trades, and nullopt means no objection. Empty text
    // passes as not set; otherwise a lot of 0, a negative amount, and daily trades that are
    // fractional or above 500 each give their own error code.
    QCOMPARE(TradeApiService::validateSignalPrefs("", "", ""), std::nullopt);
    QCOMPARE(TradeApiService::validateSignalPrefs("0", "", ""),
             std::optional<QString>("invalid_lot"));
    QCOMPARE(TradeApiService::validateSignalPrefs("0.1", "-5", ""),
             std::optional<QString>("invalid_amount"));
    QCOMPARE(TradeApiService::validateSignalPrefs("", "", "2.5"),
             std::optional<QString>("invalid_daily_trades"));
    QCOMPARE(TradeApiService::validateSignalPrefs("", "", "501"),
             std::optional<QString>("invalid_daily_trades"));
    // The upper limit itself is allowed, and blanks around a number do no harm.
    QCOMPARE(TradeApiService::validateSignalPrefs(" 0.1 ", "", "500"), std::nullopt);
    // With no preferences set and the provider id left out, the 3 must not show up and the body
    // stays an empty map.
    QCOMPARE(TradeApiService::signalPrefsBody({}, 3, {.includeProviderId = false}), Json::object());
}

void TestTradeApiTrading::orderRoundTrip()
{
    const TradeApiService &api = _bench.prefixed();
    QVERIFY(_bench.setPrice(QStringLiteral("EURUSD"), 1.1000, 1.1002));

    Json body = marketOrderBody(user, "simulated");
    body["lots"] = 1.0;
    const Json created = awaited(api.createOrder(body, token));
    QVERIFY2(created.value("success", false), created.dump().c_str());
    const QString id = JsonText::textOf(created.at("data").at("id"));
    QVERIFY(!created.at("data").value("order_number", "").empty());

    // Each call asks the double again. The `open` copy below does not follow later changes, so it
    // has to be refreshed after each step that is to be checked.
    const auto openOrders = [&] {
        return TradeApiService::extractOrders(
            awaited(api.getOrders(user, "simulated", token, "open")));
    };
    Json open = openOrders();
    QCOMPARE(int(open.size()), 1);
    QCOMPARE(textAt(open.at(0), "status"), QStringLiteral("open"));
    QCOMPARE(open.at(0).value("open_price", 0.0), 1.1001); // filled at the mid

    const Json modified = awaited(api.modifyOrder(id, "simulated", 1.0950, token, 1.1100));
    QVERIFY2(modified.value("success", false), modified.dump().c_str());
    // The default of true in the check below makes an answer without a success field fail the test
    // instead of passing as a refusal.
    const Json refused = awaited(api.modifyOrder(id, "simulated", 1.1050, token));
    QCOMPARE(refused.value("success", true), false); // a buy's stop above the price
    // Reading back after the refusal shows that it changed nothing: the stop is still 1.0950, and
    // the target is still 1.1100 although the refused call did not name one.
    open = openOrders();
    QCOMPARE(open.at(0).value("stop_loss", 0.0), 1.0950);
    QCOMPARE(open.at(0).value("take_profit", 0.0), 1.1100);

    QVERIFY(_bench.setPrice(QStringLiteral("EURUSD"), 1.1021, 1.1023));
    const Json half = awaited(api.closeOrder(id, "simulated", token, 0.5));
    QVERIFY2(half.value("success", false), half.dump().c_str());
    open = openOrders();
    QCOMPARE(int(open.size()), 1);
    // A partial close shrinks the position in place: half a lot stays open under the same id.
    QCOMPARE(open.at(0).value("lots", 0.0), 0.5);
    QCOMPARE(textAt(open.at(0), "id"), id);

    // Without a lot size the whole remainder is closed.
    const Json rest = awaited(api.closeOrder(id, "simulated", token));
    QVERIFY2(rest.value("success", false), rest.dump().c_str());
    QVERIFY(openOrders().empty());
    const Json again = awaited(api.closeOrder(id, "simulated", token));
    QCOMPARE(again.value("success", true), false);

    const Json history =
        TradeApiService::extractOrders(awaited(api.getClosedOrders(user, "simulated", token)));
    // Each of the two closes leaves its own entry of half a lot, although both carry out the same
    // order.
    QCOMPARE(int(history.size()), 2);
    double profit = 0;
    for (const Json &order : history) {
        QCOMPARE(textAt(order, "status"), QStringLiteral("closed"));
        // The buy closes at the bid, 1.1021, not at the mid of 1.1022. Each half therefore earns
        // (1.1021 - 1.1001) * 0.5 * 100000 = 100.
        QCOMPARE(order.value("close_price", 0.0), 1.1021);
        QCOMPARE(order.value("lots", 0.0), 0.5);
        profit += order.value("profit", 0.0);
    }
    QCOMPARE(profit, 200.0); // 20 points on one lot of 100000

    const Json accounts = awaited(api.getAccounts(user, token));
    const Json demo = accounts.at("data").at(0);
    QCOMPARE(textAt(demo, "account_type"), QStringLiteral("simulated"));
    // The 200 of profit is booked on a starting balance of 10000.
    QCOMPARE(demo.value("balance", 0.0), 10200.0);
    // The default of -1 tells a missing field from a margin that is really zero.
    QCOMPARE(demo.value("used_margin", -1.0), 0.0);
    // The real account saw nothing of it.
    QVERIFY(
        TradeApiService::extractOrders(awaited(api.getClosedOrders(user, "real", token))).empty());
}

void TestTradeApiTrading::limitOrderRestsUntilCrossed()
{
    const TradeApiService &api = _bench.prefixed();
    QVERIFY(_bench.setPrice(QStringLiteral("EURUSD"), 1.1000, 1.1002));
    Json body = marketOrderBody(user, "real");
    body["order_type"] = "limit";
    // Below the ask of 1.1002, so the buy cannot fill at once and has to wait as pending.
    body["price"] = 1.0990;
    body["time_in_force"] = "day";
    const Json created = awaited(api.createOrder(body, token));
    QVERIFY2(created.value("success", false), created.dump().c_str());
    const QString id = JsonText::textOf(created.at("data").at("id"));

    const auto ordersWith = [&](const char *status) {
        return TradeApiService::extractOrders(awaited(api.getOrders(user, "real", token, status)));
    };
    QCOMPARE(int(ordersWith("pending").size()), 1);
    QVERIFY(ordersWith("open").empty());

    // The ask drops to 1.0989, under the limit of 1.0990. The price change alone fills the order;
    // no further call on it is made.
    QVERIFY(_bench.setPrice(QStringLiteral("EURUSD"), 1.0987, 1.0989));
    QVERIFY(ordersWith("pending").empty());
    const Json open = ordersWith("open");
    QCOMPARE(int(open.size()), 1);
    // The fill is at the limit price, not at the better market price, unlike a market order, which
    // fills at the mid.
    QCOMPARE(open.at(0).value("open_price", 0.0), 1.0990);

    // A second limit is cancelled and lands in the history.
    body["price"] = 1.0900;
    // At 1.0900 the limit lies well below the current ask of 1.0989, so this order is still
    // pending when it is cancelled.
    const Json second = awaited(api.createOrder(body, token));
    const QString secondId = JsonText::textOf(second.at("data").at("id"));
    QVERIFY(awaited(api.cancelOrder(secondId, "real", token)).value("success", false));
    QCOMPARE(awaited(api.cancelOrder(id, "real", token)).value("success", true),
             false); // an open position is closed, not cancelled
    const Json history =
        TradeApiService::extractOrders(awaited(api.getClosedOrders(user, "real", token)));
    // Only the cancelled order counts as history; the first one is still an open position.
    QCOMPARE(int(history.size()), 1);
    QCOMPARE(textAt(history.at(0), "status"), QStringLiteral("cancelled"));
}

void TestTradeApiTrading::accountsAndMarginPreview()
{
    const TradeApiService &api = _bench.prefixed();
    QVERIFY(_bench.setPrice(QStringLiteral("EURUSD"), 1.2000, 1.2002));
    const Json preview = awaited(api.previewMargin("EURUSD", "buy", "real", token, user, 1.0));
    QVERIFY2(preview.value("success", false), preview.dump().c_str());
    // The preview reckons with the ask: 1.2002 * 100000 / 100 = 1200.2. The order placed below
    // fills at the mid and so holds 1200.1.
    QCOMPARE(TradeApiService::marginOf(preview).value_or(0), 1200.2);

    // More margin than the real account's 2000 holds is refused.
    Json body = marketOrderBody(user, "real");
    // Two lots need about 2400.
    body["lots"] = 2.0;
    const Json refused = awaited(api.createOrder(body, token));
    QCOMPARE(refused.value("success", true), false);
    QCOMPARE(refused.value("_http_status", 0), 400);

    body["lots"] = 1.0;
    QVERIFY(awaited(api.createOrder(body, token)).value("success", false));
    const Json accounts = awaited(api.getAccounts(user, token));
    // The accounts come in a fixed order, the simulated one first and the real one second; the
    // next check guards that.
    const Json real = accounts.at("data").at(1);
    QCOMPARE(textAt(real, "account_type"), QStringLiteral("real"));
    QCOMPARE(real.value("used_margin", 0.0), 1200.1);
    QCOMPARE(real.value("equity", 0.0), 1990.0); // half the spread on one lot
    // Equity less the margin held: 1990 - 1200.1 = 789.9.
    QCOMPARE(real.value("free_margin", 0.0), 789.9);
    QCOMPARE(textAt(real, "currency"), QStringLiteral("USD"));

    const Json zone = awaited(api.getTimezone(user, token));
    QCOMPARE(textAt(zone.at("data"), "timezone"), QStringLiteral("Asia/Shanghai"));
}

void TestTradeApiTrading::accountFiguresAsTheTerminalReadsThem()
{
    const TradeApiService &api = _bench.prefixed();
    QVERIFY(_bench.setPrice(QStringLiteral("EURUSD"), 1.2000, 1.2002));
    Json body = marketOrderBody(user, "real");
    body["lots"] = 1.0;
    QVERIFY(awaited(api.createOrder(body, token)).value("success", false)); // margin 1200.1
    body["order_type"] = "limit";
    // Far below the ask, so the order stays pending; its margin is taken at the limit price,
    // 1.1000 * 0.5 * 100000 / 100 = 550.
    body["price"] = 1.1000;
    body["lots"] = 0.5;
    QVERIFY(awaited(api.createOrder(body, token)).value("success", false)); // margin 550

    // Balance 2000, the open position 10 down (half the spread): equity 1990, of which the
    // position's and the pending order's margin are held.
    const AccountFigures figures =
        AccountDetails::figuresFrom(awaited(api.getAccounts(user, token)), "real");
    QVERIFY2(figures.error.isEmpty(), qPrintable(figures.error));
    QCOMPARE(figures.balance, 2000.0);
    // 1200.1 for the position plus 550 for the pending order; the available amount is then 1990 -
    // 1750.1 = 239.9.
    QCOMPARE(figures.frozen, 1750.1);
    QCOMPARE(figures.available, 239.9);
    QCOMPARE(figures.equity(), 1990.0);
    // Equity over all held margin: 1990 / 1750.1 = 1.13708. Leaving out the pending order would
    // give about 165.82% instead.
    QCOMPARE(figures.marginLevel(), QStringLiteral("113.71%"));

    // The position closed and the order cancelled: nothing is held any more.
    const Json open = TradeApiService::extractOrders(awaited(api.getOrders(user, "real", token)));
    for (const Json &order : open) {
        const QString id = JsonText::textOf(order.at("id"));
        // No status was asked for, so the list holds both the position and the pending order, and
        // each needs its own call: a position cannot be cancelled.
        if (textAt(order, "status") == QLatin1String("open"))
            QVERIFY(awaited(api.closeOrder(id, "real", token)).value("success", false));
        else
            QVERIFY(awaited(api.cancelOrder(id, "real", token)).value("success", false));
    }
    const AccountFigures after =
        AccountDetails::figuresFrom(awaited(api.getAccounts(user, token)), "real");
    // QCOMPARE's tolerance for doubles is relative, so against 0.0 it accepts nothing but an exact
    // zero; no rounding remainder may be left in the held margin.
    QCOMPARE(after.frozen, 0.0);
    // The loss of 10 is now realised: 2000 - 10 = 1990, all of it available.
    QCOMPARE(after.available, 1990.0);
    // With no margin held there is nothing to divide by, so the level is shown as dashes.
    QCOMPARE(after.marginLevel(), QStringLiteral("---"));
}

// 401 stands for a token that is not a valid login at all, 403 for a valid login that asks for a
// different user's data.
void TestTradeApiTrading::tokensTheDoubleDidNotIssueAreRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("status");
    QTest::newRow("made up (or from before a restart)") << "made up" << 401;
    QTest::newRow("none") << "none" << 401;
    QTest::newRow("revoked") << "revoked" << 401;
    QTest::newRow("another user's") << "other user" << 403;
}

void TestTradeApiTrading::tokensTheDoubleDidNotIssueAreRefused()
{
    QFETCH(QString, kind);
    QFETCH(int, status);
    // Stays empty for the kind "none", which matches no branch below.
    QString used;
    if (kind == QLatin1String("made up"))
        used = QStringLiteral("tk-1001-0123456789abcdef");
    if (kind == QLatin1String("revoked")) {
        // A token of its own is issued and revoked here, because revoking the shared one would
        // break the last check of this test and whatever runs after it.
        used = doubleToken(_bench.service());
        QVERIFY(_bench.service()
                    .control("POST", QStringLiteral("/_double/auth/revoke"),
                             Json{{"token", JsonText::toStd(used)}})
                    .value("success", false));
    }
    // This token is valid, but the calls below still name `user`, and that mismatch is what earns
    // the 403.
    if (kind == QLatin1String("other user"))
        used = doubleToken(_bench.service(), QStringLiteral("realonly"));

    const TradeApiService &api = _bench.prefixed();
    // An answer without a status reads as 0, which matches no expected value.
    const auto statusOf = [](const Json &answer) { return answer.value("_http_status", 0); };
    QCOMPARE(statusOf(awaited(api.createOrder(marketOrderBody(user, "simulated"), used))), status);
    QCOMPARE(statusOf(awaited(api.getOrders(user, "simulated", used, "open"))), status);
    QCOMPARE(statusOf(awaited(api.getAccounts(user, used))), status);
    QCOMPARE(statusOf(awaited(api.previewMargin("EURUSD", "buy", "simulated", used, user, 1.0))),
             status);
    QCOMPARE(statusOf(awaited(api.createPriceAlert(user, "EURUSD", "above", used, 1.1))), status);
    // This call names no user, so another user's valid token has nothing to conflict with, and
    // only the 401 rows apply.
    if (status == 401)
        QCOMPARE(statusOf(awaited(api.getSignalSubscriptions(used))), 401);

    // Nothing was placed under the refused login.
    QVERIFY(
        TradeApiService::extractOrders(awaited(api.getOrders(user, "simulated", token))).empty());
}

// Runs without a GUI application object. The account dialog's header is used only for its figures
// and no widget is created, which a test added here has to respect.
QTEST_GUILESS_MAIN(TestTradeApiTrading)
#include "tst_trade_api_trading.moc"
