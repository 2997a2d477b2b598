// The main window's wiring of the conditional-order engine: the start-up steps, the 60 s tick, the
// order request of a fired order, the confirmation dialog, the journal lines and notices, the
// hand-off of login changes, and fired orders reaching the service double exactly once.
#include "base/app_globals.h"
#include "double_session.h"
#include "fake_shell.h"
#include "screens/conditional_order_wiring.h"
#include "services/account/terminal_log_bridge.h"
#include "services/desktop/language_service.h"
#include "services/desktop/settings_service.h"
#include "services/trade/known_orders.h"
#include "services/trade/order_lookup.h"
#include "services/trade/terminal_clock.h"
#include "services/trade/trade_api_service.h"
#include "shot_probes.h"
#include "test_env.h"
#include "ui/colors.h"
#include "ui/modal_dialog.h"
#include "ui/notice.h"
#include "view_shot.h"

#include <QFloat16> // QCOMPARE of a Json weighs qfloat16 overloads
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

// Drives a real TriggerEngine through ConditionalOrderWiring against a ServiceDouble that serves
// the whole run, while engine, session, window and store directory are new for each test. The
// usual path is to sign in, let _start write the settings and wire, upsert orders and move the bid
// across a target with _cross. What follows is asynchronous, so tests wait with the QTRY_ macros
// or waitWithin before they read the engine's status, the journal, the notice or the double's own
// order list. Process-wide values that a test swaps, such as HTTP limits or the terminal clock, go
// back through a scope guard, because a failed check returns early.
Q_DECLARE_METATYPE(std::optional<QString>)

class TestConditionalWiring : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    // Qt Test runs init and cleanup around every data row too, so no row sees the engine, window
    // or store of the row before it.
    void init();
    void cleanup();

    void wiringLoadsAndHooksTheEngine();
    void tickRereadsTheDailyLimit();
    void orderBody_data();
    void orderBody();
    void firedOrderIsPlacedOnceOnTheDouble();
    void placementFailuresAreAnswered();
    void lostPlacementAnswerIsLookedUp_data();
    void lostPlacementAnswerIsLookedUp();
    void anotherLoginsOrderIsNotTakenForThePlacement();
    void clockAheadStillFindsThePlacement();
    void uncheckedPlacementStaysFired();
    void restartWhilePlacementAnswerIsHeld();
    void confirmation_data();
    void confirmation();
    void reports_data();
    void reports();
    void serverTextStaysPlain();
    void loginChangesReachTheEngine();
    void refusedServiceChangeIsShown();

private:
    void _start(const QByteArray &settingsJson = "{}");
    void _signIn();
    ConditionalOrder _price(const QString &id, double target);
    void _cross(double from, double to);
    ModalDialog *_fireDialog() const
    {
        return _window->findChild<ModalDialog *>(QStringLiteral("conditionalFireDialog"));
    }
    int _doubleOrders(const QString &symbol);
    bool _fixPrice(double bid);

    std::unique_ptr<TempAppData> _appData;
    std::unique_ptr<ServiceDouble> _double;
    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<LanguageService> _language;
    std::unique_ptr<FakeSession> _session;
    std::unique_ptr<TriggerEngine> _engine;
    // Declared after the session, language and engine, so plain member destruction also takes the
    // window and its wiring before the objects the wiring was given.
    std::unique_ptr<QWidget> _window;
    // Not owned here: the window is its parent and deletes it, so this pointer is dead as soon as
    // _window is reset.
    ConditionalOrderWiring *_wiring = nullptr;
    // Filled by _signIn and also used for direct calls to the service, so helpers such as
    // _doubleOrders need a sign-in first.
    QString _token;
    QStringList _journal;
    // Serves only as the key under which the journal sink is added and removed.
    QObject _journalOwner;
};

void TestConditionalWiring::initTestCase()
{
    // The settings store resolves its file once per process: one APPDATA for every test.
    _appData = std::make_unique<TempAppData>();
    _double = std::make_unique<ServiceDouble>();
    QVERIFY(_double->start());
}

void TestConditionalWiring::init()
{
    // The double outlives each test, so orders and prices left by an earlier one have to go before
    // anything is counted.
    QVERIFY(!_double->control("POST", QStringLiteral("/_double/trading/reset")).is_discarded());
    // A fault set without a count stays in force, and would otherwise spoil the answers of the
    // next test.
    _double->clearFaults();
    // The double numbers its orders anew: what earlier tests read or placed says nothing here.
    KnownOrders::shared().forgetForTests();
    OrderLookup::forgetClaimsForTests();
    // An empty directory means an empty order store, unless the test writes the store file itself
    // before _start.
    _dir = std::make_unique<QTemporaryDir>();
    _language = std::make_unique<LanguageService>();
    // Journal lines, dialog texts and notices are compared with English literals.
    _language->setLocale(QStringLiteral("en"));
    _session = std::make_unique<FakeSession>();
    _engine = std::make_unique<TriggerEngine>(_dir->filePath("conditional_orders.json"));
    _window = std::make_unique<QWidget>();
    _window->resize(900, 600);
    _window->show();
    // Notices and the dialog are checked by visibility and by their pixels, which needs a window
    // that is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
    _journal.clear();
    TerminalLogBridge::addSink(&_journalOwner,
                               [this](const QString &text, bool) { _journal << text; });
    upIsRed = false;
}

