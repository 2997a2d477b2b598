// The grid engine handing its sessions to the service double's own engine, signed in as the
// double's trader: hosting and taking back with the service's refusals, a hand-over whose answer
// was lost, stop and close all, status pushes, event polling and the sync.
#include "services/automation/grid_wiring.h"

#include "services/trade/trade_api_service.h"

#include "grid_fakes.h"
#include "grid_on_double.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

// The tests drive the engine and then compare three views: its session copy, the double's order
// list and the double's request log. Where two engines could trade one grid, the check is the
// number of pending orders at a layer's price: 1 is right, 2 would mean both ordered it. Qt Test
// runs a slot ending in _data first and then its namesake once per row.
class TestGridHostedOnDouble : public GridOnDoubleTest {
    Q_OBJECT
private slots:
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
    void takeBackAfterASyncOrdersTheLayersHere_data();
    void takeBackAfterASyncOrdersTheLayersHere();
    void statusPushesReachTheService();
    void eventPollingAppliesTheServiceLog();
    void stopFoundBySyncIsStillTold();
    void fullEventPagesAreReadFiveAtATick();
    void syncMergesTheServiceSessions();
    void syncAnsweredAfterALoginChangeMergesNothing();
    void serviceRecordOfAnotherAccountLeavesThisAccountsSession();

private:
    // Starts a session, hands it over and returns the service's id for it. The result is empty
    // when hosting failed, so callers check it before they rely on _id being hosted.
    QString hostedId();
    Json serviceGrids();
    // The ids of the session's layer orders.
    QStringList ownOrderIds();
};

QString TestGridHostedOnDouble::hostedId()
{
    startedId();
    if (!waited(_engine->hostToCloud(_id)))
        return {};
    return _engine->byId(_id)->cloudId.value_or(QString());
}

Json TestGridHostedOnDouble::serviceGrids()
{
    // The list asked for is the real account's, whatever login the test has switched to since. It
    // leaves out stopped grids.
    return waited(_fixture.prefixed().listGridOrders(userId, QStringLiteral("real"), _token))
        .at("data");
}

