// The grid wiring's chunks: the journal line of each event, the placement body and answer, the
// shapes of the orders answer, and the engine's background work following the login.
#include "services/automation/grid_wiring.h"

#include "services/account/terminal_log_bridge.h"
#include "services/trade/trade_api_service.h"

#include "async_wait.h"
#include "test_env.h"

#include <QDateTime>
#include <QTest>

#include <ctime>

namespace {

// The signed-in real account that the cases start from and alter. With isDemo false the order body
// says "account_type":"real", and userId comes back there as user_id.
LoginSnapshot realLogin()
{
    LoginSnapshot login;
    login.isLoggedIn = true;
    login.userId = 1001;
    login.token = QStringLiteral("t");
    login.accountNumber = QStringLiteral("R-1001");
    login.isDemo = false;
    return login;
}

// "<outcome> <order id> <order number>" of a taken order, "<outcome>: <error>" of any other.
QString described(const GridPlacementAnswer &answer)
{
    // An outcome that is neither done nor refused reads as "unknown", the case where the service
    // may or may not hold the order.
    const char *outcome = answer.outcome == ServiceOutcome::done      ? "done"
                          : answer.outcome == ServiceOutcome::refused ? "refused"
                                                                      : "unknown";
    if (answer.outcome != ServiceOutcome::done)
        return QString::fromLatin1(outcome) + QStringLiteral(": ") + answer.error;
    // A missing id or number shows as "-". The row whose envelope has "id":"" expects "done - -",
    // so an empty id must arrive here as no value, not as an empty string.
    return QStringList{QString::fromLatin1(outcome), answer.orderId.value_or(QStringLiteral("-")),
                       answer.orderNumber.value_or(QStringLiteral("-"))}
        .join(QLatin1Char(' '));
}

} // namespace

// Qt Test runs the private slots in the order declared and feeds each slot from its "_data"
// partner. initTestCase() runs once before them all, so the time zone is set before journalLines()
// formats an end of validity.
class TestGridWiring : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void journalLines_data();
    void journalLines();
    void placementBody_data();
    void placementBody();
    void placementAnswers_data();
    void placementAnswers();
    void ordersAnswerShapes_data();
    void ordersAnswerShapes();

    void signedOutPlacementIsRefused();
    void wiringLoadsTheStoreAndWritesEventsToTheJournal();
    void loginChangesStartAndStopTheTimers();
};

void TestGridWiring::initTestCase()
{
    // The end of validity is written in the computer's own time zone.
    qputenv("TZ", "UTC");
    // Changing the environment does not by itself make the C library reread TZ; without this call
    // a zone read earlier could stay in force.
    tzset();
}

void TestGridWiring::journalLines_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QStringList>("data"); // key, value, key, value ...
    QTest::addColumn<QString>("line");
    // The count makes the detail of this line; "ref" is passed along but must not show up in it.
    QTest::newRow("started") << "grid_started" << QStringList{"count", "4", "ref", "1.45"}
                             << "grid_started EURUSD 4";
    // The terminal's own stop carries the line as well as the price, and the line goes in
    // brackets. The service's stop in the next row has a price alone and gets no brackets.
    QTest::newRow("terminal stop")
        << "grid_stop_fired" << QStringList{"price", "1.09000", "line", "1.09100"}
        << "grid_stop_fired EURUSD 1.09000 (grid_stop_line 1.09100)";
    QTest::newRow("service stop") << "grid_stop_fired" << QStringList{"price", "1.09"}
                                  << "grid_stop_fired EURUSD 1.09";
    // 1766361600 is 2025-12-22 00:00:00 UTC, written as month, day and time. In another time zone
    // the text would differ, hence the TZ set in initTestCase().
    QTest::newRow("terminal expiry") << "grid_valid_expired" << QStringList{"until", "1766361600"}
                                     << "grid_valid_expired EURUSD 12-22 00:00";
    // An end of "0" reads like no end at all: the detail is empty, but the space after the symbol
    // stays.
    QTest::newRow("expiry without end")
        << "grid_valid_expired" << QStringList{"until", "0"} << "grid_valid_expired EURUSD ";
    QTest::newRow("service expiry")
        << "grid_valid_expired" << QStringList{} << "grid_valid_expired EURUSD ";
    QTest::newRow("hosted") << "grid_hosted" << QStringList{} << "grid_hosted EURUSD ";
    // The detail itself is empty here, so two spaces stand between the symbol and the bracket.
    QTest::newRow("refused cancels are told") << "grid_cancelled_all" << QStringList{"refused", "2"}
                                              << "grid_cancelled_all EURUSD  (grid_refused 2)";
}