void TestConditionalWiring::cleanup()
{
    // The sink captures this and appends to _journal, so it goes first and the teardown below adds
    // no lines.
    TerminalLogBridge::removeSink(&_journalOwner);
    // The window goes before the engine, session and language, since the wiring was built with all
    // three and must not outlive them.
    _window.reset(); // takes the wiring with it
    _wiring = nullptr;
    _engine.reset();
    _session.reset();
    _language.reset();
    upIsRed = false;
}

// Order matters: settings are written and loaded before wire(), which takes the daily limit from
// them. A test that wants the account known from the start signs in before this call, and a stored
// order has to be on disk by then as well.
void TestConditionalWiring::_start(const QByteArray &settingsJson)
{
    // SettingsService is one instance for the process, so each start replaces the file and loads
    // it again instead of building on values an earlier test set with updateMany.
    writeFile(_appData->zolnFile(QStringLiteral("settings.json")), settingsJson);
    SettingsService::instance().load();
    _wiring = new ConditionalOrderWiring(_window.get(), *_session, *_language, _engine.get());
    _wiring->wire();
}

// Signs the fake session in as demo account 1001 with a token the double issued, so that requests
// are accepted as that user's. A test that signs in after _start calls onLoginChanged itself to
// hand the login to the engine.
void TestConditionalWiring::_signIn()
{
    _token = doubleToken(*_double);
    QVERIFY(!_token.isEmpty());
    _session->setSignedIn(1001, QStringLiteral("D-1001"), true);
    _session->state.token = _token;
}

// Sets only what the tests vary. The defaults of the other fields give the "bid>=" and "buy" seen
// in the expected journal lines.
ConditionalOrder TestConditionalWiring::_price(const QString &id, double target)
{
    ConditionalOrder order;
    order.id = id;
    order.symbol = QStringLiteral("EURUSD");
    order.target = target;
    order.lots = 0.1;
    return order;
}

// Two quotes are sent so that the condition turns from unmet to met: with a target of 1.2, 1.19 is
// short of it and 1.25 is past it. Calling it again makes a fresh crossing, which the tests use to
// show that no second order goes out.
void TestConditionalWiring::_cross(double from, double to)
{
    _engine->onQuotes({{QStringLiteral("EURUSD"), from}});
    _engine->onQuotes({{QStringLiteral("EURUSD"), to}});
}

// Asks the service itself how many orders of the symbol the demo account has, so the result does
// not depend on what the engine believes it placed.
int TestConditionalWiring::_doubleOrders(const QString &symbol)
{
    const auto answer =
        waitWithin(TradeApiService::instance().getOrders(1001, "simulated", _token));
    // -1 matches no expected count, so an answer that never came cannot pass for "no orders".
    if (!answer)
        return -1;
    int count = 0;
    for (const Json &order : TradeApiService::extractOrders(*answer))
        count += JsonText::textOf(order.value("symbol", Json())) == symbol;
    return count;
}

void TestConditionalWiring::wiringLoadsAndHooksTheEngine()
{
    ConditionalOrder stored = _price("p1", 1.2);
    // Stored as fired with no sign of a placement having been sent: loading puts it back to armed.
    // In restartWhilePlacementAnswerIsHeld a placement had gone out, and there the order comes
    // back as fired.
    stored.status = TriggerStatus::fired;
    writeFile(_engine->storePath(), JsonText::dump(Json::array({stored.toJson()})));
    // Signed in before wiring, so the engine has the account number without any login
    // notification.
    _signIn();
    // The test fails if this exact message does not appear, so it also proves that one order was
    // read from the store.
    QTest::ignoreMessage(QtDebugMsg, "[TriggerEngine] loaded 1 conditional orders");
    _start(R"({"co_daily_max": 12})");
    QCOMPARE(_engine->allOrders().at(0).status, TriggerStatus::armed);
    QCOMPARE(_engine->accountNumber, std::optional<QString>("D-1001"));
    QCOMPARE(_engine->dailyLimit, 12);
    // The hooks are callables that test false while empty; each of them has to be set once wire()
    // has run.
    QVERIFY(_engine->executeOrder && _engine->onFired && _engine->confirmFire &&
            _engine->fetchCloses && _engine->cloudCreate && _engine->cloudList &&
            _engine->cloudHistory && _engine->cloudUpdate && _engine->cloudDelete &&
            _engine->accountOrders);
    QVERIFY(_wiring->triggerTimer().isActive());
    QCOMPARE(_wiring->triggerTimer().interval(), 60000);

    // Candle closes come from the market-data client, oldest first.
    const auto closes = waitWithin(_engine->fetchCloses("EURUSD", "1h", 23), 15000);
    QVERIFY(closes);
    QCOMPARE(closes->size(), 23);
    QVERIFY(closes->first() > 0);

    // Signed out at start: no account.
    _session->setSignedOut();
    TriggerEngine other(_dir->filePath("other.json"));
    // Uses the same window as parent but lives on the stack. It is declared after the engine it
    // works on, so it is destroyed first, and its destructor takes it off the window's child list
    // before the window is deleted.
    ConditionalOrderWiring signedOut(_window.get(), *_session, *_language, &other);
    signedOut.wire();
    QVERIFY(!other.accountNumber);
    // The limit comes from the settings and not from the login, so it is set even without an
    // account.
    QCOMPARE(other.dailyLimit, 12);
}

