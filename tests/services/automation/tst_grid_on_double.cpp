// The grid engine wired to the trade client and the service double, signed in as the double's
// trader: limit orders placed and filled at fixed prices, a layer ordered again after its take
// profit but not after its stop loss, the circuit breaker, a login switch during the first
// placement, a restart while the double holds an order's answer and a lost answer, hosting and
// taking back with the service's refusals, event polling, the sync, and a restart from the store.
#include "services/automation/grid_wiring.h"

#include "services/desktop/language_service.h"
#include "services/trade/trade_api_service.h"

#include "double_session.h"
#include "grid_fakes.h"
#include "trade_api_fixture.h"

#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

// The request counts below spell this id out in their paths, as in
// "/api/v1/real/users/1001/orders", so a new value here must be put there too. Faults use the
// pattern {userId} instead and need no change.
constexpr qint64 userId = 1001;

} // namespace

// The tests share one running service double and one token, but init gives each test a reset
// double, a fresh store and a new engine. A test moves the double's price or spoils an answer,
// runs one engine step to its end, then compares the engine's session with the orders and grids
// the service itself reports. The engine's timers play no part in the expected counts: steps such
// as _pollOnce are called by hand.
class TestGridOnDouble : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void takeProfitOrdersTheLayerAgainAndSurvivesARestart();
    void stopLossCloseStopsTheSessionInsteadOfOrderingAgain();
    void circuitBreakerCancelsAndClosesOnTheService();
    void loginChangeDuringFirstPlacementLeavesTheRestToRetry_data();
    void loginChangeDuringFirstPlacementLeavesTheRestToRetry();

    void restartWhileTheFirstAnswerIsHeldLooksTheOrderUp_data();
    void restartWhileTheFirstAnswerIsHeldLooksTheOrderUp();
    void restartWhileALayerIsOrderedAgainAdoptsTheNewOrder();
    void lostAnswerIsLookedUpBeforeTheLayerIsOrderedAgain_data();
    void lostAnswerIsLookedUpBeforeTheLayerIsOrderedAgain();
    void ordersThatCouldNotBeReadAreNoAnswer();
    void listReadBeforeALostPlacementDoesNotSettleIt();
    void lookUpNeverTakesAnOrderAnotherLayerFollows();
    void lookUpNeverTakesAnOrderListedBeforeThePlacement();

    void hostingHandsOverCancelledLayers();
    void hostingRefusedOrdersTheLayersAgain();
    void refusedCancelKeepsTheSessionLocal();
    void failedHostingWithAnIdDeletesTheServiceCopy();
    void failedHostingWhoseCopyCannotBeDeletedStaysWithTheService();
    void lostHandOverIsLookedUpBeforeTheTerminalTradesIt_data();
    void lostHandOverIsLookedUpBeforeTheTerminalTradesIt();
    void stopAndCloseAllClosesWhatTheServiceKeptOpen_data();
    void stopAndCloseAllClosesWhatTheServiceKeptOpen();
    void takeBackWithRefusedDeleteAfterAConfirmedStop();
    void takeBackRefusedByTheServiceStaysHosted();
    void statusPushesReachTheService();
    void eventPollingAppliesTheServiceLog();
    void stopFoundBySyncIsStillTold();
    void fullEventPagesAreReadFiveAtATick();
    void syncMergesTheServiceSessions();
    void syncAnsweredAfterALoginChangeMergesNothing();
    void serviceRecordOfAnotherAccountLeavesThisAccountsSession();

private:
    LoginSnapshot loginOf(const char *accountNumber, bool demo) const;
    QString startedId();
    Json serviceOrders(const char *type);
    // byId gives an optional copy, dereferenced here unchecked, so _id must name a known session
    // and index an existing layer. The layer is returned by value because that copy dies at the
    // end of the expression.
    GridLayer layerOf(int index) { return _engine->byId(_id)->gridLayers.at(index); }
    QString hostedId();
    void restart();
    bool holdNextCreate();
    bool refuseNextCreate();
    // Counts requests, not orders: a create that the service refuses or whose answer is lost
    // counts too. Orders the service places itself for a hosted grid do not pass this route and
    // are not counted. Tests that need a count from zero call clearRequests first.
    int creates() { return _fixture.service().requestCount("POST", "/api/v1/real/orders"); }
    int pendingAt(double price);
    Json serviceGrids();
    // The ids of the session's layer orders.
    QStringList ownOrderIds();

    TradeApiFixture _fixture;
    QString _token;
    // Declared before the engine, so that even without cleanup the engine would be destroyed
    // first, while its store's folder is still there.
    std::unique_ptr<TempAppData> _appData;
    std::unique_ptr<GridEngine> _engine;
    // The hooks capture this object and read the field at each call, so assigning it changes the
    // login of the next request. The engine's own account is separate: setAccountNumber has to
    // follow, or the two disagree.
    LoginSnapshot _login;
    // Messages from onCloudError in order of arrival. restart() connects the new engine to the
    // same list without clearing it.
    QStringList _cloudErrors;
    // The session that layerOf, ownOrderIds and most checks look at. startedId sets it; a test
    // that starts a session under its own id must set it by hand. init does not clear it, so
    // before that it still holds the previous test's id.
    QString _id;
};

LoginSnapshot TestGridOnDouble::loginOf(const char *accountNumber, bool demo) const
{
    return doubleTraderLogin(_token, accountNumber, demo);
}

// Runs once, before the first test. If a check fails here, Qt Test runs none of the tests, which
// is right as each needs the double and the token.
void TestGridOnDouble::initTestCase()
{
    QVERIFY(_fixture.start());
    _token = doubleToken(_fixture.service());
    QVERIFY(!_token.isEmpty());
}

// The order matters: the double is reset before its price is set, the app data folder exists
// before the store is opened, and the hooks are in place before the engine gets an account.
void TestGridOnDouble::init()
{
    QVERIFY(_fixture.reset());
    // Both prices lie above the band's top layer at 1.098, so the buy limits of a new grid stay
    // pending until a test lowers the price.
    QVERIFY(_fixture.setPrice(QStringLiteral("EURUSD"), 1.1000, 1.1002));
    _appData = std::make_unique<TempAppData>();
    _engine = std::make_unique<GridEngine>(GridStore());
    _login = loginOf("R-1001", false);
    grid_wiring::installHooks(
        *_engine, [this] { return _login; }, _fixture.prefixed());
    _cloudErrors.clear();
    _engine->onCloudError.set(this, [this](QString message) { _cloudErrors << message; });
    _engine->setAccountNumber(_login.accountNumber);
    // setPrice moves only the double; the engine learns a quote through this call. Tests use the
    // gap to decide whether the service or the engine acts on a price.
    _engine->onQuotes({{"EURUSD", 1.1000}}, {{"EURUSD", 1.1002}});
}

// The engine goes first because its store lies in the folder that _appData owns.
void TestGridOnDouble::cleanup()
{
    _engine.reset();
    _appData.reset();
}

// Returns once the first placement round has ended, also when a layer failed in it, so callers can
// check errors and doubts straight away.
QString TestGridOnDouble::startedId()
{
    _id = waited(_engine->start(buyBand())).id;
    return _id;
}

// Asks the service itself, past the engine, so a check does not rest on what the engine believes.
// The read goes to the double as a request of its own and shows up in the request log, which
// matters to tests that pick log entries by position.
Json TestGridOnDouble::serviceOrders(const char *type)
{
    const Json envelope =
        waited(_fixture.prefixed().getOrders(userId, QString::fromLatin1(type), _token));
    return grid_wiring::ordersOf(envelope);
}

// Returns an empty string when hosting failed or left no service id. Callers must check for that
// before they build a route or compare with the id.
QString TestGridOnDouble::hostedId()
{
    startedId();
    if (!waited(_engine->hostToCloud(_id)))
        return {};
    return _engine->byId(_id)->cloudId.value_or(QString());
}

// The terminal killed and started again: a new engine reads the store, as a new run would.
void TestGridOnDouble::restart()
{
    // The old engine must be gone before the new one loads, or two engines would work on one
    // store. The double, _login, _cloudErrors and _id stay as they were. Unlike init, no quote is
    // given to the new engine.
    _engine.reset();
    _engine = std::make_unique<GridEngine>(GridStore());
    grid_wiring::installHooks(
        *_engine, [this] { return _login; }, _fixture.prefixed());
    _engine->onCloudError.set(this, [this](QString message) { _cloudErrors << message; });
    _engine->load();
    _engine->setAccountNumber(_login.accountNumber);
}