void TestGridWiring::journalLines()
{
    QFETCH(QString, type);
    QFETCH(QStringList, data);
    QFETCH(QString, line);
    GridEvent event{type, QStringLiteral("EURUSD"), {}};
    // Reads the list in pairs; the bound i + 1 leaves out a last key without a value instead of
    // reading past the end.
    for (int i = 0; i + 1 < data.size(); i += 2)
        event.data.insert(data[i], data[i + 1]);
    QCOMPARE(grid_wiring::journalLine(event), line); // no language service: the keys themselves
}

void TestGridWiring::placementBody_data()
{
    QTest::addColumn<QString>("side");
    QTest::addColumn<double>("takeProfit"); // 0: none
    QTest::addColumn<double>("stopLoss");   // 0: none
    QTest::addColumn<QString>("body");
    // The text pins the order of the keys and the way numbers are written: 1.0 stays "1.0". The
    // test sets no leverage, so 100 is what a session left at its defaults sends.
    QTest::newRow("buy with both levels")
        << "buy" << 1.1 << 1.0
        << R"({"user_id":1001,"account_type":"real","symbol":"EURUSD","side":"buy","order_type":"limit","lots":0.1,"price":1.05,"leverage":100,"take_profit":1.1,"stop_loss":1.0})";
    // A level that is not set leaves its key out of the body; it is not sent as 0 or null.
    QTest::newRow("sell near zero without take profit")
        << "sell" << 0.0 << 2.0
        << R"({"user_id":1001,"account_type":"real","symbol":"EURUSD","side":"sell","order_type":"limit","lots":0.1,"price":1.05,"leverage":100,"stop_loss":2.0})";
    QTest::newRow("no stop line")
        << "buy" << 1.1 << 0.0
        << R"({"user_id":1001,"account_type":"real","symbol":"EURUSD","side":"buy","order_type":"limit","lots":0.1,"price":1.05,"leverage":100,"take_profit":1.1})";
}

void TestGridWiring::placementBody()
{
    QFETCH(QString, side);
    QFETCH(double, takeProfit);
    QFETCH(double, stopLoss);
    QFETCH(QString, body);
    GridSession session;
    session.symbol = QStringLiteral("EURUSD");
    session.lots = 0.1;
    GridLayer layer;
    layer.side = side;
    layer.price = 1.05;
    // The column's 0 must not reach the layer: the field stays unset, which is what makes
    // orderBody() drop the key.
    if (takeProfit > 0)
        layer.takeProfit = takeProfit;
    if (stopLoss > 0)
        layer.stopLoss = stopLoss;
    // Compared as text and not as parsed JSON, so a changed key order or number format fails too.
    QCOMPARE(QString::fromUtf8(JsonText::dump(grid_wiring::orderBody(realLogin(), session, layer))),
             body);
}