void TestConditionalWiring::tickRereadsTheDailyLimit()
{
    _signIn();
    _start();
    QCOMPARE(_engine->dailyLimit, 5); // the default
    SettingsService::instance().updateMany({{"co_daily_max", 2}});
    QCOMPARE(_engine->dailyLimit, 5); // not before the next tick

    ConditionalOrder once;
    once.id = QStringLiteral("t1");
    once.kind = TriggerKind::timeAt;
    once.symbol = QStringLiteral("EURUSD");
    // A minute in the past, so the order is already due when the first tick looks at it.
    once.onceAtEpoch = currentEpochSecond() - 60;
    once.lots = 0.1;
    // Changed after wiring and still obeyed: the setting is read when an order fires. Were it not,
    // the order would wait for a dialog nobody answers and never become done.
    SettingsService::instance().updateMany({{"co_confirm", false}});
    _engine->upsert(once);
    // Shortens the real timer instead of calling the tick by hand, so the timer's connection is
    // tested without waiting a minute.
    _wiring->triggerTimer().setInterval(20);
    QTRY_COMPARE(_engine->dailyLimit, 2);
    QTRY_COMPARE(_engine->find("t1")->status, TriggerStatus::done); // the tick ran the time checks
    QCOMPARE(_doubleOrders("EURUSD"), 1);

    // A value that is not a number gives the default of 5, not the last good value of 2.
    SettingsService::instance().updateMany({{"co_daily_max", "many"}});
    QTRY_COMPARE(_engine->dailyLimit, 5);
    // A fraction is cut and not rounded: 7.9 gives 7.
    SettingsService::instance().updateMany({{"co_daily_max", 7.9}});
    QTRY_COMPARE(_engine->dailyLimit, 7);
}

void TestConditionalWiring::orderBody_data()
{
    QTest::addColumn<QString>("orderType");
    QTest::addColumn<std::optional<double>>("limitPrice");
    QTest::addColumn<std::optional<double>>("lastBid");
    QTest::addColumn<bool>("demo");
    QTest::addColumn<QByteArray>("body");
    using D = std::optional<double>;
    QTest::newRow("market at the last bid")
        << "market" << D() << D(1.0849) << true
        << QByteArray(R"({"user_id":1001,"account_type":"simulated","symbol":"EURUSD",)"
                      R"("side":"buy","order_type":"market","lots":0.1,"leverage":100,)"
                      R"("price":1.0849,"stop_loss":1.07})");
    // Without a quote a market order carries the number 0.0, not null. This row also covers the
    // "real" account type.
    QTest::newRow("market without a bid is priced 0")
        << "market" << D() << D() << false
        << QByteArray(R"({"user_id":1001,"account_type":"real","symbol":"EURUSD","side":"buy",)"
                      R"("order_type":"market","lots":0.1,"leverage":100,"price":0.0,)"
                      R"("stop_loss":1.07})");
    // The limit price 1.08 is sent although a bid of 1.0849 is known.
    QTest::newRow("limit at its price")
        << "limit" << D(1.08) << D(1.0849) << true
        << QByteArray(R"({"user_id":1001,"account_type":"simulated","symbol":"EURUSD",)"
                      R"("side":"buy","order_type":"limit","lots":0.1,"leverage":100,)"
                      R"("price":1.08,"stop_loss":1.07})");
    // A missing limit price goes out as null; the last bid does not stand in for it.
    QTest::newRow("limit without a price")
        << "limit" << D() << D(1.0849) << true
        << QByteArray(R"({"user_id":1001,"account_type":"simulated","symbol":"EURUSD",)"
                      R"("side":"buy","order_type":"limit","lots":0.1,"leverage":100,)"
                      R"("price":null,"stop_loss":1.07})");
}

// conditionalOrderBody is static and gets everything as arguments, so no engine, wiring or sign-in
// is needed here.
void TestConditionalWiring::orderBody()
{
    QFETCH(QString, orderType);
    QFETCH(std::optional<double>, limitPrice);
    QFETCH(std::optional<double>, lastBid);
    QFETCH(bool, demo);
    QFETCH(QByteArray, body);
    ConditionalOrder order = _price("p1", 1.2);
    order.orderType = orderType;
    order.limitPrice = limitPrice;
    order.sl = 1.07; // a take profit only when there is one
    LoginSnapshot login;
    login.isLoggedIn = true;
    login.userId = 1001;
    login.isDemo = demo;
    // The expected text is parsed and dumped again, so that both sides have the same layout and
    // only the content can differ.
    QCOMPARE(JsonText::dump(ConditionalOrderWiring::conditionalOrderBody(order, login, lastBid)),
             JsonText::dump(JsonText::parse(body)));
}