// The next order the double takes is answered only well after the test restarted the engine.
bool TestGridOnDouble::holdNextCreate()
{
    // The double acts on the order and delays just the answer, so a restarted engine can find the
    // order in the list while the answer is still held. The limit to one POST keeps later creates
    // and the list reads at normal speed.
    return _fixture.service().setFault(QStringLiteral("/api/v1/real/orders"),
                                       QStringLiteral("stall"),
                                       {{"delay_ms", 8000}, {"count", 1}, {"method", "POST"}});
}

// Decides whether the order is taken, while setFault decides what becomes of the answer. Tests
// combine the two to get a lost answer with or without an order behind it. The count of 1 lets the
// following layers through.
bool TestGridOnDouble::refuseNextCreate()
{
    return !_fixture.service()
                .control("POST", QStringLiteral("/_double/trading/refuse"),
                         {{"action", "create"}, {"error", "market closed"}, {"count", 1}})
                .is_discarded();
}

// The JSON comparison is exact, with no tolerance, so pass the same decimal the band yields, such
// as 1.095. A price off by rounding would count as no order. Orders of every grid on the real
// account are counted, so two grids of the same band give 2.
int TestGridOnDouble::pendingAt(double price)
{
    int pending = 0;
    for (const Json &order : serviceOrders("real"))
        pending += order.at("status") == "pending" && order.at("price") == price;
    return pending;
}

// Lists the grids still active at the service; a stopped grid is not among them. An envelope
// without "data" throws. The result is a copy, as the envelope is a temporary.
Json TestGridOnDouble::serviceGrids()
{
    return waited(_fixture.prefixed().listGridOrders(userId, QStringLiteral("real"), _token))
        .at("data");
}

// Take this list before hosting: afterwards it is used to tell the terminal's old orders from
// those the service placed at the same prices. Layers without an order are skipped.
QStringList TestGridOnDouble::ownOrderIds()
{
    QStringList ids;
    // The session is a copy: it must outlive the loop over its layers.
    const std::optional<GridSession> session = _engine->byId(_id);
    if (!session)
        return ids;
    for (const GridLayer &layer : session->gridLayers)
        if (layer.orderId)
            ids << *layer.orderId;
    return ids;
}

// ---- Local trading ----

void TestGridOnDouble::takeProfitOrdersTheLayerAgainAndSurvivesARestart()
{
    // The band gives four buy limits at 1.095, 1.096, 1.097 and 1.098, with index 3 at the top. A
    // falling price therefore reaches layer 3 first.
    startedId();
    Json orders = serviceOrders("real");
    QCOMPARE(orders.size(), size_t(4));
    QCOMPARE(orders.at(0).at("status").get<std::string>(), std::string("pending"));
    QCOMPARE(layerOf(3).price, 1.098);
    const QString first = layerOf(3).orderId.value();

    // A buy limit fills when the ask comes down to its price: the ask 1.0980 reaches 1.098 but not
    // the next layer at 1.097, which is checked to be still pending.
    QVERIFY(_fixture.setPrice(QStringLiteral("EURUSD"), 1.0978, 1.0980)); // the top layer fills
    finish(_engine->_pollOnce());
    QCOMPARE(layerOf(3).status, GridLayerStatus::open);
    QCOMPARE(layerOf(3).filledPrice, 1.098);
    QCOMPARE(layerOf(2).status, GridLayerStatus::pending);

    QVERIFY(_fixture.setPrice(QStringLiteral("EURUSD"), 1.0991, 1.0993)); // its take profit
    finish(_engine->_pollOnce());
    QCOMPARE(layerOf(3).cycles, 1);
    QCOMPARE(layerOf(3).status, GridLayerStatus::pending);
    // The layer now follows a new order, while profitOrderId keeps the one whose profit was
    // booked. The closed order stays in the service's list, so later polls see it again and must
    // not count a second cycle.
    QVERIFY(layerOf(3).orderId != first);
    QCOMPARE(layerOf(3).profitOrderId, first);
    // The close is booked at 1.0990, not at the bid of 1.0991: 0.1 lots of 100,000 units times
    // 0.0010 gives 10, where the bid would have given 11. The range leaves room for rounding.
    QVERIFY(layerOf(3).realizedProfit > 9.9 && layerOf(3).realizedProfit < 10.1);
    orders = serviceOrders("real");
    // The four first orders, of which one is now closed, plus the one that replaced it.
    QCOMPARE(orders.size(), size_t(5));
    int pendingAtTop = 0;
    for (const Json &order : orders)
        if (order.at("status") == "pending" && order.at("price") == 1.098)
            ++pendingAtTop;
    QCOMPARE(pendingAtTop, 1);

    // A new run reads the store and follows the same orders, ordering nothing twice.
    GridEngine restarted{GridStore()};
    // This engine runs beside _engine rather than instead of it, so what it loaded can be compared
    // with the live session, field for field, before it polls.
    grid_wiring::installHooks(
        restarted, [this] { return _login; }, _fixture.prefixed());
    restarted.load();
    restarted.setAccountNumber(_login.accountNumber);
    QCOMPARE(restarted.sessions().first(), *_engine->byId(_id));
    finish(restarted._pollOnce());
    QCOMPARE(restarted.byId(_id)->gridLayers.at(3).cycles, 1);
    QCOMPARE(serviceOrders("real").size(), size_t(5));
}

// No quote reaches the engine: the service closes the positions at their stop loss.
void TestGridOnDouble::stopLossCloseStopsTheSessionInsteadOfOrderingAgain()
{
    startedId();
    QSignalSpy events(_engine.get(), &GridEngine::events);
    // The ask 1.0942 is below the lowest layer at 1.095, so the four layers fill, while the bid
    // 1.0940 stays above the stop loss of 1.0900 and closes nothing yet.
    QVERIFY(_fixture.setPrice(QStringLiteral("EURUSD"), 1.0940, 1.0942));
    finish(_engine->_pollOnce()); // every layer filled
    QCOMPARE(_engine->byId(_id)->openCount(), 4);
    QVERIFY(_fixture.setPrice(QStringLiteral("EURUSD"), 1.0899, 1.0901));
    finish(_engine->_pollOnce()); // and closed at the stop loss 1.0900
    const GridSession session = *_engine->byId(_id);
    QCOMPARE(session.status, GridSessionStatus::stopped);
    QCOMPARE(session.stopReason, QStringLiteral("circuit"));
    // The stop price is the line itself and not the bid of 1.0899, because the engine saw no quote
    // and knows only at which price the service closed.
    QCOMPARE(session.stopPrice, 1.09);
    // A close by the service counts as a cycle even at a loss, one for each of the four layers.
    // Compare the circuit breaker, where the engine closes the position itself and the layer's
    // count stays 0.
    QCOMPARE(session.totalCycles(), 4);
    QCOMPARE(session.pendingOrderCount(), 0);
    // Four positions closed in one poll, yet the stop is told once.
    QCOMPARE(events.size(), 1);
    const GridEvent fired = events.first().first().value<GridEvent>();
    QCOMPARE(fired.type, QStringLiteral("grid_stop_fired"));
    QCOMPARE(fired.data.value("price"), QStringLiteral("1.09000"));
    QCOMPARE(fired.data.value("line"), QStringLiteral("1.09000"));
    QCOMPARE(creates(), 4);
    finish(_engine->_pollOnce());
    QCOMPARE(serviceOrders("real").size(), size_t(4)); // nothing ordered again
}