void TestGridWiring::placementAnswers_data()
{
    QTest::addColumn<QByteArray>("envelope");
    QTest::addColumn<QString>("answer");
    // The id comes as a number and is handed on as the text "7". There is no "_http_status" here,
    // so "success" alone decides.
    QTest::newRow("success") << QByteArray(
                                    R"({"success":true,"data":{"id":7,"order_number":"ZD7"}})")
                             << "done 7 ZD7";
    // Taken all the same: the engine looks the order up.
    QTest::newRow("success without id")
        << QByteArray(R"({"success":true,"data":{"status":"pending","id":""}})") << "done - -";
    // With both texts present "message" wins over "error"; the next row shows "error" used when it
    // stands alone.
    QTest::newRow("message first")
        << QByteArray(R"({"success":false,"message":"m","error":"e","_http_status":400})")
        << "refused: m";
    QTest::newRow("error")
        << QByteArray(R"({"success":false,"error":"insufficient margin","_http_status":400})")
        << "refused: insufficient margin";
    // A 4xx status is a plain refusal. With neither text in the reply the key order_failed fills
    // in, so the error is not left empty.
    QTest::newRow("refused with nothing to tell")
        << QByteArray(R"({"success":false,"_http_status":422})") << "refused: order_failed";
    // A server error may come after the service took the order.
    QTest::newRow("server error") << QByteArray(R"({"success":false,"_http_status":500})")
                                  << "unknown: order_failed";
    // The status outranks the body: with 502 neither "success" nor the id 7 is believed, and the
    // order counts as unknown.
    QTest::newRow("server error that reads as success")
        << QByteArray(R"({"success":true,"data":{"id":7},"_http_status":502})")
        << "unknown: order_failed";
    // The request went out and no whole reply came: the service may hold the order all the same.
    QTest::newRow("no reply")
        << QByteArray(R"({"success":false,"error":"network_error","_unanswered":true})")
        << "unknown: network_error";
    // The same error text as in the row above. The missing "_unanswered" mark alone turns unknown
    // into refused: nothing went out, so the service cannot hold the order.
    QTest::newRow("never sent") << QByteArray(R"({"success":false,"error":"network_error"})")
                                << "refused: network_error";
}

void TestGridWiring::placementAnswers()
{
    QFETCH(QByteArray, envelope);
    QFETCH(QString, answer);
    QCOMPARE(described(grid_wiring::placementAnswer(Json::parse(envelope.toStdString()))), answer);
}

void TestGridWiring::ordersAnswerShapes_data()
{
    QTest::addColumn<QByteArray>("envelope");
    QTest::addColumn<int>("count");
    // The bare 3 is no object and is dropped, which leaves two orders of three items.
    QTest::newRow("data as list") << QByteArray(R"({"data":[{"id":1},{"id":2},3]})") << 2;
    QTest::newRow("data.orders") << QByteArray(R"({"data":{"orders":[{"id":1}]}})") << 1;
    QTest::newRow("data.list is not read") << QByteArray(R"({"data":{"list":[{"id":1}]}})") << 0;
    // A failed reply gives an empty list too, so the count does not tell "no orders" from "not
    // answered".
    QTest::newRow("failure") << QByteArray(R"({"success":false,"error":"x"})") << 0;
}

void TestGridWiring::ordersAnswerShapes()
{
    QFETCH(QByteArray, envelope);
    QFETCH(int, count);
    const Json orders = grid_wiring::ordersOf(Json::parse(envelope.toStdString()));
    // Checked apart from the size, because a size of 0 alone would not tell an empty list from
    // some other empty value.
    QVERIFY(orders.is_array());
    QCOMPARE(int(orders.size()), count);
}

void TestGridWiring::signedOutPlacementIsRefused()
{
    TempAppData appData;
    GridEngine engine{GridStore()};
    TradeApiService api;
    LoginSnapshot login = realLogin();
    // The hook holds `login` by reference, so every later change to the variable is what the
    // engine sees at its next call, without installing the hooks again.
    grid_wiring::installHooks(
        engine, [&login] { return login; }, api);
    GridSession session;
    session.ownerAccount = QStringLiteral("R-1001");
    // Also reads `session` by reference. The layer stays at its defaults because the refusals
    // checked here turn on the login and the owner.
    const auto ask = [&] {
        return described(waitWithin(engine.placeOrder(session, GridLayer())).value());
    };
    login.isLoggedIn = false;
    QCOMPARE(ask(), QStringLiteral("refused: not_logged_in"));
    login = realLogin();
    session.ownerAccount = QStringLiteral("D-1001"); // not the signed-in account's session
    QCOMPARE(ask(), QStringLiteral("refused: not_logged_in"));
    // isLoggedIn is still true here; the empty token alone keeps the orders from being fetched and
    // the cancel from going out.
    login.token.clear();
    QVERIFY(waitWithin(engine.fetchOrders()).value() == Json::array()); // nothing is asked
    QCOMPARE(waitWithin(engine.cancelOrder(QStringLiteral("1"))).value(), ServiceOutcome::refused);
    login = realLogin();
    // One ounce-type symbol has its own size of 100; a symbol that is not known falls back to
    // 100000.
    QCOMPARE(engine.contractSizeOf(QStringLiteral("XAUUSD")), 100.0);
    QCOMPARE(engine.contractSizeOf(QStringLiteral("NOPE")), 100000.0);
    login.isLoggedIn = false;
    QVERIFY(!engine.cloudContext());
}