void TestConditionalWiring::firedOrderIsPlacedOnceOnTheDouble()
{
    _signIn();
    _start(R"({"co_confirm": false})");
    // The double's price is set to the 1.25 that _cross ends on, so the service and the terminal
    // agree on the market.
    QVERIFY(_double
                ->control("POST", QStringLiteral("/_double/trading/price"),
                          {{"symbol", "EURUSD"}, {"bid", 1.25}, {"ask", 1.2502}})
                .value("success", false));
    _engine->upsert(_price("p1", 1.2));
    _engine->upsert(_price("p2", 1.2)); // the same trigger: two orders, one each
    // Cleared after the sign-in and the upserts, so the count below covers only what the crossing
    // causes.
    _double->clearRequests();
    _cross(1.19, 1.25);
    // Waits for the second order and then checks the first without waiting: by the time p2 is
    // done, p1 has to be done already.
    QTRY_COMPARE(_engine->find("p2")->status, TriggerStatus::done);
    QCOMPARE(_engine->find("p1")->status, TriggerStatus::done);
    QVERIFY(!_fireDialog());
    _cross(1.19, 1.25); // done orders are not looked at again
    QVERIFY(!_engine->pumping());

    int created = 0;
    // The slash in "/orders" matters: the routes for conditional orders end in "-orders" and must
    // not be counted as placements.
    for (const Json &request : _double->requests())
        if (request.value("method", "") == "POST" &&
            JsonText::textOf(request.value("route", Json())).endsWith("/orders")) {
            ++created;
            const Json body = JsonText::parse(
                QByteArray::fromStdString(request.value("body", Json("")).get<std::string>()));
            QCOMPARE(body["price"], Json(1.25)); // the last bid seen
        }
    // Requests and orders are counted separately: two requests show that nothing was sent twice,
    // two orders show that the service took both.
    QCOMPARE(created, 2);
    QCOMPARE(_doubleOrders("EURUSD"), 2);
    QCOMPARE(_journal.size(), 2);
    QCOMPARE(_journal.at(0), QStringLiteral("Conditional order placed: EURUSD bid>=1.20000 → buy"));
    QCOMPARE(_engine->dailyFiredCount(currentEpochSecond()), 2);
}

void TestConditionalWiring::placementFailuresAreAnswered()
{
    // Started before any sign-in on purpose, so that the first placement meets a signed-out
    // session.
    _start(R"({"co_confirm": false})");
    // Signed out: nothing is sent.
    QCOMPARE(waitWithin(_wiring->_executeConditionalOrder(_price("p1", 1.2))),
             std::optional(std::optional<QString>("not_logged_in")));

    _signIn();
    _wiring->onLoginChanged();
    ConditionalOrder tooLarge = _price("p1", 1.2);
    tooLarge.lots = 100000; // more than the free margin
    const auto refused = waitWithin(_wiring->_executeConditionalOrder(tooLarge));
    // Only asks for some text, since the wording of this refusal comes from the service.
    QVERIFY(refused && *refused);
    QVERIFY(!(*refused)->isEmpty());

    // Without a count the fault stays, so it hits both this direct placement and the one that goes
    // through the engine below. Its body has no message, which leaves the general "order_failed".
    _double->setFault("/api/v1/demo/orders", "status",
                      {{"status", 422}, {"body", R"({"success":false})"}});
    QCOMPARE(waitWithin(_wiring->_executeConditionalOrder(_price("p1", 1.2))),
             std::optional(std::optional<QString>("order_failed")));

    // Through the engine: armed again, with the error in the journal and the notice.
    _engine->upsert(_price("p2", 1.2));
    // Marks where the journal stands, so that only lines written by the crossing are searched.
    const qsizetype written = _journal.size();
    _cross(1.19, 1.25);
    // Waits for the error and not for the status: the order is armed before it fires too, so
    // waiting for armed would succeed at once.
    QTRY_VERIFY(_engine->find("p2")->lastError);
    QCOMPARE(_engine->find("p2")->status, TriggerStatus::armed);
    QVERIFY(_journal.mid(written).contains(
        QStringLiteral("Conditional order failed: EURUSD bid>=1.20000 → buy (order_failed)")));
}

// Fixes the double's EURUSD quote with a spread of 0.0002, for example 1.25 and 1.2502. Returns
// false when the double does not report success.
bool TestConditionalWiring::_fixPrice(double bid)
{
    return _double
        ->control("POST", QStringLiteral("/_double/trading/price"),
                  {{"symbol", "EURUSD"}, {"bid", bid}, {"ask", bid + 0.0002}})
        .value("success", false);
}

void TestConditionalWiring::lostPlacementAnswerIsLookedUp_data()
{
    QTest::addColumn<QString>("mode"); // how the answer is spoilt, after the service acted
    QTest::addColumn<QByteArray>("fault");
    QTest::addColumn<bool>("taken"); // whether the service took the order
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("journal");
    // A count of 1 spoils the first placement only. A wrongly repeated one would be answered
    // normally and show up as a second order.
    const QByteArray drop(R"({"count":1})");
    const QByteArray serverError(R"({"status":500,"body":{"success":false},"count":1})");
    // Held for 4000 ms, well past the 1000 ms header limit the test sets, so the terminal gives up
    // while the service has already acted.
    const QByteArray held(R"({"delay_ms":4000,"count":1})");
    const QString placed = QStringLiteral("Conditional order placed: EURUSD bid>=1.20000 → buy");
    const QString failed =
        QStringLiteral("Conditional order failed: EURUSD bid>=1.20000 → buy (order_failed)");
    QTest::newRow("taken, then the connection dropped")
        << "drop" << drop << true << "done" << placed;
    // When the look-up finds no order, the placement counts as failed and the conditional order is
    // armed again, free to fire on a later crossing.
    QTest::newRow("refused, then the connection dropped")
        << "drop" << drop << false << "armed" << failed;
    QTest::newRow("taken, then a server error")
        << "status" << serverError << true << "done" << placed;
    QTest::newRow("refused, then a server error")
        << "status" << serverError << false << "armed" << failed;
    QTest::newRow("taken, answered after the terminal stopped waiting")
        << "stall" << held << true << "done" << placed;
}