// The counterpart of the stop loss test: here the engine gets the low quote while the double's
// price stays at 1.0978. The service has no reason to close anything, so the cancels and the close
// must come from the engine.
void TestGridOnDouble::circuitBreakerCancelsAndClosesOnTheService()
{
    startedId();
    QVERIFY(_fixture.setPrice(QStringLiteral("EURUSD"), 1.0978, 1.0980));
    finish(_engine->_pollOnce());
    QCOMPARE(_engine->byId(_id)->openCount(), 1);
    QSignalSpy events(_engine.get(), &GridEngine::events);

    _engine->onQuotes({{"EURUSD", 1.0899}}, {{"EURUSD", 1.0901}});
    // onQuotes only sets the work going. The order states are read right after this wait, so the
    // event must come after the cancels and the close have been answered.
    QVERIFY(events.wait(10000));
    const GridEvent event = events.first().first().value<GridEvent>();
    QCOMPARE(event.type, QStringLiteral("grid_stop_fired"));
    QCOMPARE(event.data.value("price"), QStringLiteral("1.08990"));
    QCOMPARE(event.data.value("line"), QStringLiteral("1.09000"));
    const GridSession session = *_engine->byId(_id);
    QCOMPARE(session.status, GridSessionStatus::stopped);
    int cancelled = 0, closed = 0;
    // Each comparison adds 1 or 0. The three unfilled layers must end cancelled and the filled one
    // closed, which accounts for the four orders.
    for (const Json &order : serviceOrders("real")) {
        cancelled += order.at("status") == "cancelled";
        closed += order.at("status") == "closed";
    }
    QCOMPARE(cancelled, 3);
    QCOMPARE(closed, 1);
    QCOMPARE(session.gridLayers.at(3).status, GridLayerStatus::closed);
    QCOMPARE(session.gridLayers.at(3).cycles, 0); // closed by the engine: no cycle
}

void TestGridOnDouble::loginChangeDuringFirstPlacementLeavesTheRestToRetry_data()
{
    // With false the engine moves to account D-1001; with true the login is marked signed out and
    // the engine gets no account at all.
    QTest::addColumn<bool>("signOut");
    QTest::newRow("switch to the demo account") << false;
    QTest::newRow("sign-out") << true;
}

// Swaps the placing hook for a wrapper that changes the login right after the first order was
// sent. The engine must notice before the second layer, or the rest of a real grid would be
// ordered under another login.
void TestGridOnDouble::loginChangeDuringFirstPlacementLeavesTheRestToRetry()
{
    QFETCH(bool, signOut);
    // A copy of the installed hook, taken before it is replaced and then held by the wrapper by
    // value. Without it the wrapper would call itself.
    const auto place = _engine->placeOrder;
    int calls = 0;
    _engine->placeOrder = [&, place](GridSession session, GridLayer layer) {
        // Sending comes before the login change, so this order still carries the real account's
        // login. In the opposite order it would go out under the demo login or none.
        auto sent = place(std::move(session), std::move(layer)); // the order is on its way
        if (++calls == 1) {
            _login = loginOf("D-1001", true);
            _login.isLoggedIn = !signOut;
            _engine->setAccountNumber(signOut ? std::nullopt
                                              : std::optional<QString>(_login.accountNumber));
        }
        return sent;
    };
    GridSession session = buyBand();
    session.id = QStringLiteral("g-switch");
    waited(_engine->start(session));
    // The wrapper ran once for four layers: the engine refused the other three itself, without
    // calling the hook, and marked them not_logged_in.
    QCOMPARE(calls, 1);
    QCOMPARE(serviceOrders("real").size(), size_t(1));
    QCOMPARE(serviceOrders("simulated").size(), size_t(0));
    const GridSession after = *_engine->byId(QStringLiteral("g-switch"));
    QCOMPARE(after.ownerAccount, QStringLiteral("R-1001"));
    QCOMPARE(after.pendingOrderCount(), 1);
    QStringList errors;
    for (const GridLayer &layer : after.gridLayers)
        errors << layer.error.value_or(QString());
    QCOMPARE(errors, QStringList({"", "not_logged_in", "not_logged_in", "not_logged_in"}));
    finish(_engine->_pollOnce()); // another login's poll leaves the real session alone
    QCOMPARE(serviceOrders("simulated").size(), size_t(0));

    // Back on the real account, the refused layers are ordered there.
    _login = loginOf("R-1001", false);
    // The retry goes through the wrapper as well, but its count is past 1 by now, so it passes the
    // orders on and leaves the login alone.
    _engine->setAccountNumber(_login.accountNumber);
    // The return value counts the layers that got their order: the three refused ones. With the
    // order sent before the switch the service holds four.
    QCOMPARE(waited(_engine->retryFailed(QStringLiteral("g-switch"))), 3);
    QCOMPARE(serviceOrders("real").size(), size_t(4));
}

// ---- A restart or a lost answer between a request and its record ----

void TestGridOnDouble::restartWhileTheFirstAnswerIsHeldLooksTheOrderUp_data()
{
    QTest::addColumn<bool>("taken");
    QTest::newRow("the service took the order") << true;
    QTest::newRow("the service refused it") << false;
}

// Checks that a placement is recorded before its request leaves. The next run finds the record,
// reads the service's orders and either adopts the order or fails the layer, and only then orders
// the layers that were never tried.
void TestGridOnDouble::restartWhileTheFirstAnswerIsHeldLooksTheOrderUp()
{
    QFETCH(bool, taken);
    QVERIFY(holdNextCreate());
    // The refusal is armed only in the row where the order is not taken. The stall is armed in
    // both, so the first run learns nothing in either.
    QVERIFY(taken || refuseNextCreate());
    QVERIFY(_fixture.service().clearRequests());
    GridSession session = buyBand();
    // The id is set in advance because start() is left unfinished and so cannot hand one back.
    session.id = QStringLiteral("g-killed");
    auto killed = _engine->start(session); // its first answer never reaches this run
    // Waits for the request to reach the double. Restarting sooner could test a run that never
    // sent its order.
    QTRY_COMPARE(creates(), 1);
    restart();
    QCOMPARE(_engine->placementsInFlight(QStringLiteral("g-killed")), 1);
    _id = session.id;
    // The layer shows no trace of the request after loading; the placement in flight is the sole
    // sign that an order may exist.
    QCOMPARE(layerOf(0).status, GridLayerStatus::idle);

    finish(_engine->lookUpPlacements());
    QCOMPARE(_engine->placementsInFlight(_id), 0);
    // The layers the killed run never ordered are ordered after the look-up.
    for (int i = 1; i < 4; ++i)
        QCOMPARE(layerOf(i).status, GridLayerStatus::pending);
    // The held create and one each for layers 1 to 3. Layer 0 is not ordered by the look-up,
    // whatever it found.
    QCOMPARE(creates(), 4);
    if (taken) {
        QCOMPARE(layerOf(0).status, GridLayerStatus::pending);
        const Json orders = serviceOrders("real");
        const auto first = std::find_if(orders.begin(), orders.end(), [](const Json &order) {
            return order.at("price") == 1.095;
        });
        QVERIFY(first != orders.end());
        QCOMPARE(layerOf(0).orderId, textAt(*first, "id"));
        QCOMPARE(layerOf(0).orderNumber, textAt(*first, "order_number"));
    } else {
        QCOMPARE(layerOf(0).status, GridLayerStatus::error);
        // The refused layer waits in error for a retry, which makes the fifth create. The service
        // still lists four orders, as a refused create leaves none.
        QCOMPARE(waited(_engine->retryFailed(_id)), 1);
    }
    finish(_engine->_pollOnce());
    QCOMPARE(creates(), taken ? 4 : 5);
    QCOMPARE(pendingAt(1.095), 1);
    QCOMPARE(serviceOrders("real").size(), size_t(4));
    // What was learnt is stored: a further run neither looks up nor orders again.
    restart();
    QCOMPARE(_engine->placementsInFlight(_id), 0);
    QCOMPARE(layerOf(0).status, GridLayerStatus::pending);
    finish(_engine->lookUpPlacements());
    finish(_engine->_pollOnce());
    // Waiting here lets the late answer arrive while the test still watches, so the count after it
    // proves that the answer led to no further order.
    waited(std::move(killed)); // the held answer reaches only the engine that is gone
    QCOMPARE(creates(), taken ? 4 : 5);
}

