// The grid engine trading on the terminal, wired to the trade client and the service double:
// limit orders placed and filled at fixed prices, a layer ordered again after its take profit but
// not after its stop loss, the circuit breaker, a login switch during the first placement, a
// restart from the store, and a restart while the double holds an order's answer or a lost answer,
// looked up before the layer is ordered again.
#include "services/automation/grid_wiring.h"

#include "services/desktop/language_service.h"
#include "services/trade/trade_api_service.h"

#include "grid_fakes.h"
#include "grid_on_double.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <memory>

class TestGridLocalOnDouble : public GridOnDoubleTest {
    Q_OBJECT
private slots:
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

private:
    void restart();
    bool holdNextCreate();
    bool refuseNextCreate();
};

// The terminal killed and started again: a new engine reads the store, as a new run would.
void TestGridLocalOnDouble::restart()
{
    _engine.reset();
    _engine = std::make_unique<GridEngine>(GridStore());
    grid_wiring::installHooks(
        *_engine, [this] { return _login; }, _fixture.prefixed());
    _engine->onCloudError.set(this, [this](QString message) { _cloudErrors << message; });
    _engine->load();
    _engine->setAccountNumber(_login.accountNumber);
}

// The next order the double takes is answered only well after the test restarted the engine.
bool TestGridLocalOnDouble::holdNextCreate()
{
    return _fixture.service().setFault(QStringLiteral("/api/v1/real/orders"),
                                       QStringLiteral("stall"),
                                       {{"delay_ms", 8000}, {"count", 1}, {"method", "POST"}});
}

bool TestGridLocalOnDouble::refuseNextCreate()
{
    return !_fixture.service()
                .control("POST", QStringLiteral("/_double/trading/refuse"),
                         {{"action", "create"}, {"error", "market closed"}, {"count", 1}})
                .is_discarded();
}

// ---- Local trading ----