void TestConditionalWiring::lostPlacementAnswerIsLookedUp()
{
    QFETCH(QString, mode);
    QFETCH(QByteArray, fault);
    QFETCH(bool, taken);
    QFETCH(QString, status);
    QFETCH(QString, journal);
    const HttpLimits limits = TradeApiService::instance().limits();
    HttpLimits shorter = limits;
    shorter.headers = std::chrono::milliseconds(1000);
    TradeApiService::instance().setLimits(shorter);
    // The limits belong to a shared service object, and a failed check leaves the function early;
    // the guard restores them on that path too.
    const auto restore = qScopeGuard([limits] { TradeApiService::instance().setLimits(limits); });
    _signIn();
    _start(R"({"co_confirm": false})");
    QVERIFY(_fixPrice(1.25));
    // Makes the service itself turn the order down. The fault set next only hides that answer, so
    // the terminal cannot tell this row from a taken order until it looks.
    if (!taken)
        QVERIFY(!_double
                     ->control("POST", QStringLiteral("/_double/trading/refuse"),
                               {{"action", "create"}, {"status", 400}, {"error", "closed"}})
                     .is_discarded());
    QVERIFY(_double->setFault("/api/v1/demo/orders", mode, JsonText::parse(fault)));
    QVERIFY(_double->clearRequests());
    _engine->upsert(_price("p1", 1.2));
    _cross(1.19, 1.25);
    QTRY_COMPARE(triggerStatusName(_engine->find("p1")->status), status);
    QVERIFY(!_engine->inDoubt("p1"));
    // Compares the whole journal: one line for the check and one for the result, with no early
    // "failed" line between them.
    QCOMPARE(
        _journal,
        QStringList(
            {QStringLiteral("Checking what the service did: EURUSD bid>=1.20000 → buy"), journal}));
    QCOMPARE(_doubleOrders("EURUSD"), taken ? 1 : 0);
    // A refused order is armed again, so another crossing would rightly send it; the "placed once"
    // part holds only for the taken rows.
    if (!taken)
        return;

    // Placed once: the next crossing finds it done.
    _cross(1.19, 1.25);
    QVERIFY(!_engine->pumping());
    QCOMPARE(_double->requestCount("POST", "/api/v1/demo/orders"), 1);
    QCOMPARE(_doubleOrders("EURUSD"), 1);
}

// Another login of the account placed an order of the same values: a placement whose answer is a
// server error and which the service did not take does not borrow it.
void TestConditionalWiring::anotherLoginsOrderIsNotTakenForThePlacement()
{
    _signIn();
    _start(R"({"co_confirm": false})");
    QVERIFY(_fixPrice(1.25));
    const QString other = doubleToken(*_double);
    // Same user, symbol, side, lots and price as the placement below, so a look-up that went by
    // values alone would match it.
    const auto theirs =
        waitWithin(TradeApiService::instance().createOrder(Json{{"user_id", 1001},
                                                                {"account_type", "simulated"},
                                                                {"symbol", "EURUSD"},
                                                                {"side", "buy"},
                                                                {"order_type", "market"},
                                                                {"lots", 0.1},
                                                                {"price", 1.25},
                                                                {"leverage", 100}},
                                                           other));
    QVERIFY(theirs && TradeApiService::succeeded(*theirs));
    OrderLookup::forgetClaimsForTests(); // the other login's: this terminal never claimed it
    // The terminal's own placement is refused, which leaves the other login's order as the only
    // one in the account.
    QVERIFY(!_double
                 ->control("POST", QStringLiteral("/_double/trading/refuse"),
                           {{"action", "create"}, {"status", 400}, {"error", "closed"}})
                 .is_discarded());
    QVERIFY(_double->setFault("/api/v1/demo/orders", "status",
                              {{"status", 500}, {"body", R"({"success":false})"}, {"count", 1}}));
    _engine->upsert(_price("p1", 1.2));
    _cross(1.19, 1.25);
    // As long as lastError is empty the attempt is still open; had the other order been borrowed,
    // the status would be done and this wait would run out.
    QTRY_VERIFY(_engine->find("p1")->lastError);
    QCOMPARE(_engine->find("p1")->status, TriggerStatus::armed);
    QVERIFY(_journal.contains(
        QStringLiteral("Conditional order failed: EURUSD bid>=1.20000 → buy (order_failed)")));
    QCOMPARE(_doubleOrders("EURUSD"), 1);
}

// The terminal's clock three minutes ahead of the service's: the order a placement made under a
// server error is found, and the next crossing sends no second one.
void TestConditionalWiring::clockAheadStillFindsThePlacement()
{
    // The engine's clock and TerminalClock are moved by the same 180 seconds, so the terminal is
    // consistent in itself and off only against the service. The engine's clock goes away with the
    // engine; TerminalClock is process-wide and needs the guard.
    _engine->setClock([] { return QDateTime::currentDateTime().addSecs(180); });
    TerminalClock::setForTests(std::chrono::minutes(3));
    const auto restore = qScopeGuard([] { TerminalClock::setForTests({}); });
    _signIn();
    _start(R"({"co_confirm": false})");
    QVERIFY(_fixPrice(1.25));
    QVERIFY(_double->setFault("/api/v1/demo/orders", "status",
                              {{"status", 500}, {"body", R"({"success":false})"}, {"count", 1}}));
    QVERIFY(_double->clearRequests());
    _engine->upsert(_price("p1", 1.2));
    _cross(1.19, 1.25);
    QTRY_COMPARE(_engine->find("p1")->status, TriggerStatus::done);
    _cross(1.19, 1.25);
    QTRY_VERIFY(!_engine->pumping());
    // Two crossings but one request: the order found by the look-up is done and does not fire
    // again.
    QCOMPARE(_double->requestCount("POST", "/api/v1/demo/orders"), 1);
    QCOMPARE(_doubleOrders("EURUSD"), 1);
}