// The same gap as after a first placement, but at a repeat. The old order is closed and still
// listed, so the look-up must adopt the new pending one and not the old one, and must not book the
// profit again.
void TestGridOnDouble::restartWhileALayerIsOrderedAgainAdoptsTheNewOrder()
{
    startedId();
    QVERIFY(_fixture.setPrice(QStringLiteral("EURUSD"), 1.0978, 1.0980)); // the top layer fills
    finish(_engine->_pollOnce());
    QCOMPARE(layerOf(3).status, GridLayerStatus::open);
    const QString first = layerOf(3).orderId.value();

    QVERIFY(holdNextCreate());
    QVERIFY(_fixture.service().clearRequests());
    QVERIFY(_fixture.setPrice(QStringLiteral("EURUSD"), 1.0991, 1.0993)); // its take profit
    // Left unfinished on purpose: the poll books the cycle, sends the new order and then hangs on
    // the held answer when the engine is replaced.
    auto killed = _engine->_pollOnce(); // orders the layer again; its answer reaches no run
    QTRY_COMPARE(creates(), 1);
    restart();
    QCOMPARE(layerOf(3).cycles, 1); // the cycle was stored before the order went out
    finish(_engine->lookUpPlacements());
    QCOMPARE(layerOf(3).status, GridLayerStatus::pending);
    QVERIFY(layerOf(3).orderId != first);
    QCOMPARE(layerOf(3).profitOrderId, first);

    // Two more polls see both the closed and the adopted order. A cycle counted from the closed
    // one would raise cycles to 2 and send a second create.
    finish(_engine->_pollOnce());
    finish(_engine->_pollOnce());
    QCOMPARE(layerOf(3).cycles, 1);
    QCOMPARE(creates(), 1);
    QCOMPARE(pendingAt(1.098), 1);
    finish(std::move(killed));
}

void TestGridOnDouble::lostAnswerIsLookedUpBeforeTheLayerIsOrderedAgain_data()
{
    QTest::addColumn<QString>("mode"); // how the answer is spoilt after the service acted
    QTest::addColumn<bool>("taken");
    QTest::addColumn<bool>("byPoll"); // else by "retry failed layers"
    QTest::addColumn<QString>("error");
    // A dropped connection has no answer to quote, so the client's own translated text is
    // expected. A server error passes on the text in its body.
    const QString lost = LanguageService::tt(QStringLiteral("network_error"));
    for (const char *mode : {"drop", "status"}) {
        const QString error = QByteArray(mode) == "drop" ? lost : QStringLiteral("server down");
        QTest::addRow("%s: taken, found by the poll", mode) << mode << true << true << error;
        QTest::addRow("%s: taken, found by the retry", mode) << mode << true << false << error;
        QTest::addRow("%s: not taken, failed by the poll", mode) << mode << false << true << error;
        QTest::addRow("%s: not taken, ordered by the retry", mode)
            << mode << false << false << error;
    }
}

// A lost answer leaves the layer in error but in doubt, since the service may hold its order. Both
// ways on, the poll and the retry, must read the service's orders before anything is ordered for
// that layer.
void TestGridOnDouble::lostAnswerIsLookedUpBeforeTheLayerIsOrderedAgain()
{
    QFETCH(QString, mode);
    QFETCH(bool, taken);
    QFETCH(bool, byPoll);
    QFETCH(QString, error);
    // The connection drops after the service acted, before a byte of its answer; or the
    // service answers a server error after it acted.
    QVERIFY(_fixture.service().setFault(QStringLiteral("/api/v1/real/orders"), mode,
                                        {{"count", 1},
                                         {"method", "POST"},
                                         {"status", 500},
                                         {"body", R"({"success":false,"error":"server down"})"}}));
    QVERIFY(taken || refuseNextCreate());
    startedId();
    QCOMPARE(layerOf(0).status, GridLayerStatus::error);
    QCOMPARE(layerOf(0).error, error);
    // The error status alone does not tell a refused order from a lost answer; this count does.
    // The doubt does not hold up the other layers, which are ordered as usual.
    QCOMPARE(_engine->placementsInFlight(_id), 1);
    QCOMPARE(layerOf(1).status, GridLayerStatus::pending);

    if (byPoll) {
        finish(_engine->_pollOnce());
        QCOMPARE(layerOf(0).status, taken ? GridLayerStatus::pending : GridLayerStatus::error);
        // The doubt is settled in both cases: the order was found and adopted, or its absence was
        // established and the layer may be ordered anew.
        QCOMPARE(_engine->placementsInFlight(_id), 0);
    }
    // Counts layers that became pending, not orders sent. With the order taken and no poll, the
    // retry adopts it and returns 1 without a create. After a poll that adopted it nothing is
    // failed, so 0. If nothing was taken, the retry orders it and returns 1.
    QCOMPARE(waited(_engine->retryFailed(_id)), byPoll && taken ? 0 : 1);
    QCOMPARE(layerOf(0).status, GridLayerStatus::pending);
    QCOMPARE(pendingAt(1.095), 1);
    // Four in every row: an order sent in spite of an existing one would make five.
    QCOMPARE(serviceOrders("real").size(), size_t(4));
}

void TestGridOnDouble::ordersThatCouldNotBeReadAreNoAnswer()
{
    QVERIFY(_fixture.service().setFault(QStringLiteral("/api/v1/real/orders"),
                                        QStringLiteral("drop"),
                                        {{"count", 1}, {"method", "POST"}}));
    // The service took this order and only its answer was dropped, so there is something to find.
    // A failed read must not be taken for an empty list.
    startedId();
    QVERIFY(_fixture.service().setFault(
        QStringLiteral("/api/v1/real/users/{userId}/orders"), QStringLiteral("status"),
        {{"status", 503}, {"count", 1}, {"body", R"({"success":false,"error":"busy"})"}}));
    // Besides keeping the line out of the output, this makes the test fail if the message never
    // comes, which shows that the failed read was noticed.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("not looked up: orders not read: busy"));
    finish(_engine->lookUpPlacements());
    QCOMPARE(_engine->placementsInFlight(_id), 1); // still to be looked up
    // The 503 was set for one read, so the retry's own look-up gets a real list and adopts the
    // order. The four orders below show that nothing was sent a second time.
    QCOMPARE(waited(_engine->retryFailed(_id)), 1);
    QCOMPARE(pendingAt(1.095), 1);
    QCOMPARE(serviceOrders("real").size(), size_t(4));
}

// The poll's read of the orders began before the new grid's first order went out and answers
// after that order's answer was lost: the list cannot show it, so it settles nothing.
void TestGridOnDouble::listReadBeforeALostPlacementDoesNotSettleIt()
{
    // The hold keeps the answer back until the release call, not for a set time, so the order of
    // events in this test does not hang on timing. It has to be set before the poll starts its
    // read.
    QVERIFY(_fixture.service().setFault(QStringLiteral("/api/v1/real/users/{userId}/orders"),
                                        QStringLiteral("hold"), {{"count", 1}, {"method", "GET"}}));
    QVERIFY(_fixture.service().clearRequests());
    auto poll = _engine->_pollOnce();
    // The poll reads the orders although the engine has no session yet. Waiting for the request
    // makes sure that the read began before the placement below.
    QTRY_COMPARE(_fixture.service().requestCount("GET", "/api/v1/real/users/1001/orders"), 1);
    // The first create is taken, but its connection drops before a byte of the answer.
    QVERIFY(_fixture.service().setFault(QStringLiteral("/api/v1/real/orders"),
                                        QStringLiteral("drop"),
                                        {{"count", 1}, {"method", "POST"}}));
    startedId();
    QVERIFY(_engine->layerInDoubt(_id, 0));
    QVERIFY(!_fixture.service().control("POST", "/_double/fault/release").is_discarded());
    // This list was asked for too early to show the lost order. Settling by it would fail the
    // layer, and a retry would then place a second order at 1.095.
    finish(std::move(poll));
    QVERIFY(_engine->layerInDoubt(_id, 0));
    QCOMPARE(_engine->placementsInFlight(_id), 1);

    finish(_engine->_pollOnce()); // a read begun after the order went out finds it
    QCOMPARE(layerOf(0).status, GridLayerStatus::pending);
    const Json orders = serviceOrders("real");
    const auto first = std::find_if(orders.begin(), orders.end(),
                                    [](const Json &order) { return order.at("price") == 1.095; });
    QVERIFY(first != orders.end());
    QCOMPARE(layerOf(0).orderId, textAt(*first, "id"));
    QCOMPARE(waited(_engine->retryFailed(_id)), 0);
    QCOMPARE(pendingAt(1.095), 1);
    // The log was cleared before the poll, so these are the four first placements, the one with
    // the lost answer among them. The retry sent nothing.
    QCOMPARE(creates(), 4);
}