void TestGridWiring::wiringLoadsTheStoreAndWritesEventsToTheJournal()
{
    // Declared before the engine, so the temporary folder is in place when the store is made and
    // goes away after the engine.
    TempAppData appData;
    // The stored session is owned by R-1001, the account that realLogin() signs in with, so it
    // belongs to the account whose sessions are counted below.
    writeFile(appData.zolnFile(QStringLiteral("grid_sessions.json")),
              R"([{"id":"g1","owner":"R-1001","status":"running"}])");
    GridEngine engine{GridStore()};
    TradeApiService api;
    QStringList journal;
    QObject sinkOwner;
    TerminalLogBridge::addSink(&sinkOwner,
                               [&journal](const QString &text, bool) { journal << text; });
    const LoginSnapshot login = realLogin();
    grid_wiring::wireGridEngine(
        engine, [login] { return login; }, api);
    grid_wiring::wireGridEngine(
        engine, [login] { return login; }, api); // wired twice
    // The account comes from the login snapshot during wiring; no login notice is sent in this
    // test.
    QCOMPARE(engine.accountNumber(), QStringLiteral("R-1001"));
    QCOMPARE(engine.sessions().size(), 1);
    QVERIFY(engine.isPolling());
    emit engine.events(GridEvent{QStringLiteral("grid_hosted"), QStringLiteral("EURUSD"), {}});
    QCOMPARE(journal, QStringList({"grid_hosted EURUSD "})); // one line, not one per wiring
    // The sink holds a reference to the local `journal`; taking it off keeps later lines from
    // reaching a list that is gone.
    TerminalLogBridge::removeSink(&sinkOwner);
}

void TestGridWiring::loginChangesStartAndStopTheTimers()
{
    TempAppData appData;
    GridEngine engine{GridStore()};
    // Puts in a bid, so that the lastBid() check after the sign-out has something that must have
    // been forgotten.
    engine.onQuotes({{"EURUSD", 1.1}}, {{"EURUSD", 1.1002}});
    grid_wiring::gridOnAuthChanged(engine, QStringLiteral("R-1001"));
    QVERIFY(engine.isPolling());
    QVERIFY(engine.isWatchingEvents());
    grid_wiring::gridOnAuthChanged(engine, QStringLiteral("R-1001")); // every notice restarts
    QVERIFY(engine.isPolling());
    QVERIFY(engine.isWatchingEvents());
    // No value means signed out: both timers stop, and the account and the remembered quotes go.
    grid_wiring::gridOnAuthChanged(engine, std::nullopt);
    QVERIFY(!engine.accountNumber());
    QVERIFY(!engine.isPolling());
    QVERIFY(!engine.isWatchingEvents());
    QVERIFY(!engine.lastBid(QStringLiteral("EURUSD")));
    // Unlike the sign-out above this passes a value, but an empty one. It must not count as an
    // account, or the engine would poll for nobody.
    grid_wiring::gridOnAuthChanged(engine, QString()); // a login without an account number
    QVERIFY(!engine.hasAccount());
    QVERIFY(!engine.isPolling());
}

// Needs no window system, but still gives an application object, on which timers and awaited tasks
// depend.
QTEST_GUILESS_MAIN(TestGridWiring)
#include "tst_grid_wiring.moc"