void TestGridLocalOnDouble::takeProfitOrdersTheLayerAgainAndSurvivesARestart()
{
    startedId();
    Json orders = serviceOrders("real");
    QCOMPARE(orders.size(), size_t(4));
    QCOMPARE(orders.at(0).at("status").get<std::string>(), std::string("pending"));
    QCOMPARE(layerOf(3).price, 1.098);
    const QString first = layerOf(3).orderId.value();

    QVERIFY(_fixture.setPrice(QStringLiteral("EURUSD"), 1.0978, 1.0980)); // the top layer fills
    finish(_engine->_pollOnce());
    QCOMPARE(layerOf(3).status, GridLayerStatus::open);
    QCOMPARE(layerOf(3).filledPrice, 1.098);
    QCOMPARE(layerOf(2).status, GridLayerStatus::pending);

    QVERIFY(_fixture.setPrice(QStringLiteral("EURUSD"), 1.0991, 1.0993)); // its take profit
    finish(_engine->_pollOnce());
    QCOMPARE(layerOf(3).cycles, 1);
    QCOMPARE(layerOf(3).status, GridLayerStatus::pending);
    QVERIFY(layerOf(3).orderId != first);
    QCOMPARE(layerOf(3).profitOrderId, first);
    QVERIFY(layerOf(3).realizedProfit > 9.9 && layerOf(3).realizedProfit < 10.1);
    orders = serviceOrders("real");
    QCOMPARE(orders.size(), size_t(5));
    int pendingAtTop = 0;
    for (const Json &order : orders)
        if (order.at("status") == "pending" && order.at("price") == 1.098)
            ++pendingAtTop;
    QCOMPARE(pendingAtTop, 1);

    // A new run reads the store and follows the same orders, ordering nothing twice.
    GridEngine restarted{GridStore()};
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
void TestGridLocalOnDouble::stopLossCloseStopsTheSessionInsteadOfOrderingAgain()
{
    startedId();
    QSignalSpy events(_engine.get(), &GridEngine::events);
    QVERIFY(_fixture.setPrice(QStringLiteral("EURUSD"), 1.0940, 1.0942));
    finish(_engine->_pollOnce()); // every layer filled
    QCOMPARE(_engine->byId(_id)->openCount(), 4);
    QVERIFY(_fixture.setPrice(QStringLiteral("EURUSD"), 1.0899, 1.0901));
    finish(_engine->_pollOnce()); // and closed at the stop loss 1.0900
    const GridSession session = *_engine->byId(_id);
    QCOMPARE(session.status, GridSessionStatus::stopped);
    QCOMPARE(session.stopReason, QStringLiteral("circuit"));
    QCOMPARE(session.stopPrice, 1.09);
    QCOMPARE(session.totalCycles(), 4);
    QCOMPARE(session.pendingOrderCount(), 0);
    QCOMPARE(events.size(), 1);
    const GridEvent fired = events.first().first().value<GridEvent>();
    QCOMPARE(fired.type, QStringLiteral("grid_stop_fired"));
    QCOMPARE(fired.data.value("price"), QStringLiteral("1.09000"));
    QCOMPARE(fired.data.value("line"), QStringLiteral("1.09000"));
    QCOMPARE(creates(), 4);
    finish(_engine->_pollOnce());
    QCOMPARE(serviceOrders("real").size(), size_t(4)); // nothing ordered again
}

void TestGridLocalOnDouble::circuitBreakerCancelsAndClosesOnTheService()
{
    startedId();
    QVERIFY(_fixture.setPrice(QStringLiteral("EURUSD"), 1.0978, 1.0980));
    finish(_engine->_pollOnce());
    QCOMPARE(_engine->byId(_id)->openCount(), 1);
    QSignalSpy events(_engine.get(), &GridEngine::events);

    _engine->onQuotes({{"EURUSD", 1.0899}}, {{"EURUSD", 1.0901}});
    QVERIFY(events.wait(10000));
    const GridEvent event = events.first().first().value<GridEvent>();
    QCOMPARE(event.type, QStringLiteral("grid_stop_fired"));
    QCOMPARE(event.data.value("price"), QStringLiteral("1.08990"));
    QCOMPARE(event.data.value("line"), QStringLiteral("1.09000"));
    const GridSession session = *_engine->byId(_id);
    QCOMPARE(session.status, GridSessionStatus::stopped);
    int cancelled = 0, closed = 0;
    for (const Json &order : serviceOrders("real")) {
        cancelled += order.at("status") == "cancelled";
        closed += order.at("status") == "closed";
    }
    QCOMPARE(cancelled, 3);
    QCOMPARE(closed, 1);
    QCOMPARE(session.gridLayers.at(3).status, GridLayerStatus::closed);
    QCOMPARE(session.gridLayers.at(3).cycles, 0); // closed by the engine: no cycle
}

void TestGridLocalOnDouble::loginChangeDuringFirstPlacementLeavesTheRestToRetry_data()
{
    QTest::addColumn<bool>("signOut");
    QTest::newRow("switch to the demo account") << false;
    QTest::newRow("sign-out") << true;
}

void TestGridLocalOnDouble::loginChangeDuringFirstPlacementLeavesTheRestToRetry()
{
    QFETCH(bool, signOut);
    const auto place = _engine->placeOrder;
    int calls = 0;
    _engine->placeOrder = [&, place](GridSession session, GridLayer layer) {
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
    _engine->setAccountNumber(_login.accountNumber);
    QCOMPARE(waited(_engine->retryFailed(QStringLiteral("g-switch"))), 3);
    QCOMPARE(serviceOrders("real").size(), size_t(4));
}

// ---- A restart or a lost answer between a request and its record ----

void TestGridLocalOnDouble::restartWhileTheFirstAnswerIsHeldLooksTheOrderUp_data()
{
    QTest::addColumn<bool>("taken");
    QTest::newRow("the service took the order") << true;
    QTest::newRow("the service refused it") << false;
}

void TestGridLocalOnDouble::restartWhileTheFirstAnswerIsHeldLooksTheOrderUp()
{
    QFETCH(bool, taken);
    QVERIFY(holdNextCreate());
    QVERIFY(taken || refuseNextCreate());
    QVERIFY(_fixture.service().clearRequests());
    GridSession session = buyBand();
    session.id = QStringLiteral("g-killed");
    auto killed = _engine->start(session); // its first answer never reaches this run
    QTRY_COMPARE(creates(), 1);
    restart();
    QCOMPARE(_engine->placementsInFlight(QStringLiteral("g-killed")), 1);
    _id = session.id;
    QCOMPARE(layerOf(0).status, GridLayerStatus::idle);

    finish(_engine->lookUpPlacements());
    QCOMPARE(_engine->placementsInFlight(_id), 0);
    // The layers the killed run never ordered are ordered after the look-up.
    for (int i = 1; i < 4; ++i)
        QCOMPARE(layerOf(i).status, GridLayerStatus::pending);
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
    waited(std::move(killed)); // the held answer reaches only the engine that is gone
    QCOMPARE(creates(), taken ? 4 : 5);
}

void TestGridLocalOnDouble::restartWhileALayerIsOrderedAgainAdoptsTheNewOrder()
{
    startedId();
    QVERIFY(_fixture.setPrice(QStringLiteral("EURUSD"), 1.0978, 1.0980)); // the top layer fills
    finish(_engine->_pollOnce());
    QCOMPARE(layerOf(3).status, GridLayerStatus::open);
    const QString first = layerOf(3).orderId.value();

    QVERIFY(holdNextCreate());
    QVERIFY(_fixture.service().clearRequests());
    QVERIFY(_fixture.setPrice(QStringLiteral("EURUSD"), 1.0991, 1.0993)); // its take profit
    auto killed = _engine->_pollOnce(); // orders the layer again; its answer reaches no run
    QTRY_COMPARE(creates(), 1);
    restart();
    QCOMPARE(layerOf(3).cycles, 1); // the cycle was stored before the order went out
    finish(_engine->lookUpPlacements());
    QCOMPARE(layerOf(3).status, GridLayerStatus::pending);
    QVERIFY(layerOf(3).orderId != first);
    QCOMPARE(layerOf(3).profitOrderId, first);

    finish(_engine->_pollOnce());
    finish(_engine->_pollOnce());
    QCOMPARE(layerOf(3).cycles, 1);
    QCOMPARE(creates(), 1);
    QCOMPARE(pendingAt(1.098), 1);
    finish(std::move(killed));
}

void TestGridLocalOnDouble::lostAnswerIsLookedUpBeforeTheLayerIsOrderedAgain_data()
{
    QTest::addColumn<QString>("mode"); // how the answer is spoilt after the service acted
    QTest::addColumn<bool>("taken");
    QTest::addColumn<bool>("byPoll"); // else by "retry failed layers"
    QTest::addColumn<QString>("error");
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

void TestGridLocalOnDouble::lostAnswerIsLookedUpBeforeTheLayerIsOrderedAgain()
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
    QCOMPARE(_engine->placementsInFlight(_id), 1);
    QCOMPARE(layerOf(1).status, GridLayerStatus::pending);

    if (byPoll) {
        finish(_engine->_pollOnce());
        QCOMPARE(layerOf(0).status, taken ? GridLayerStatus::pending : GridLayerStatus::error);
        QCOMPARE(_engine->placementsInFlight(_id), 0);
    }
    QCOMPARE(waited(_engine->retryFailed(_id)), byPoll && taken ? 0 : 1);
    QCOMPARE(layerOf(0).status, GridLayerStatus::pending);
    QCOMPARE(pendingAt(1.095), 1);
    QCOMPARE(serviceOrders("real").size(), size_t(4));
}

void TestGridLocalOnDouble::ordersThatCouldNotBeReadAreNoAnswer()
{
    QVERIFY(_fixture.service().setFault(QStringLiteral("/api/v1/real/orders"),
                                        QStringLiteral("drop"),
                                        {{"count", 1}, {"method", "POST"}}));
    startedId();
    QVERIFY(_fixture.service().setFault(
        QStringLiteral("/api/v1/real/users/{userId}/orders"), QStringLiteral("status"),
        {{"status", 503}, {"count", 1}, {"body", R"({"success":false,"error":"busy"})"}}));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("not looked up: orders not read: busy"));
    finish(_engine->lookUpPlacements());
    QCOMPARE(_engine->placementsInFlight(_id), 1); // still to be looked up
    QCOMPARE(waited(_engine->retryFailed(_id)), 1);
    QCOMPARE(pendingAt(1.095), 1);
    QCOMPARE(serviceOrders("real").size(), size_t(4));
}

// The poll's read of the orders began before the new grid's first order went out and answers
// after that order's answer was lost: the list cannot show it, so it settles nothing.
void TestGridLocalOnDouble::listReadBeforeALostPlacementDoesNotSettleIt()
{
    QVERIFY(_fixture.service().setFault(QStringLiteral("/api/v1/real/users/{userId}/orders"),
                                        QStringLiteral("hold"), {{"count", 1}, {"method", "GET"}}));
    QVERIFY(_fixture.service().clearRequests());
    auto poll = _engine->_pollOnce();
    QTRY_COMPARE(_fixture.service().requestCount("GET", "/api/v1/real/users/1001/orders"), 1);
    // The first create is taken, but its connection drops before a byte of the answer.
    QVERIFY(_fixture.service().setFault(QStringLiteral("/api/v1/real/orders"),
                                        QStringLiteral("drop"),
                                        {{"count", 1}, {"method", "POST"}}));
    startedId();
    QVERIFY(_engine->layerInDoubt(_id, 0));
    QVERIFY(!_fixture.service().control("POST", "/_double/fault/release").is_discarded());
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
    QCOMPARE(creates(), 4);
}

// Another grid of the same band already follows the only order of those values: a lost answer
// whose order the service refused takes nothing, and its layer can be ordered again.
void TestGridLocalOnDouble::lookUpNeverTakesAnOrderAnotherLayerFollows()
{
    GridSession firstGrid = buyBand();
    firstGrid.id = QStringLiteral("g-first");
    waited(_engine->start(firstGrid));
    const QString followed = _engine->byId(firstGrid.id)->gridLayers.at(0).orderId.value();
    QVERIFY(_fixture.service().setFault(QStringLiteral("/api/v1/real/orders"),
                                        QStringLiteral("drop"),
                                        {{"count", 1}, {"method", "POST"}}));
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
    QCOMPARE(pendingAt(1.095), 2);
}

// Another login of the account holds a buy limit of the first layer's values, listed by a read
// before the grid starts: a lost answer whose order the service refused takes nothing.
void TestGridLocalOnDouble::lookUpNeverTakesAnOrderListedBeforeThePlacement()
{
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
    QCOMPARE(pendingAt(1.095), 2);
}
QTEST_GUILESS_MAIN(TestGridLocalOnDouble)
#include "tst_grid_local_on_double.moc"