QStringList TestGridHostedOnDouble::ownOrderIds()
{
    // Layers without an order id are skipped, so the list can be shorter than the session's
    // layers.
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

// ---- Hosting ----

void TestGridHostedOnDouble::hostingHandsOverCancelledLayers()
{
    startedId();
    // The ids are taken before the hand-over because they are what later tells the terminal's
    // cancelled orders from those the service placed.
    const QStringList own = ownOrderIds();
    QSignalSpy events(_engine.get(), &GridEngine::events);
    _fixture.service().clearRequests();
    QVERIFY(waited(_engine->hostToCloud(_id)));
    const GridSession session = *_engine->byId(_id);
    QVERIFY(session.hosted);
    QVERIFY(session.cloudSynced);
    QVERIFY(!session.cloudId.value_or(QString()).isEmpty());
    QCOMPARE(session.status, GridSessionStatus::running);
    // Only the last event is checked, so others may come before it during the hand-over.
    QCOMPARE(events.last().first().value<GridEvent>().type, QStringLiteral("grid_hosted"));
    // The terminal's orders are cancelled; the service's engine orders the layers it was handed.
    for (const Json &order : serviceOrders("real"))
        QCOMPARE(order.at("status").get<std::string>(),
                 std::string(own.contains(textAt(order, "id")) ? "cancelled" : "pending"));
    const Json log = _fixture.service().requests();
    // The create is found by its place from the end of the log. A further request between the
    // hand-over and this reading would shift it.
    const Json &create = log.at(log.size() - 2);
    QCOMPARE(create.at("method").get<std::string>(), std::string("POST"));
    const Json body = Json::parse(create.at("body").get<std::string>());
    QCOMPARE(body.at("grid_layers").at(0).at("status").get<std::string>(),
             std::string("cancelled"));
    // The body also holds grid_layers, which sorts before symbol. The check therefore passes only
    // while Json keeps keys in the order they were written.
    QCOMPARE(body.begin().key(), std::string("symbol"));
    QVERIFY(waited(_engine->hostToCloud(_id))); // already hosted: nothing is sent
    QCOMPARE(_fixture.service().requests().size(), log.size());
    QVERIFY(!waited(_engine->unhostFromCloud(QStringLiteral("no-such"))));
    // Each price has a cancelled order of the terminal and a pending one of the service, so one
    // pending order means one engine is trading the layer.
    for (const double price : {1.095, 1.096, 1.097, 1.098})
        QCOMPARE(pendingAt(price), 1);
}

void TestGridHostedOnDouble::hostingRefusedOrdersTheLayersAgain()
{
    startedId();
    // With keep false the double refuses the create and holds no grid, so nothing at the service
    // has to be looked up or deleted before ordering here again.
    QVERIFY(!_fixture.service()
                 .control("POST", QStringLiteral("/_double/hosted/fail-next-grid-create"),
                          {{"status", 400}, {"keep", false}, {"error", "grid refused"}})
                 .is_discarded());
    QVERIFY(!waited(_engine->hostToCloud(_id)));
    QCOMPARE(_cloudErrors.size(), 1);
    const GridSession session = *_engine->byId(_id);
    QVERIFY(!session.hosted);
    QCOMPARE(session.pendingOrderCount(), 4); // ordered again here
    // The list keeps cancelled orders: 4 cancelled for the hand-over plus 4 placed again after the
    // refusal make 8.
    QCOMPARE(serviceOrders("real").size(), size_t(8));
}

void TestGridHostedOnDouble::refusedCancelKeepsTheSessionLocal()
{
    startedId();
    // The layer is copied before hosting so that its order id can be compared afterwards.
    const GridLayer stuck = layerOf(1);
    QVERIFY(!_fixture.service()
                 .control("POST", QStringLiteral("/_double/trading/refuse"),
                          {{"action", "cancel"}, {"order_id", stuck.orderId->toStdString()}})
                 .is_discarded());
    QVERIFY(!waited(_engine->hostToCloud(_id)));
    // The error carries the order number of the order that would not cancel, not its id.
    QCOMPARE(_cloudErrors, QStringList({"grid_host_failed: " + stuck.orderNumber.value()}));
    const GridSession session = *_engine->byId(_id);
    QVERIFY(!session.hosted);
    QCOMPARE(session.pendingOrderCount(), 4); // the three cancelled ones ordered again
    // The order that was never cancelled keeps its id. Ordering this layer again with the other
    // three would leave two live orders at its price.
    QCOMPARE(layerOf(1).orderId, stuck.orderId);
    const Json grids =
        waited(_fixture.prefixed().listGridOrders(userId, QStringLiteral("real"), _token));
    QCOMPARE(grids.at("data").size(), size_t(0)); // nothing went to the service
    for (const double price : {1.095, 1.096, 1.097, 1.098})
        QCOMPARE(pendingAt(price), 1);
}

void TestGridHostedOnDouble::failedHostingWithAnIdDeletesTheServiceCopy()
{
    startedId();
    // The create fails although its HTTP status is 200, and without keep set to false the service
    // holds on to a grid. Success therefore cannot be read from the status alone, and the copy
    // must be removed before the layers are ordered here.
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
    // All four layers are back with the terminal, which is right only because the service's list
    // is empty by now.
    QCOMPARE(session.pendingOrderCount(), 4);
}

void TestGridHostedOnDouble::failedHostingWhoseCopyCannotBeDeletedStaysWithTheService()
{
    startedId();
    const QStringList own = ownOrderIds();
    // Only the answer to the POST is replaced, so the engine learns the id 77 while the delete it
    // then sends goes to the double untouched and is refused there.
    QVERIFY(_fixture.service().setFault(
        QStringLiteral("/api/v1/real/users/{userId}/grid-orders"), QStringLiteral("status"),
        {{"status", 200}, {"method", "POST"}, {"body", R"({"success":true,"data":{"id":"77"}})"}}));
    QVERIFY(!waited(_engine->hostToCloud(_id)));
    const GridSession session = *_engine->byId(_id);
    QVERIFY(session.hosted); // not traded here while the service may still hold it
    QCOMPARE(session.cloudId, QStringLiteral("77"));
    // Hosted without being synced marks a session that the service may hold but has not confirmed.
    QVERIFY(!session.cloudSynced);
    QCOMPARE(session.pendingOrderCount(), 0);
    QCOMPARE(_cloudErrors.size(), 2); // the refused hand-over and the refused delete
    // The service trades the copy it took; the terminal's own orders stay cancelled.
    QCOMPARE(creates(), 4);
    // The service's own orders are in the same list and may be pending, so only the ids noted
    // before hosting are checked.
    for (const Json &order : serviceOrders("real"))
        if (own.contains(textAt(order, "id")))
            QCOMPARE(order.at("status").get<std::string>(), std::string("cancelled"));
}

void TestGridHostedOnDouble::lostHandOverIsLookedUpBeforeTheTerminalTradesIt_data()
{
    QTest::addColumn<QString>("mode"); // how the hand-over's answer is spoilt
    QTest::addColumn<bool>("taken");   // whether the service took the grid
    QTest::newRow("dropped after the service took it") << "drop" << true;
    QTest::newRow("server error after the service took it") << "status" << true;
    // The mode stays empty because this row does not use a route fault; it sets the double's own
    // create failure instead.
    QTest::newRow("server error, nothing taken") << "" << false;
}

void TestGridHostedOnDouble::lostHandOverIsLookedUpBeforeTheTerminalTradesIt()
{
    QFETCH(QString, mode);
    QFETCH(bool, taken);
    startedId();
    // The fault hits a single POST, after the service has acted on it. The GET on the same route
    // stays readable, which lets the engine look the grid up.
    if (taken)
        QVERIFY(
            _fixture.service().setFault(QStringLiteral("/api/v1/real/users/{userId}/grid-orders"),
                                        mode, {{"status", 500}, {"count", 1}, {"method", "POST"}}));
    else
        QVERIFY(!_fixture.service()
                     .control("POST", QStringLiteral("/_double/hosted/fail-next-grid-create"),
                              {{"status", 500}, {"keep", false}})
                     .is_discarded());
    // A lost answer is not a failure in itself: hosting returns true when the look-up finds the
    // grid and false when it does not.
    QCOMPARE(waited(_engine->hostToCloud(_id)), taken);
    const GridSession session = *_engine->byId(_id);
    const Json grids = serviceGrids();
    QCOMPARE(session.hosted, taken);
    QCOMPARE(grids.size(), size_t(taken ? 1 : 0));
    if (taken) {
        // In the dropped row no answer arrived, so the id can only have come from the service's
        // list.
        QCOMPARE(session.cloudId, textAt(grids.at(0), "id"));
        QVERIFY(session.cloudSynced);
        QVERIFY(_cloudErrors.isEmpty()); // no failure: the service did it
        QCOMPARE(creates(), 4); // the terminal ordered nothing again: one engine on the grid
    } else {
        QCOMPARE(_cloudErrors, QStringList({"grid_host_failed"}));
        QCOMPARE(session.pendingOrderCount(), 4);
        // 4 orders from the start plus the same 4 layers ordered again make 8. When the grid was
        // taken the count stays at 4.
        QCOMPARE(creates(), 8);
    }
    // This holds for all rows: the single pending order is the service's when it took the grid,
    // and the terminal's otherwise.
    for (const double price : {1.095, 1.096, 1.097, 1.098})
        QCOMPARE(pendingAt(price), 1);
}

// The rows differ in what the engine can still learn: the close's result, the close's refusal, or
// neither the stop's result nor the list of positions.
void TestGridHostedOnDouble::stopAndCloseAllClosesWhatTheServiceKeptOpen_data()
{
    QTest::addColumn<QString>("spoilt"); // what goes wrong
    QTest::addColumn<bool>("closed");    // whether the position ends closed
    QTest::newRow("all answered") << "" << true;
    QTest::newRow("close answered with a server error") << "close" << true;
    QTest::newRow("close refused") << "refuse" << false;
    QTest::newRow("stop's answer lost, grids unreadable") << "stop" << false;
}

void TestGridHostedOnDouble::stopAndCloseAllClosesWhatTheServiceKeptOpen()
{
    QFETCH(QString, spoilt);
    QFETCH(bool, closed);
    const QString cloudId = hostedId();
    QVERIFY(!cloudId.isEmpty());
    // The ask of 1.0980 reaches the buy order at 1.098 but not the next one at 1.097, so exactly
    // one position opens.
    QVERIFY(_fixture.setPrice(QStringLiteral("EURUSD"), 1.0978, 1.0980)); // the top layer fills
    QString position;
    for (const Json &order : serviceOrders("real"))
        if (order.at("status") == "open")
            position = textAt(order, "id");
    QVERIFY(!position.isEmpty());
    // The route holds the real order id, so both the fault and the request count below apply to
    // this one position.
    const QString closeRoute =
        QStringLiteral("/api/v1/real/orders/") + position + QStringLiteral("/close");
    // The service closes the position and only its answer is spoilt. With the count of 1 PUT
    // below, this row shows that the engine finds the close done instead of sending it twice.
    if (spoilt == QLatin1String("close"))
        QVERIFY(_fixture.service().setFault(closeRoute, "status",
                                            {{"status", 502}, {"count", 1}, {"method", "PUT"}}));
    if (spoilt == QLatin1String("refuse"))
        QVERIFY(!_fixture.service()
                     .control("POST", QStringLiteral("/_double/trading/refuse"),
                              {{"action", "close"}, {"order_id", position.toStdString()}})
                     .is_discarded());
    // The stop's answer is dropped and both grid lists, active and history, answer 503. The engine
    // then cannot learn which positions exist, so it sends no close at all.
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
    // The two GET faults have no count, so they last until they are cleared here.
    QVERIFY(_fixture.service().clearFaults());

    // The whole operation tells one event, which has to carry the outcome: everything closed, or
    // something left open.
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
    // One close is sent even when its answer is an error or a refusal. None is sent when the
    // service's record could not be read.
    QCOMPARE(_fixture.service().requestCount("PUT", closeRoute),
             spoilt == QLatin1String("stop") ? 0 : 1);
    // The session ends stopped in every row, also when a position stays open.
    QCOMPARE(_engine->byId(_id)->status, GridSessionStatus::stopped);
    int pending = 0; // the service cancelled the grid's orders when it stopped
    for (const Json &order : serviceOrders("real"))
        pending += order.at("status") == "pending";
    QCOMPARE(pending, 0);
}

void TestGridHostedOnDouble::takeBackWithRefusedDeleteAfterAConfirmedStop()
{
    const QString cloudId = hostedId();
    QVERIFY(!cloudId.isEmpty());
    // Only DELETE is spoilt, so the stop sent before it is confirmed. From then on the service no
    // longer trades the grid, and the failed delete is reported without holding up the take-back.
    QVERIFY(_fixture.service().setFault(
        QStringLiteral("/api/v1/real/users/{userId}/grid-orders/{gridId}"),
        QStringLiteral("status"),
        {{"status", 500}, {"method", "DELETE"}, {"body", R"({"success":false,"error":"busy"})"}}));
    QSignalSpy events(_engine.get(), &GridEngine::events);
    QVERIFY(waited(_engine->unhostFromCloud(_id)));
    QCOMPARE(_cloudErrors.size(), 1); // the refused delete is told
    const GridSession session = *_engine->byId(_id);
    QVERIFY(!session.hosted);
    // The service's id is dropped although its copy could not be deleted, so the session is
    // plainly local again.
    QVERIFY(!session.cloudId);
    QCOMPARE(session.status, GridSessionStatus::running);
    QCOMPARE(session.pendingOrderCount(), 4);
    QCOMPARE(events.last().first().value<GridEvent>().type, QStringLiteral("grid_unhosted"));
    // Filtering on paths that end in the grid's id leaves out the create and the list reads. The
    // order matters: a delete sent before the stop was confirmed would give no such assurance.
    QStringList sent; // the stop went first, then the delete
    for (const Json &request : _fixture.service().requests())
        if (QString::fromStdString(request.at("path").get<std::string>()).endsWith(cloudId))
            sent << QString::fromStdString(request.at("method").get<std::string>() + " " +
                                           request.at("body").get<std::string>());
    QCOMPARE(sent, QStringList({R"(PUT {"action":"stop"})", "DELETE "}));
    QVERIFY(!waited(_engine->unhostFromCloud(_id))); // a local session: nothing to take back
}

void TestGridHostedOnDouble::takeBackRefusedByTheServiceStaysHosted()
{
    QVERIFY(!hostedId().isEmpty());
    // The fault names no method, so the stop is answered with an error as well as the delete.
    // Without a confirmed stop the engine must not order the layers here.
    QVERIFY(_fixture.service().setFault(
        QStringLiteral("/api/v1/real/users/{userId}/grid-orders/{gridId}"),
        QStringLiteral("status"),
        {{"status", 500}, {"body", R"({"success":false,"error":"busy"})"}}));
    QVERIFY(!waited(_engine->unhostFromCloud(_id)));
    const GridSession session = *_engine->byId(_id);
    QVERIFY(session.hosted);
    QCOMPARE(session.pendingOrderCount(), 0);
    QCOMPARE(_cloudErrors.size(), 1);
    // The count covers both engines. Hosting left four service orders pending, so 0 shows that the
    // stop took effect there in spite of its answer, and that the terminal placed nothing.
    int pending = 0;
    for (const Json &order : serviceOrders("real"))
        pending += order.at("status") == "pending";
    QCOMPARE(pending, 0);
}

void TestGridHostedOnDouble::takeBackAfterASyncOrdersTheLayersHere_data()
{
    QTest::addColumn<bool>("filled"); // the service's order of the top layer filled while hosted
    QTest::newRow("all pending") << false;
    QTest::newRow("the top layer filled") << true;
}

void TestGridHostedOnDouble::takeBackAfterASyncOrdersTheLayersHere()
{
    QFETCH(bool, filled);
    QVERIFY(!hostedId().isEmpty());
    if (filled)
        QVERIFY(_fixture.setPrice(QStringLiteral("EURUSD"), 1.0978, 1.0980));
    // The sync brings the service's layer states into the session, so the take-back has to tell
    // the service's pending orders from orders of its own.
    finish(_engine->syncFromCloud());
    // The price of 1.0980 fills only the layer at 1.098, which leaves 3 of the 4 waiting.
    const qint64 waiting = filled ? 3 : 4;
    QCOMPARE(_engine->byId(_id)->pendingOrderCount(), waiting); // as the service shows them
    QCOMPARE(creates(), 4); // the terminal's own; the service orders inside itself

    QVERIFY(waited(_engine->unhostFromCloud(_id)));
    const GridSession session = *_engine->byId(_id);
    QVERIFY(!session.hosted);
    QCOMPARE(session.pendingOrderCount(), waiting);
    QCOMPARE(session.openCount(), filled ? 1 : 0);
    // After the take-back an order id goes with a pending layer and with no other. The filled
    // layer is open but has no order id here.
    for (const GridLayer &layer : session.gridLayers)
        QCOMPARE(layer.orderId.has_value(), layer.status == GridLayerStatus::pending);
    // The terminal orders just the waiting layers: 4 + 4 = 8 with none filled, 4 + 3 = 7 with the
    // top one filled.
    QCOMPARE(creates(), 4 + waiting);
    for (const double price : {1.095, 1.096, 1.097})
        QCOMPARE(pendingAt(price), 1);
    QCOMPARE(pendingAt(1.098), filled ? 0 : 1);

    // Neither a second take-back nor a restart orders them again.
    QVERIFY(!waited(_engine->unhostFromCloud(_id)));
    // This stands for a restart: the new engine knows only what the store holds. The steps that
    // could order a layer twice, the placement look-up and a poll, are then run once each.
    _engine = std::make_unique<GridEngine>(GridStore());
    // The hook reads _login at each call, so a test that changes the login later changes what the
    // engine signs in with.
    grid_wiring::installHooks(
        *_engine, [this] { return _login; }, _fixture.prefixed());
    _engine->setAccountNumber(_login.accountNumber);
    _engine->load();
    finish(_engine->lookUpPlacements());
    finish(_engine->_pollOnce());
    QCOMPARE(_engine->byId(_id)->pendingOrderCount(), waiting);
    QCOMPARE(creates(), 4 + waiting);
    QCOMPARE(pendingAt(1.095), 1);
}

void TestGridHostedOnDouble::statusPushesReachTheService()
{
    QVERIFY(!hostedId().isEmpty());
    // Each call asks the service again, which is what lets QTRY_COMPARE repeat it until the status
    // arrives.
    const auto serviceStatus = [this] {
        const Json grids =
            waited(_fixture.prefixed().listGridOrders(userId, QStringLiteral("real"), _token));
        return grids.at("data").empty() ? std::string("gone")
                                        : grids.at("data").at(0).at("status").get<std::string>();
    };
    // setStatus gives nothing to wait for and its push arrives later, so the check retries. The
    // calls passed to finish have ended and can be compared at once.
    _engine->setStatus(_id, GridSessionStatus::paused);
    QTRY_COMPARE(serviceStatus(), std::string("paused"));
    // Pushing a status the service already has is accepted: the error list at the end holds only
    // the push after the stop.
    finish(_engine->pushCloudStatus(_id));
    _engine->setStatus(_id, GridSessionStatus::running);
    // The service's word for a running grid is active, so the two sides' names are not compared
    // directly.
    QTRY_COMPARE(serviceStatus(), std::string("active"));
    // Cancelling all orders leaves the grid paused rather than stopped, and the service has the
    // new status by the time the call ends.
    finish(_engine->cancelAll(_id));
    QCOMPARE(_engine->byId(_id)->status, GridSessionStatus::paused);
    QCOMPARE(serviceStatus(), std::string("paused"));
    finish(_engine->stopAndCloseAll(_id));
    QCOMPARE(serviceStatus(), std::string("gone")); // stopped grids leave the active list
    QCOMPARE(_engine->byId(_id)->stopReason, QStringLiteral("manual"));
    finish(_engine->pushCloudStatus(_id)); // refused: the grid has stopped
    QCOMPARE(_cloudErrors, QStringList({"the grid has stopped"}));
}

void TestGridHostedOnDouble::eventPollingAppliesTheServiceLog()
{
    QVERIFY(!hostedId().isEmpty());
    QSignalSpy events(_engine.get(), &GridEngine::events);
    // The first poll reads the service's log from its beginning, so it meets the start that was
    // written during hosting, before the spy existed.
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
    // The event carries the lower of the two prices set, 1.0895 and not 1.0897, and the session
    // keeps the same number as its stop price.
    QCOMPARE(fired.data, (QMap<QString, QString>{{"price", "1.0895"}}));
    const GridSession session = *_engine->byId(_id);
    QCOMPARE(session.status, GridSessionStatus::stopped);
    QCOMPARE(session.stopReason, QStringLiteral("circuit"));
    QCOMPARE(session.stopPrice, 1.0895);
}

void TestGridHostedOnDouble::stopFoundBySyncIsStillTold()
{
    QVERIFY(!hostedId().isEmpty());
    _engine->ensureEventWatching();
    // The start event is read before the spy is attached, so it does not count.
    finish(_engine->pollEventsOnce()); // the service's start
    QSignalSpy events(_engine.get(), &GridEngine::events);
    // Only stop events are counted, as the log may hold others that are told too.
    const auto stopsTold = [&events] {
        int told = 0;
        for (const QList<QVariant> &event : std::as_const(events))
            told += event.first().value<GridEvent>().type == QLatin1String("grid_stop_fired");
        return told;
    };

    QVERIFY(_fixture.setPrice(QStringLiteral("EURUSD"), 1.0895, 1.0897)); // the service's stop
    // The sync marks the session stopped before the event has been read. A poll that skipped
    // events for sessions already stopped would never tell the trader.
    finish(_engine->syncFromCloud()); // read before the event is
    QCOMPARE(_engine->byId(_id)->status, GridSessionStatus::stopped);
    finish(_engine->pollEventsOnce());
    QCOMPARE(stopsTold(), 1);
    QCOMPARE(_engine->byId(_id)->stopReason, QStringLiteral("circuit"));
    finish(_engine->syncFromCloud());
    // Ending the watch forgets how far the log was read, so the next poll meets the old stop again
    // and must recognise it as told.
    _engine->stopEventWatching();
    _engine->ensureEventWatching(); // a new sign-in reads the log from its start
    finish(_engine->pollEventsOnce());
    QCOMPARE(stopsTold(), 1); // an old stop is not told again
}

void TestGridHostedOnDouble::fullEventPagesAreReadFiveAtATick()
{
    QVERIFY(!hostedId().isEmpty());
    Json page = Json::array();
    // 500 events make a full page, which tells the engine that more may follow and that it should
    // read on.
    for (int i = 1; i <= 500; ++i)
        page.push_back(Json{{"id", i}, {"event_type", "note"}});
    const Json full{{"success", true}, {"data", page}};
    // The full page is served six times, one more than a tick reads. After that the double answers
    // with its own log.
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
    // 5 reads in the first tick plus 2 in the second make 7. The short page ends the reading
    // before the second tick's limit.
    QCOMPARE(eventReads(), 7); // the sixth page, then the service's own short one
}

void TestGridHostedOnDouble::syncMergesTheServiceSessions()
{
    Json body = GridEngine::toCloudBody(buyBand());
    body["grid_layers"] = Json::array();
    const Json created =
        waited(_fixture.prefixed().createGridOrder(userId, QStringLiteral("real"), body, _token));
    const QString liveId = JsonText::textOf(created.at("data").at("id"));
    // The second grid goes out without a stop line, to check that the merged session has none
    // rather than a zero or the first grid's 1.09.
    body.erase("stop_loss");
    // The three states cover the mapping below: filled and tp_pending both become open, and a
    // state the engine does not know becomes idle.
    body["grid_layers"] =
        Json::array({Json{{"index", 0}, {"price", 1.095}, {"status", "filled"}},
                     Json{{"index", 1}, {"price", 1.096}, {"status", "tp_pending"}},
                     Json{{"index", 2}, {"price", 1.097}, {"status", "odd"}}});
    const Json second =
        waited(_fixture.prefixed().createGridOrder(userId, QStringLiteral("real"), body, _token));
    const QString stoppedId = JsonText::textOf(second.at("data").at("id"));
    // A stopped grid leaves the active list, so the sync has to find this one beyond that list.
    waited(_fixture.prefixed().updateGridOrder(userId, QStringLiteral("real"), stoppedId,
                                               Json{{"action", "stop"}}, _token));

    finish(_engine->syncFromCloud());
    // A session first met through a sync gets a local id made of c and the service's id. That
    // keeps it the same from one sync to the next.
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
    QCOMPARE(states, QStringList({"open", "open", "idle"}));

    // A second sync updates in place; the store holds what was merged.
    finish(_engine->syncFromCloud());
    // Still 2: the second sync found both sessions by their ids instead of adding them again.
    QCOMPARE(_engine->sessions().size(), 2);
    // A separate engine on the same store shows that the merge was written out in full, not just
    // kept in memory.
    GridEngine reread{GridStore()};
    reread.load();
    QCOMPARE(*reread.byId(QStringLiteral("c") + liveId), *live);

    // Another account's sync does not take this account's grids.
    _login = loginOf("D-1001", true);
    // The login and the engine's account number are changed together, since the hooks read the
    // first and the engine uses the second for its sessions.
    _engine->setAccountNumber(_login.accountNumber);
    finish(_engine->syncFromCloud());
    // sessions() lists only the current account's grids, so 0 means that the real account's are
    // hidden and that none were merged under the demo account.
    QCOMPARE(_engine->sessions().size(), 0);
}

void TestGridHostedOnDouble::syncAnsweredAfterALoginChangeMergesNothing()
{
    const Json created = waited(_fixture.prefixed().createGridOrder(
        userId, QStringLiteral("real"), GridEngine::toCloudBody(buyBand()), _token));
    const QString serviceId = textAt(created.at("data"), "id");
    // Only the first GET is held back, for 4 seconds, which leaves time to change the login while
    // the answer is still on its way.
    QVERIFY(_fixture.service().setFault(QStringLiteral("/api/v1/real/users/{userId}/grid-orders"),
                                        QStringLiteral("stall"),
                                        {{"delay_ms", 4000}, {"count", 1}, {"method", "GET"}}));
    // The count below must start from zero, or an earlier read of the list could pass for the
    // sync's own.
    QVERIFY(_fixture.service().clearRequests());
    auto sync = _engine->syncFromCloud();
    // The login may change only once the request has reached the service. Changed earlier, the
    // sync could go out as the new account and the test would prove nothing.
    QTRY_COMPARE(_fixture.service().requestCount("GET", "/api/v1/real/users/1001/grid-orders"), 1);
    _login = loginOf("D-1001", true);
    _engine->setAccountNumber(_login.accountNumber);
    finish(std::move(sync));
    QVERIFY(!_engine->byId(QStringLiteral("c") + serviceId));
    QVERIFY(_engine->sessions().isEmpty());
    // No session was started in this test, so a store file could only have come from the late
    // answer.
    QVERIFY(!QFile::exists(_engine->storePath())); // nothing was stored for either account
}

void TestGridHostedOnDouble::serviceRecordOfAnotherAccountLeavesThisAccountsSession()
{
    const QString cloudId = hostedId();
    QVERIFY(!cloudId.isEmpty());
    // This copy, taken before the switch, is what the session must still equal after the demo
    // account's sync.
    const GridSession real = *_engine->byId(_id);
    // The demo account's list names the same service id, for a grid of its own.
    Json record = GridEngine::toCloudBody(buyBand());
    // The two accounts now share a service id but differ in symbol and status, so a merge that
    // matched on the service id alone would show in the real session.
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

    // byId still finds a session of the account that is not current, while sessions() below leaves
    // it out.
    QCOMPARE(*_engine->byId(_id), real);
    const QList<GridSession> demo = _engine->sessions();
    QCOMPARE(demo.size(), 1);
    // The demo grid becomes a session of its own with an id built from the shared service id. The
    // real one keeps the local id it was started with.
    QCOMPARE(demo.first().id, QStringLiteral("c") + cloudId);
    QCOMPARE(demo.first().symbol, QStringLiteral("GBPUSD"));
    QCOMPARE(demo.first().status, GridSessionStatus::paused);
}

// The tests run under a QCoreApplication, without a display. The moc include that follows is
// needed because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestGridHostedOnDouble)
#include "tst_grid_hosted_on_double.moc"