// Another grid of the same band already follows the only order of those values: a lost answer
// whose order the service refused takes nothing, and its layer can be ordered again.
void TestGridOnDouble::lookUpNeverTakesAnOrderAnotherLayerFollows()
{
    // Both grids come from the same band, so their first layers ask for equal orders. Symbol,
    // side, lots and price cannot tell them apart; what counts is that one is already followed.
    GridSession firstGrid = buyBand();
    firstGrid.id = QStringLiteral("g-first");
    waited(_engine->start(firstGrid));
    const QString followed = _engine->byId(firstGrid.id)->gridLayers.at(0).orderId.value();
    QVERIFY(_fixture.service().setFault(QStringLiteral("/api/v1/real/orders"),
                                        QStringLiteral("drop"),
                                        {{"count", 1}, {"method", "POST"}}));
    // Together with the drop this gives a create that was refused without the engine knowing. The
    // sole order at 1.095 then belongs to the first grid.
    QVERIFY(refuseNextCreate());
    GridSession second = buyBand();
    second.id = QStringLiteral("g-second");
    _id = waited(_engine->start(second)).id;
    QVERIFY(_engine->layerInDoubt(_id, 0));

    finish(_engine->_pollOnce());
    QVERIFY(!_engine->layerInDoubt(_id, 0));
    QCOMPARE(layerOf(0).status, GridLayerStatus::error);
    QCOMPARE(layerOf(0).orderId, std::nullopt);
    QCOMPARE(_engine->byId(firstGrid.id)->gridLayers.at(0).orderId, followed);
    QCOMPARE(waited(_engine->retryFailed(_id)), 1);
    // One order for each grid. If the look-up had adopted the first grid's order, two layers would
    // follow one order and this count would be 1.
    QCOMPARE(pendingAt(1.095), 2);
}

// Another login of the account holds a buy limit of the first layer's values, listed by a read
// before the grid starts: a lost answer whose order the service refused takes nothing.
void TestGridOnDouble::lookUpNeverTakesAnOrderListedBeforeThePlacement()
{
    // Sent through the client directly, so no layer of the engine follows it. Side, lots and price
    // equal those of the band's first layer, so by its values alone it would pass for the lost
    // order.
    const auto theirs = waited(_fixture.prefixed().createOrder(Json{{"user_id", userId},
                                                                    {"account_type", "real"},
                                                                    {"symbol", "EURUSD"},
                                                                    {"side", "buy"},
                                                                    {"order_type", "limit"},
                                                                    {"lots", 0.1},
                                                                    {"price", 1.095},
                                                                    {"leverage", 100}},
                                                               _token));
    QCOMPARE(TradeApiService::outcomeOf(theirs), ServiceOutcome::done);
    // This poll shows the engine the foreign order before the grid exists. That is what later
    // rules it out: an order listed before the placement cannot be its result.
    finish(_engine->_pollOnce());
    QVERIFY(_fixture.service().setFault(QStringLiteral("/api/v1/real/orders"),
                                        QStringLiteral("status"),
                                        {{"count", 1},
                                         {"method", "POST"},
                                         {"status", 500},
                                         {"body", R"({"success":false,"error":"server down"})"}}));
    QVERIFY(refuseNextCreate());
    startedId();
    QVERIFY(_engine->layerInDoubt(_id, 0));

    finish(_engine->_pollOnce());
    QVERIFY(!_engine->layerInDoubt(_id, 0));
    QCOMPARE(layerOf(0).status, GridLayerStatus::error);
    QCOMPARE(layerOf(0).orderId, std::nullopt);
    QCOMPARE(waited(_engine->retryFailed(_id)), 1);
    // The foreign order and the one placed by the retry.
    QCOMPARE(pendingAt(1.095), 2);
}

// ---- Hosting ----

void TestGridOnDouble::hostingHandsOverCancelledLayers()
{
    startedId();
    // Hosting detaches the layers from these orders, so the ids are collected first.
    const QStringList own = ownOrderIds();
    QSignalSpy events(_engine.get(), &GridEngine::events);
    _fixture.service().clearRequests();
    QVERIFY(waited(_engine->hostToCloud(_id)));
    const GridSession session = *_engine->byId(_id);
    QVERIFY(session.hosted);
    QVERIFY(session.cloudSynced);
    QVERIFY(!session.cloudId.value_or(QString()).isEmpty());
    QCOMPARE(session.status, GridSessionStatus::running);
    QCOMPARE(events.last().first().value<GridEvent>().type, QStringLiteral("grid_hosted"));
    // The terminal's orders are cancelled; the service's engine orders the layers it was handed.
    for (const Json &order : serviceOrders("real"))
        QCOMPARE(order.at("status").get<std::string>(),
                 std::string(own.contains(textAt(order, "id")) ? "cancelled" : "pending"));
    // The last entry is the order read by serviceOrders just above, and the one before it is the
    // hand-over. Another request added between hosting and this line would shift the position.
    const Json log = _fixture.service().requests();
    const Json &create = log.at(log.size() - 2);
    QCOMPARE(create.at("method").get<std::string>(), std::string("POST"));
    const Json body = Json::parse(create.at("body").get<std::string>());
    // The layers are handed over as already cancelled, which shows that the terminal withdrew its
    // orders before the service was asked to take the grid. The other order would leave two sets
    // of orders at the same prices for a while.
    QCOMPARE(body.at("grid_layers").at(0).at("status").get<std::string>(),
             std::string("cancelled"));
    // With sorted keys "grid_layers" would stand before "symbol", so this check holds only while
    // Json keeps the order of insertion when it is written and parsed.
    QCOMPARE(body.begin().key(), std::string("symbol"));
    QVERIFY(waited(_engine->hostToCloud(_id))); // already hosted: nothing is sent
    QCOMPARE(_fixture.service().requests().size(), log.size());
    QVERIFY(!waited(_engine->unhostFromCloud(QStringLiteral("no-such"))));
    for (const double price : {1.095, 1.096, 1.097, 1.098})
        QCOMPARE(pendingAt(price), 1);
}

// By the time the service refuses the grid, the terminal's orders are already cancelled. The
// engine has to place them anew, or the grid would go on locally with no orders.
void TestGridOnDouble::hostingRefusedOrdersTheLayersAgain()
{
    startedId();
    QVERIFY(!_fixture.service()
                 .control("POST", QStringLiteral("/_double/hosted/fail-next-grid-create"),
                          {{"status", 400}, {"keep", false}, {"error", "grid refused"}})
                 .is_discarded());
    QVERIFY(!waited(_engine->hostToCloud(_id)));
    QCOMPARE(_cloudErrors.size(), 1);
    const GridSession session = *_engine->byId(_id);
    QVERIFY(!session.hosted);
    QCOMPARE(session.pendingOrderCount(), 4); // ordered again here
    // Four cancelled orders from before the attempt and four new ones.
    QCOMPARE(serviceOrders("real").size(), size_t(8));
}

// One cancel is refused, so that order may still fill. The engine must not hand the grid over with
// a live order behind it: it gives up and orders the cancelled layers again.
void TestGridOnDouble::refusedCancelKeepsTheSessionLocal()
{
    startedId();
    const GridLayer stuck = layerOf(1);
    QVERIFY(!_fixture.service()
                 .control("POST", QStringLiteral("/_double/trading/refuse"),
                          {{"action", "cancel"}, {"order_id", stuck.orderId->toStdString()}})
                 .is_discarded());
    QVERIFY(!waited(_engine->hostToCloud(_id)));
    QCOMPARE(_cloudErrors, QStringList({"grid_host_failed: " + stuck.orderNumber.value()}));
    const GridSession session = *_engine->byId(_id);
    QVERIFY(!session.hosted);
    QCOMPARE(session.pendingOrderCount(), 4); // the three cancelled ones ordered again
    // The layer whose cancel was refused keeps its order and gets no second one; the price check
    // at the end would show 2 at 1.096 otherwise.
    QCOMPARE(layerOf(1).orderId, stuck.orderId);
    const Json grids =
        waited(_fixture.prefixed().listGridOrders(userId, QStringLiteral("real"), _token));
    QCOMPARE(grids.at("data").size(), size_t(0)); // nothing went to the service
    for (const double price : {1.095, 1.096, 1.097, 1.098})
        QCOMPARE(pendingAt(price), 1);
}