void TestConditionalWiring::uncheckedPlacementStaysFired()
{
    _signIn();
    _start(R"({"co_confirm": false})");
    QVERIFY(_fixPrice(1.25));
    QVERIFY(_double->setFault("/api/v1/demo/orders", "status",
                              {{"status", 500}, {"body", R"({"success":false})"}, {"count", 1}}));
    // The lists as the terminal's poll last read them; then the account's orders cannot be
    // read: the outcome stays unknown.
    const auto recentFor = KnownOrders::recentFor;
    // Keeps the list read just below recent enough for the whole test, so the placement can start
    // from it although the account's orders can no longer be read.
    KnownOrders::recentFor = std::chrono::minutes(10);
    const auto restore = qScopeGuard([recentFor] { KnownOrders::recentFor = recentFor; });
    // Has to come before the next fault, which blocks this very read.
    QVERIFY(waitWithin(TradeApiService::instance().knownOrderIds(1001, "simulated", _token)));
    // Only GET is hit, and there is no count, so every look-up fails until the faults are cleared.
    QVERIFY(_double->setFault("/api/v1/demo/users/{userId}/orders", "status",
                              {{"status", 503}, {"method", "GET"}}));
    QVERIFY(_double->clearRequests());
    _engine->upsert(_price("p1", 1.2));
    _cross(1.19, 1.25);
    const QString unchecked = QStringLiteral("Could not be checked yet: EURUSD bid>=1.20000 → buy");
    QTRY_VERIFY(_journal.contains(unchecked));
    // Fired and in doubt, not armed: an armed order could be sent a second time while the first
    // may already stand at the service.
    QCOMPARE(_engine->find("p1")->status, TriggerStatus::fired);
    QVERIFY(_engine->inDoubt("p1"));

    // Crossing again sends nothing while the first order's fate is unknown.
    _cross(1.19, 1.25);
    QTRY_VERIFY(!_engine->pumping());
    QCOMPARE(_double->requestCount("POST", "/api/v1/demo/orders"), 1);

    // Once the orders can be read, the look-up finds the order the service took.
    QVERIFY(_double->clearFaults());
    // The spy exists before the call, so the signal cannot be missed.
    QSignalSpy synced(_wiring, &ConditionalOrderWiring::loginSyncFinished);
    _wiring->onLoginChanged();
    QTRY_COMPARE(synced.count(), 1);
    QTRY_COMPARE(_engine->find("p1")->status, TriggerStatus::done);
    // Still one line: the second check found the order, so it had no reason to report an unchecked
    // placement again.
    QCOMPARE(_journal.count(unchecked), 1);
    QCOMPARE(_double->requestCount("POST", "/api/v1/demo/orders"), 1);
    QCOMPARE(_doubleOrders("EURUSD"), 1);
}

void TestConditionalWiring::restartWhilePlacementAnswerIsHeld()
{
    _signIn();
    _start(R"({"co_confirm": false})");
    QVERIFY(_fixPrice(1.25));
    // The service acts at once and holds back its answer for 3000 ms, which leaves time to tear
    // the terminal down in between.
    QVERIFY(_double->setFault("/api/v1/demo/orders", "stall", {{"delay_ms", 3000}, {"count", 1}}));
    QVERIFY(_double->clearRequests());
    _engine->upsert(_price("p1", 1.2));
    _cross(1.19, 1.25);
    // Waits until the request has reached the service; killed any earlier, there might be no order
    // to find.
    QTRY_COMPARE(_double->requestCount("POST", "/api/v1/demo/orders"), 1);

    // Killed while the answer is held: rebuilt from its store, it looks the order up.
    _window.reset();
    // Same order as in cleanup: the wiring, which goes with the window, must be gone before its
    // engine.
    _engine.reset();
    // Opens the same store file, so what the first engine saved is all the new one knows about the
    // placement.
    _engine = std::make_unique<TriggerEngine>(_dir->filePath("conditional_orders.json"));
    _window = std::make_unique<QWidget>();
    QTest::ignoreMessage(QtDebugMsg, "[TriggerEngine] loaded 1 conditional orders");
    _start(R"({"co_confirm": false})");
    QCOMPARE(_engine->find("p1")->status, TriggerStatus::fired);
    // Crosses before the look-up has run: the order is fired with an open outcome, so this must
    // not send anything.
    _cross(1.19, 1.25);
    QSignalSpy synced(_wiring, &ConditionalOrderWiring::loginSyncFinished);
    _wiring->onLoginChanged();
    QTRY_COMPARE(synced.count(), 1);
    // Checked without waiting: the look-up belongs to the login sync, so the outcome is settled
    // when the sync reports its end.
    QCOMPARE(_engine->find("p1")->status, TriggerStatus::done);
    QVERIFY(!_engine->inDoubt("p1"));
    QCOMPARE(_double->requestCount("POST", "/api/v1/demo/orders"), 1);
    QCOMPARE(_doubleOrders("EURUSD"), 1);
}

void TestConditionalWiring::confirmation_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("answer"); // "" when no dialog is expected
    QTest::addColumn<QString>("status");
    QTest::newRow("co_confirm missing asks; place") << QByteArray("{}") << "place"
                                                    << "done";
    QTest::newRow("co_confirm true asks; don't place")
        << QByteArray(R"({"co_confirm": true})") << "cancel"
        << "armed";
    QTest::newRow("click beside the dialog") << QByteArray("{}") << "outside"
                                             << "armed";
    QTest::newRow("co_confirm false places at once") << QByteArray(R"({"co_confirm": false})") << ""
                                                     << "done";
    // Only a missing value or a true one asks; any other type, here the text "yes", counts as no
    // confirmation wanted.
    QTest::newRow("co_confirm not a boolean places at once")
        << QByteArray(R"({"co_confirm": "yes"})") << ""
        << "done";
}

void TestConditionalWiring::confirmation()
{
    QFETCH(QByteArray, settings);
    QFETCH(QString, answer);
    QFETCH(QString, status);
    _signIn();
    _start(settings);
    _engine->upsert(_price("p1", 1.2));
    _cross(1.19, 1.25);
    if (!answer.isEmpty()) {
        ModalDialog *dialog = nullptr;
        // The assignment is inside the polled expression, so dialog is set by the attempt that
        // finds it; the extra parentheses mark it as intended.
        QTRY_VERIFY((dialog = _fireDialog()));
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        // While the question is open the order is fired but not placed.
        QCOMPARE(_engine->find("p1")->status, TriggerStatus::fired);
        const auto *text = dialog->findChild<QLabel *>(QStringLiteral("confirmMessage"));
        QCOMPARE(text->text(), QStringLiteral("EURUSD bid>=1.20000 → buy\nThe condition has been "
                                              "met. Place this order now?"));
        QVERIFY(dialog->findChild<QLabel *>(QStringLiteral("confirmTitle"))
                    ->text()
                    .startsWith(QStringLiteral("⚡ Conditional order triggered")));
        saveShot(dialog, QStringLiteral("conditional_fire_dialog"), true);
        // The last branch clicks at (-20, -20), up and left of the dialog's own corner, which is
        // how a click beside it is made. It has to act like the refusing button.
        if (answer == "place")
            QTest::mouseClick(dialog->findChild<QPushButton *>("confirmYes"), Qt::LeftButton);
        else if (answer == "cancel")
            QTest::mouseClick(dialog->findChild<QPushButton *>("confirmNo"), Qt::LeftButton);
        else
            QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(-20, -20));
    }
    // The engine keeps pumping while it waits for the answer and the placement, so the status is
    // final only after this.
    QTRY_VERIFY(!_engine->pumping());
    QCOMPARE(triggerStatusName(_engine->find("p1")->status), status);
    // The closed dialog may still exist as a hidden child, so both gone and hidden are accepted.
    QVERIFY(!_fireDialog() || !_fireDialog()->isVisible());
    QCOMPARE(_doubleOrders("EURUSD"), status == "done" ? 1 : 0);
}

void TestConditionalWiring::reports_data()
{
    QTest::addColumn<bool>("ok");
    QTest::addColumn<std::optional<QString>>("error");
    QTest::addColumn<bool>("risingIsRed");
    QTest::addColumn<QString>("journal");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<QString>("colour");
    // Prices are written with the digits of the symbol: 2000.00 for XAUUSD, but 1.20000 for
    // EURUSD.
    const QString label = QStringLiteral("XAUUSD bid>=2000.00 → buy");
    const QString green = Colors::green.name();
    const QString red = Colors::red.name();
    using E = std::optional<QString>;
    QTest::newRow("placed") << true << E() << false << "Conditional order placed: " + label
                            << "Conditional order placed: " + label << green;
    QTest::newRow("placed, rising is red")
        << true << E() << true << "Conditional order placed: " + label
        << "Conditional order placed: " + label << red;
    // The daily limit has its own sentence in the journal, while the notice uses the general
    // failure text with the code in brackets.
    QTest::newRow("daily limit") << false << E("daily_limit") << false
                                 << "Conditional order not placed, daily limit reached: " + label
                                 << "Conditional order failed: " + label + " (daily_limit)" << red;
    // A failure takes the falling colour, so it turns green when rising is shown in red.
    QTest::newRow("failed, rising is red")
        << false << E("order_failed") << true
        << "Conditional order failed: " + label + " (order_failed)"
        << "Conditional order failed: " + label + " (order_failed)" << green;
    // With no error text the journal line keeps its empty brackets and the notice leaves them out.
    QTest::newRow("failed without a text")
        << false << E() << false << "Conditional order failed: " + label + " ()"
        << "Conditional order failed: " + label << red;
}