// The service reports a failure but keeps a copy under an id. The engine must delete that copy
// before it orders the layers again, or both would trade the same grid.
void TestGridOnDouble::failedHostingWithAnIdDeletesTheServiceCopy()
{
    startedId();
    QVERIFY(!_fixture.service()
                 .control("POST", QStringLiteral("/_double/hosted/fail-next-grid-create"),
                          {{"status", 200}})
                 .is_discarded());
    QVERIFY(!waited(_engine->hostToCloud(_id)));
    QCOMPARE(_cloudErrors, QStringList({"grid engine busy"}));
    const Json grids =
        waited(_fixture.prefixed().listGridOrders(userId, QStringLiteral("real"), _token));
    QCOMPARE(grids.at("data").size(), size_t(0)); // the service's copy is gone
    const GridSession session = *_engine->byId(_id);
    QVERIFY(!session.hosted);
    QCOMPARE(session.pendingOrderCount(), 4);
}

void TestGridOnDouble::failedHostingWhoseCopyCannotBeDeletedStaysWithTheService()
{
    startedId();
    const QStringList own = ownOrderIds();
    // The answer names id 77 while no fault is set on the delete, so it is the double itself that
    // refuses to delete 77. The engine cannot make sure that the service has let go.
    QVERIFY(_fixture.service().setFault(
        QStringLiteral("/api/v1/real/users/{userId}/grid-orders"), QStringLiteral("status"),
        {{"status", 200}, {"method", "POST"}, {"body", R"({"success":true,"data":{"id":"77"}})"}}));
    QVERIFY(!waited(_engine->hostToCloud(_id)));
    const GridSession session = *_engine->byId(_id);
    QVERIFY(session.hosted); // not traded here while the service may still hold it
    QCOMPARE(session.cloudId, QStringLiteral("77"));
    QVERIFY(!session.cloudSynced);
    QCOMPARE(session.pendingOrderCount(), 0);
    QCOMPARE(_cloudErrors.size(), 2); // the refused hand-over and the refused delete
    // The service trades the copy it took; the terminal's own orders stay cancelled.
    QCOMPARE(creates(), 4);
    for (const Json &order : serviceOrders("real"))
        if (own.contains(textAt(order, "id")))
            QCOMPARE(order.at("status").get<std::string>(), std::string("cancelled"));
}

void TestGridOnDouble::lostHandOverIsLookedUpBeforeTheTerminalTradesIt_data()
{
    QTest::addColumn<QString>("mode"); // how the hand-over's answer is spoilt
    QTest::addColumn<bool>("taken");   // whether the service took the grid
    QTest::newRow("dropped after the service took it") << "drop" << true;
    QTest::newRow("server error after the service took it") << "status" << true;
    QTest::newRow("server error, nothing taken") << "" << false;
}

// The engine must not decide by the answer alone after a server error or a drop. It looks for the
// grid in the service's list: found, the session is hosted as if the answer had come; not found,
// the terminal trades on.
void TestGridOnDouble::lostHandOverIsLookedUpBeforeTheTerminalTradesIt()
{
    QFETCH(QString, mode);
    QFETCH(bool, taken);
    startedId();
    // The fault spoils the answer after the service acted. The control call with keep set to false
    // makes the service fail without holding a copy, so mode plays no part in that row.
    if (taken)
        QVERIFY(
            _fixture.service().setFault(QStringLiteral("/api/v1/real/users/{userId}/grid-orders"),
                                        mode, {{"status", 500}, {"count", 1}, {"method", "POST"}}));
    else
        QVERIFY(!_fixture.service()
                     .control("POST", QStringLiteral("/_double/hosted/fail-next-grid-create"),
                              {{"status", 500}, {"keep", false}})
                     .is_discarded());
    QCOMPARE(waited(_engine->hostToCloud(_id)), taken);
    const GridSession session = *_engine->byId(_id);
    const Json grids = serviceGrids();
    QCOMPARE(session.hosted, taken);
    QCOMPARE(grids.size(), size_t(taken ? 1 : 0));
    if (taken) {
        // The spoilt answer carried no usable id, so this one can only stem from the look-up.
        QCOMPARE(session.cloudId, textAt(grids.at(0), "id"));
        QVERIFY(session.cloudSynced);
        QVERIFY(_cloudErrors.isEmpty()); // no failure: the service did it
        QCOMPARE(creates(), 4); // the terminal ordered nothing again: one engine on the grid
    } else {
        QCOMPARE(_cloudErrors, QStringList({"grid_host_failed"}));
        QCOMPARE(session.pendingOrderCount(), 4);
        QCOMPARE(creates(), 8);
    }
    for (const double price : {1.095, 1.096, 1.097, 1.098})
        QCOMPARE(pendingAt(price), 1);
}

void TestGridOnDouble::stopAndCloseAllClosesWhatTheServiceKeptOpen_data()
{
    QTest::addColumn<QString>("spoilt"); // what goes wrong
    QTest::addColumn<bool>("closed");    // whether the position ends closed
    QTest::newRow("all answered") << "" << true;
    QTest::newRow("close answered with a server error") << "close" << true;
    QTest::newRow("close refused") << "refuse" << false;
    QTest::newRow("stop's answer lost, grids unreadable") << "stop" << false;
}

// Stopping a hosted grid cancels its orders at the service but leaves a filled position open. The
// engine must read what remained, close it order by order and tell truthfully whether that worked.
void TestGridOnDouble::stopAndCloseAllClosesWhatTheServiceKeptOpen()
{
    QFETCH(QString, spoilt);
    QFETCH(bool, closed);
    const QString cloudId = hostedId();
    QVERIFY(!cloudId.isEmpty());
    QVERIFY(_fixture.setPrice(QStringLiteral("EURUSD"), 1.0978, 1.0980)); // the top layer fills
    QString position;
    for (const Json &order : serviceOrders("real"))
        if (order.at("status") == "open")
            position = textAt(order, "id");
    QVERIFY(!position.isEmpty());
    // The route names the position's own id, so the fault and the count below concern this close
    // and no other.
    const QString closeRoute =
        QStringLiteral("/api/v1/real/orders/") + position + QStringLiteral("/close");
    if (spoilt == QLatin1String("close"))
        QVERIFY(_fixture.service().setFault(closeRoute, "status",
                                            {{"status", 502}, {"count", 1}, {"method", "PUT"}}));
    if (spoilt == QLatin1String("refuse"))
        QVERIFY(!_fixture.service()
                     .control("POST", QStringLiteral("/_double/trading/refuse"),
                              {{"action", "close"}, {"order_id", position.toStdString()}})
                     .is_discarded());
    // The stop's answer is lost and both lists fail, the active grids and the history, so the
    // engine has nowhere to learn what is still open. The list faults have no count and last until
    // clearFaults.
    if (spoilt == QLatin1String("stop")) {
        QVERIFY(_fixture.service().setFault(
            QStringLiteral("/api/v1/real/users/{userId}/grid-orders/{gridId}"), "drop",
            {{"count", 1}, {"method", "PUT"}}));
        for (const char *route : {"/api/v1/real/users/{userId}/grid-orders",
                                  "/api/v1/real/users/{userId}/grid-orders/history"})
            QVERIFY(_fixture.service().setFault(QString::fromLatin1(route), "status",
                                                {{"status", 503}, {"method", "GET"}}));
    }
    QSignalSpy events(_engine.get(), &GridEngine::events);
    finish(_engine->stopAndCloseAll(_id));
    QVERIFY(_fixture.service().clearFaults());

    QCOMPARE(events.size(), 1);
    const GridEvent told = events.first().first().value<GridEvent>();
    QString status;
    for (const Json &order : serviceOrders("real"))
        if (textAt(order, "id") == position)
            status = textAt(order, "status");
    if (closed) {
        QCOMPARE(told.type, QStringLiteral("grid_closed_all"));
        QCOMPARE(status, QStringLiteral("closed"));
        QCOMPARE(_engine->byId(_id)->openCount(), 0);
    } else {
        QCOMPARE(told.type, QStringLiteral("grid_stopped_left_open"));
        QCOMPARE(status, QStringLiteral("open"));
        // Where the service's record was read, the journal says how many stay open.
        QCOMPARE(told.data.value(QStringLiteral("count")),
                 spoilt == QLatin1String("stop") ? QString() : QStringLiteral("1"));
    }
    // One close, not repeated after the 502: the service had closed the position although its
    // answer was an error. In the stop row none is sent, as the engine does not know the position.
    QCOMPARE(_fixture.service().requestCount("PUT", closeRoute),
             spoilt == QLatin1String("stop") ? 0 : 1);
    QCOMPARE(_engine->byId(_id)->status, GridSessionStatus::stopped);
    int pending = 0; // the service cancelled the grid's orders when it stopped
    for (const Json &order : serviceOrders("real"))
        pending += order.at("status") == "pending";
    QCOMPARE(pending, 0);
}

// Once the stop is confirmed, the service no longer trades the grid and the terminal may take it
// over. A copy that could not be deleted is then worth a message but no reason to fail.
void TestGridOnDouble::takeBackWithRefusedDeleteAfterAConfirmedStop()
{
    const QString cloudId = hostedId();
    QVERIFY(!cloudId.isEmpty());
    QVERIFY(_fixture.service().setFault(
        QStringLiteral("/api/v1/real/users/{userId}/grid-orders/{gridId}"),
        QStringLiteral("status"),
        {{"status", 500}, {"method", "DELETE"}, {"body", R"({"success":false,"error":"busy"})"}}));
    QSignalSpy events(_engine.get(), &GridEngine::events);
    QVERIFY(waited(_engine->unhostFromCloud(_id)));
    QCOMPARE(_cloudErrors.size(), 1); // the refused delete is told
    const GridSession session = *_engine->byId(_id);
    QVERIFY(!session.hosted);
    QVERIFY(!session.cloudId);
    QCOMPARE(session.status, GridSessionStatus::running);
    QCOMPARE(session.pendingOrderCount(), 4);
    QCOMPARE(events.last().first().value<GridEvent>().type, QStringLiteral("grid_unhosted"));
    QStringList sent; // the stop went first, then the delete
    for (const Json &request : _fixture.service().requests())
        if (QString::fromStdString(request.at("path").get<std::string>()).endsWith(cloudId))
            sent << QString::fromStdString(request.at("method").get<std::string>() + " " +
                                           request.at("body").get<std::string>());
    // The entry "DELETE " ends in a space because that request has an empty body. If the delete
    // came first, a failure would leave a grid at the service that still trades.
    QCOMPARE(sent, QStringList({R"(PUT {"action":"stop"})", "DELETE "}));
    QVERIFY(!waited(_engine->unhostFromCloud(_id))); // a local session: nothing to take back
}

// No method is given, so the fault hits the stop as well as the delete. Without a confirmed stop
// the service may still be trading, and the session must stay hosted with no order placed here.
void TestGridOnDouble::takeBackRefusedByTheServiceStaysHosted()
{
    QVERIFY(!hostedId().isEmpty());
    QVERIFY(_fixture.service().setFault(
        QStringLiteral("/api/v1/real/users/{userId}/grid-orders/{gridId}"),
        QStringLiteral("status"),
        {{"status", 500}, {"body", R"({"success":false,"error":"busy"})"}}));
    QVERIFY(!waited(_engine->unhostFromCloud(_id)));
    const GridSession session = *_engine->byId(_id);
    QVERIFY(session.hosted);
    QCOMPARE(session.pendingOrderCount(), 0);
    QCOMPARE(_cloudErrors.size(), 1);
    int pending = 0;
    for (const Json &order : serviceOrders("real"))
        pending += order.at("status") == "pending";
    QCOMPARE(pending, 0);
}

void TestGridOnDouble::statusPushesReachTheService()
{
    QVERIFY(!hostedId().isEmpty());
    // Reads the active list, which holds at most this one grid, and gives "gone" when it is empty,
    // so that a stopped grid can be compared like any other state.
    const auto serviceStatus = [this] {
        const Json grids =
            waited(_fixture.prefixed().listGridOrders(userId, QStringLiteral("real"), _token));
        return grids.at("data").empty() ? std::string("gone")
                                        : grids.at("data").at(0).at("status").get<std::string>();
    };
    // setStatus returns before its push is answered, hence the repeated check instead of a single
    // comparison. The local running is called active at the service.
    _engine->setStatus(_id, GridSessionStatus::paused);
    QTRY_COMPARE(serviceStatus(), std::string("paused"));
    finish(_engine->pushCloudStatus(_id));
    _engine->setStatus(_id, GridSessionStatus::running);
    QTRY_COMPARE(serviceStatus(), std::string("active"));
    finish(_engine->cancelAll(_id));
    QCOMPARE(_engine->byId(_id)->status, GridSessionStatus::paused);
    QCOMPARE(serviceStatus(), std::string("paused"));
    finish(_engine->stopAndCloseAll(_id));
    QCOMPARE(serviceStatus(), std::string("gone")); // stopped grids leave the active list
    QCOMPARE(_engine->byId(_id)->stopReason, QStringLiteral("manual"));
    finish(_engine->pushCloudStatus(_id)); // refused: the grid has stopped
    // The whole list is compared, so it also shows that the earlier pushes, among them the
    // repeated one for paused, gave no error.
    QCOMPARE(_cloudErrors, QStringList({"the grid has stopped"}));
}

// While the grid is hosted the service decides, and the engine takes the stop over from its event
// log. No quote is passed to the engine, so its own circuit breaker cannot be the cause.
void TestGridOnDouble::eventPollingAppliesTheServiceLog()
{
    QVERIFY(!hostedId().isEmpty());
    QSignalSpy events(_engine.get(), &GridEngine::events);
    finish(_engine->pollEventsOnce());
    QCOMPARE(events.size(), 1);
    QCOMPARE(events.first().first().value<GridEvent>().type,
             QStringLiteral("grid_cloud_engine_started"));
    finish(_engine->pollEventsOnce()); // the cursor moved on: nothing again
    QCOMPARE(events.size(), 1);

    QVERIFY(_fixture.setPrice(QStringLiteral("EURUSD"), 1.0895, 1.0897)); // the service's stop
    finish(_engine->pollEventsOnce());
    QCOMPARE(events.size(), 2);
    const GridEvent fired = events.last().first().value<GridEvent>();
    QCOMPARE(fired.type, QStringLiteral("grid_stop_fired"));
    // The service's own data is kept as sent: the price without padding and no line, where the
    // engine's local event would hold "1.08950" and a line.
    QCOMPARE(fired.data, (QMap<QString, QString>{{"price", "1.0895"}}));
    const GridSession session = *_engine->byId(_id);
    QCOMPARE(session.status, GridSessionStatus::stopped);
    QCOMPARE(session.stopReason, QStringLiteral("circuit"));
    // Taken from the event's price; the stop line itself is 1.09.
    QCOMPARE(session.stopPrice, 1.0895);
}

// A sync may see the stopped grid before the log is read. The session then already stands as
// stopped when the event arrives, yet the user must still be told, once.
void TestGridOnDouble::stopFoundBySyncIsStillTold()
{
    QVERIFY(!hostedId().isEmpty());
    _engine->ensureEventWatching();
    finish(_engine->pollEventsOnce()); // the service's start
    QSignalSpy events(_engine.get(), &GridEngine::events);
    // Counts the stop events alone, since other events may reach the same spy.
    const auto stopsTold = [&events] {
        int told = 0;
        for (const QList<QVariant> &event : std::as_const(events))
            told += event.first().value<GridEvent>().type == QLatin1String("grid_stop_fired");
        return told;
    };

    QVERIFY(_fixture.setPrice(QStringLiteral("EURUSD"), 1.0895, 1.0897)); // the service's stop
    finish(_engine->syncFromCloud()); // read before the event is
    QCOMPARE(_engine->byId(_id)->status, GridSessionStatus::stopped);
    finish(_engine->pollEventsOnce());
    QCOMPARE(stopsTold(), 1);
    QCOMPARE(_engine->byId(_id)->stopReason, QStringLiteral("circuit"));
    finish(_engine->syncFromCloud());
    // Stopping the watch drops the log position, so the next poll gets the old stop event again
    // and has to recognise it as told.
    _engine->stopEventWatching();
    _engine->ensureEventWatching(); // a new sign-in reads the log from its start
    finish(_engine->pollEventsOnce());
    QCOMPARE(stopsTold(), 1); // an old stop is not told again
}