void TestConditionalWiring::reports()
{
    QFETCH(bool, ok);
    QFETCH(std::optional<QString>, error);
    QFETCH(bool, risingIsRed);
    QFETCH(QString, journal);
    QFETCH(QString, notice);
    QFETCH(QString, colour);
    _start();
    upIsRed = risingIsRed;
    ConditionalOrder order = _price("p1", 2000);
    order.symbol = QStringLiteral("XAUUSD");
    // Calls the hook directly, so the reporting is tested alone: no sign-in, no quote and no
    // request are involved.
    _engine->onFired(order, ok, error);
    QCOMPARE(_journal, QStringList{journal});
    QLabel *shown = currentNotice(_window.get());
    QVERIFY(shown);
    QCOMPARE(shown->text(), notice);
    QCOMPARE(shown->property("seconds").toInt(), Notice::defaultSeconds);
    // Asks for more matching pixels than four full rows of the notice hold, so a few stray pixels
    // of the colour are not enough. The 6 is the tolerance per pixel comparison.
    QVERIFY(pixelsNear(shown, QColor(colour), 6) > shown->width() * 4);

    // Without a journal the line is dropped; the notice still comes.
    TerminalLogBridge::removeSink(&_journalOwner);
    _engine->onFired(order, ok, error);
    QCOMPARE(_journal.size(), 1);
    QVERIFY(currentNotice(_window.get()) && currentNotice(_window.get()) != shown);
}

void TestConditionalWiring::serverTextStaysPlain()
{
    _signIn();
    _start(R"({"co_confirm": false})");
    // Here the refusal has a message, which takes the place of the general "order_failed".
    _double->setFault(
        "/api/v1/demo/orders", "status",
        {{"status", 400}, {"body", R"({"success":false,"message":"<b>market closed</b>"})"}});
    _engine->upsert(_price("p1", 1.2));
    const qsizetype written = _journal.size();
    _cross(1.19, 1.25);
    QTRY_VERIFY(_engine->find("p1")->lastError);
    QCOMPARE(_engine->find("p1")->lastError, std::optional<QString>("<b>market closed</b>"));
    // Exactly one new line carries the text, with its tags unchanged.
    QCOMPARE(_journal.mid(written).filter(QStringLiteral("(<b>market closed</b>)")).size(), 1);
    QLabel *shown = currentNotice(_window.get());
    QVERIFY(shown);
    QVERIFY(shown->isVisible());
    // A child's geometry is in its parent's coordinates, so it can be held against the window's
    // own rectangle: the notice must not stick out.
    QVERIFY(_window->rect().contains(shown->geometry()));
    // A QLabel left on automatic format would take the tags for rich text and show bold type
    // instead of the characters the service sent.
    QCOMPARE(shown->textFormat(), Qt::PlainText);
    QVERIFY(shown->text().endsWith(QStringLiteral("(<b>market closed</b>)")));
    saveShot(_window.get(), QStringLiteral("conditional_fail_notice"), true);
}

void TestConditionalWiring::loginChangesReachTheEngine()
{
    _start();
    int changes = 0;
    // Set after wiring, so it counts only the changes caused by the logins below.
    _engine->onChanged = [&changes] { ++changes; };
    QVERIFY(!_engine->accountNumber);

    _double->clearRequests();
    QSignalSpy synced(_wiring, &ConditionalOrderWiring::loginSyncFinished);
    _signIn();
    _wiring->onLoginChanged();
    QCOMPARE(_engine->accountNumber, std::optional<QString>("D-1001"));
    _wiring->onLoginChanged(); // every notification while signed in syncs again
    QTRY_COMPARE(synced.count(), 2);
    // A lower bound, since a sync may report more than one change of its own.
    QVERIFY(changes >= 2);
    QStringList routes;
    for (const Json &request : _double->requests())
        routes << JsonText::textOf(request.value("path", Json()));
    QVERIFY(routes.contains("/api/v1/demo/users/1001/conditional-orders"));
    QVERIFY(routes.contains("/api/v1/demo/users/1001/conditional-orders/history"));

    // Reset so that the sign-out is counted alone; it must cause one change, and at once, without
    // waiting for the service.
    changes = 0;
    _session->setSignedOut();
    _wiring->onLoginChanged();
    QVERIFY(!_engine->accountNumber);
    QCOMPARE(changes, 1); // the tab shows no orders
}

void TestConditionalWiring::refusedServiceChangeIsShown()
{
    _signIn();
    _start();
    // The path is given as a route pattern, so the fault hits any user and order id, including the
    // 9001 used below.
    _double->setFault("/api/v1/demo/users/{userId}/conditional-orders/{orderId}", "status",
                      {{"status", 400}, {"body", R"({"success":false,"error":"<i>locked</i>"})"}});
    ConditionalOrder order = _price("p1", 1.2);
    // The change is addressed to the service by this id, so the order needs one before a pause can
    // be sent.
    order.cloudId = QStringLiteral("9001");
    _engine->upsert(order);
    const auto refusal = waitWithin(_engine->togglePauseOnCloud(order, true, 1001, "demo"));
    // The service's text comes back unchanged as the inner value; the outer one says that the
    // answer came in time.
    QCOMPARE(refusal, std::optional(std::optional<QString>("<i>locked</i>")));
    QLabel *shown = currentNotice(_window.get());
    QVERIFY(shown);
    QCOMPARE(shown->text(), QStringLiteral("The service refused the change: <i>locked</i>"));
    QCOMPARE(shown->textFormat(), Qt::PlainText);
    // Uses the falling colour and not a fixed red, since which of the two it is depends on
    // upIsRed.
    QVERIFY(pixelsNear(shown, Colors::falling(), 6) > shown->width() * 4);
}

// The test class has its Q_OBJECT in this .cpp, so the generated moc source has to be included
// after it.
QTEST_MAIN(TestConditionalWiring)
#include "tst_conditional_wiring.moc"