void TestGridOnDouble::fullEventPagesAreReadFiveAtATick()
{
    QVERIFY(!hostedId().isEmpty());
    // 500 entries make a full page, which tells the engine that more may follow; a shorter page
    // ends the reading. The type "note" causes no stop.
    Json page = Json::array();
    for (int i = 1; i <= 500; ++i)
        page.push_back(Json{{"id", i}, {"event_type", "note"}});
    const Json full{{"success", true}, {"data", page}};
    // After six spoilt reads the double answers with its real log, which is short.
    QVERIFY(_fixture.service().setFault(
        QStringLiteral("/api/v1/real/users/{userId}/grid-orders/{gridId}/events"),
        QStringLiteral("status"), {{"status", 200}, {"count", 6}, {"body", full.dump()}}));
    const auto eventReads = [this] {
        int reads = 0;
        for (const Json &request : _fixture.service().requests())
            reads += QString::fromStdString(request.at("path").get<std::string>())
                         .endsWith(QLatin1String("/events"));
        return reads;
    };
    _fixture.service().clearRequests();
    finish(_engine->pollEventsOnce());
    QCOMPARE(eventReads(), 5); // the sixth full page waits for the next tick
    finish(_engine->pollEventsOnce());
    // Five from the first tick, then two: the sixth full page and the short one. The cap keeps a
    // long log from holding up one tick without losing the rest.
    QCOMPARE(eventReads(), 7); // the sixth page, then the service's own short one
}

// Builds one running and one stopped grid at the service, behind the engine's back, and checks
// what the sync makes of them.
void TestGridOnDouble::syncMergesTheServiceSessions()
{
    Json body = GridEngine::toCloudBody(buyBand());
    body["grid_layers"] = Json::array();
    const Json created =
        waited(_fixture.prefixed().createGridOrder(userId, QStringLiteral("real"), body, _token));
    const QString liveId = JsonText::textOf(created.at("data").at("id"));
    // The body is reused for the second grid. Removing the stop line tests that a missing value
    // stays empty and is not filled with a number.
    body.erase("stop_loss");
    body["grid_layers"] =
        Json::array({Json{{"index", 0}, {"price", 1.095}, {"status", "filled"}},
                     Json{{"index", 1}, {"price", 1.096}, {"status", "tp_pending"}},
                     Json{{"index", 2}, {"price", 1.097}, {"status", "odd"}}});
    const Json second =
        waited(_fixture.prefixed().createGridOrder(userId, QStringLiteral("real"), body, _token));
    const QString stoppedId = JsonText::textOf(second.at("data").at("id"));
    waited(_fixture.prefixed().updateGridOrder(userId, QStringLiteral("real"), stoppedId,
                                               Json{{"action", "stop"}}, _token));

    finish(_engine->syncFromCloud());
    // A session first met at the service gets the local id "c" followed by the service's id, so
    // the same grid is found again at the next sync.
    const auto live = _engine->byId(QStringLiteral("c") + liveId);
    QVERIFY(live);
    QVERIFY(live->hosted && live->cloudSynced);
    QCOMPARE(live->ownerAccount, QStringLiteral("R-1001"));
    QCOMPARE(live->status, GridSessionStatus::running);
    QCOMPARE(live->stopLoss, 1.09);
    QCOMPARE(live->gridLayers.size(), 0);
    const auto stopped = _engine->byId(QStringLiteral("c") + stoppedId);
    QVERIFY(stopped);
    QCOMPARE(stopped->status, GridSessionStatus::stopped);
    QCOMPARE(stopped->stopReason, QStringLiteral("manual"));
    QVERIFY(!stopped->stopLoss); // the record has no buy stop line
    QVERIFY(stopped->stoppedEpoch);
    QStringList states;
    for (const GridLayer &layer : stopped->gridLayers)
        states << GridNames::of(layer.status);
    // Both filled and tp_pending mean that a position is held, so they become open. The unknown
    // state odd falls back to idle.
    QCOMPARE(states, QStringList({"open", "open", "idle"}));

    // A second sync updates in place; the store holds what was merged.
    finish(_engine->syncFromCloud());
    QCOMPARE(_engine->sessions().size(), 2);
    GridEngine reread{GridStore()};
    reread.load();
    // The copy dates from before the second sync, so equality with the stored session also shows
    // that syncing again changed nothing.
    QCOMPARE(*reread.byId(QStringLiteral("c") + liveId), *live);

    // Another account's sync does not take this account's grids.
    _login = loginOf("D-1001", true);
    _engine->setAccountNumber(_login.accountNumber);
    finish(_engine->syncFromCloud());
    QCOMPARE(_engine->sessions().size(), 0);
}

// The list was asked for under the real account but arrives under the demo account. Merging it
// would file real grids under the wrong owner, so the whole answer has to be dropped.
void TestGridOnDouble::syncAnsweredAfterALoginChangeMergesNothing()
{
    const Json created = waited(_fixture.prefixed().createGridOrder(
        userId, QStringLiteral("real"), GridEngine::toCloudBody(buyBand()), _token));
    const QString serviceId = textAt(created.at("data"), "id");
    QVERIFY(_fixture.service().setFault(QStringLiteral("/api/v1/real/users/{userId}/grid-orders"),
                                        QStringLiteral("stall"),
                                        {{"delay_ms", 4000}, {"count", 1}, {"method", "GET"}}));
    QVERIFY(_fixture.service().clearRequests());
    auto sync = _engine->syncFromCloud();
    // Makes sure that the read is on its way before the login changes. Otherwise the sync could
    // start under the new login and prove nothing.
    QTRY_COMPARE(_fixture.service().requestCount("GET", "/api/v1/real/users/1001/grid-orders"), 1);
    _login = loginOf("D-1001", true);
    _engine->setAccountNumber(_login.accountNumber);
    finish(std::move(sync));
    QVERIFY(!_engine->byId(QStringLiteral("c") + serviceId));
    QVERIFY(_engine->sessions().isEmpty());
    // Holds because this test starts no session, which would itself have written the store.
    QVERIFY(!QFile::exists(_engine->storePath())); // nothing was stored for either account
}

// Service ids are not unique across accounts. A merge that matched by id alone would overwrite the
// real session with the demo grid, so the owner must match as well.
void TestGridOnDouble::serviceRecordOfAnotherAccountLeavesThisAccountsSession()
{
    const QString cloudId = hostedId();
    QVERIFY(!cloudId.isEmpty());
    const GridSession real = *_engine->byId(_id);
    // The demo account's list names the same service id, for a grid of its own.
    Json record = GridEngine::toCloudBody(buyBand());
    // Same id, but another symbol and state, so that any mixing of the two records would show in
    // the comparisons.
    record["id"] = cloudId.toStdString();
    record["symbol"] = "GBPUSD";
    record["status"] = "paused";
    QVERIFY(_fixture.service().setFault(
        QStringLiteral("/api/v1/demo/users/{userId}/grid-orders"), QStringLiteral("status"),
        {{"status", 200},
         {"method", "GET"},
         {"body", Json{{"success", true}, {"data", Json::array({record})}}.dump()}}));
    _login = loginOf("D-1001", true);
    _engine->setAccountNumber(_login.accountNumber);
    finish(_engine->syncFromCloud());

    // byId still finds the real session under the demo login, while sessions() lists the current
    // account's alone.
    QCOMPARE(*_engine->byId(_id), real);
    const QList<GridSession> demo = _engine->sessions();
    QCOMPARE(demo.size(), 1);
    QCOMPARE(demo.first().id, QStringLiteral("c") + cloudId);
    QCOMPARE(demo.first().symbol, QStringLiteral("GBPUSD"));
    QCOMPARE(demo.first().status, GridSessionStatus::paused);
}

// The tests need an event loop for their network requests but no GUI, so this main creates a core
// application only. The moc include after it is needed because the class with Q_OBJECT is defined
// in this source file.
QTEST_GUILESS_MAIN(TestGridOnDouble)
#include "tst_grid_on_double.moc"
