/*
 * Checks the life of a WsService stream against a ServiceDouble: handshake, pings, events passed
 * to handlers, reconnects and the final stop. Each test makes its own service through
 * makeService(), while the double and the token are shared. Control routes make the double push
 * events, drop clients or refuse connections, and hubState() tells what it saw. The tests do not
 * reset the double's totals, so they measure growth from an earlier reading or look at the newest
 * handshake or a user id of their own. init() and cleanup() both lift any refusal, so a test that
 * fails halfway does not block the next.
 */
#include "debug_lines.h"
#include "double_session.h"
#include "services/account/ws_service.h"
#include "test_env.h"

#include <QFloat16> // QCOMPARE of a Json weighs qfloat16 overloads
#include <QSignalSpy>
#include <QTest>

#include <stdexcept>

using namespace std::chrono_literals;

class TestWsService : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void connectedOnlyOnceTheServerAccepts();
    void connectWithoutUserHasNoQuery();
    void pingsEveryInterval();
    void typedEventsReachTheirHandlers();
    void badMessagesKeepTheStream();
    void reconnectsAfterADrop();
    void refusedConnectionIsNeverConnected();
    void refusedLoginBacksOffAndLogsOnce();
    void disconnectCancelsTheReconnect();
    void uncreatableChannelStopsAfterFiveReconnects();

private:
    // Each call asks the double again, so it can be polled inside QTRY checks, and two calls in a
    // row may give different answers.
    Json hubState() { return _double.control("GET", "/_double/stream/state")["data"]; }
    bool push(const Json &event)
    {
        return _double.control("POST", "/_double/stream/push", event).value("success", false);
    }
    bool refuse(int count)
    {
        return _double.control("POST", "/_double/stream/refuse", {{"count", count}})
            .value("success", false);
    }
    std::unique_ptr<WsService> makeService()
    {
        // The short reconnect step keeps the waits small. Tests that depend on exact pauses set
        // their own step afterwards.
        auto ws = std::make_unique<WsService>();
        ws->setReconnectStepForTests(50ms);
        return ws;
    }
    static bool waitConnected(WsService &ws)
    {
        return QTest::qWaitFor([&ws] { return ws.connected(); }, 10000);
    }
    // Counts handshakes by their exact target. Refused ones count too, which
    // disconnectCancelsTheReconnect() relies on, since nothing is accepted while it counts.
    int handshakesOf(int userId)
    {
        const QString target = QStringLiteral("/ws/signals?user_id=%1").arg(userId);
        const Json handshakes = hubState()["handshakes"];
        int count = 0;
        for (const Json &handshake : handshakes)
            count += handshake["target"] == target.toStdString() ? 1 : 0;
        return count;
    }

    ServiceDouble _double;
    QString _token;
};

void TestWsService::initTestCase()
{
    QVERIFY(_double.start());
    _token = doubleToken(_double);
    QVERIFY(!_token.isEmpty());
}

void TestWsService::init()
{
    QVERIFY(refuse(0));
}

void TestWsService::cleanup()
{
    QVERIFY(refuse(0));
    // Removes a client that is still attached, because connectedOnlyOnceTheServerAccepts() expects
    // exactly one. The answer is not checked, as there may be nobody to drop.
    _double.control("POST", "/_double/stream/drop");
}

void TestWsService::connectedOnlyOnceTheServerAccepts()
{
    auto ws = makeService();
    QSignalSpy changed(ws.get(), &WsService::changed);
    const int handshakesBefore = int(hubState()["handshakes"].size());
    ws->connect(1001, _token);
    ws->connect(1001, _token); // a second quick call opens no second channel
    // The event loop has not run since connect(), so no answer can have come in and the service
    // must not claim to be connected yet.
    QVERIFY(!ws->connected());
    QVERIFY(waitConnected(*ws));
    QVERIFY(changed.size() >= 1);
    const Json handshakes = hubState()["handshakes"];
    QCOMPARE(int(handshakes.size()), handshakesBefore + 1);
    QCOMPARE(handshakes.back()["target"], "/ws/signals?user_id=1001");
    QCOMPARE(handshakes.back()["authorized"], true);
    QCOMPARE(hubState()["clients"], 1);

    ws->disconnect();
    QVERIFY(!ws->connected());
    // connected() turns false at once, but the double learns of the close over the network and has
    // to be polled.
    QTRY_COMPARE_WITH_TIMEOUT(hubState()["clients"], 0, 5000);
}

void TestWsService::connectWithoutUserHasNoQuery()
{
    auto ws = makeService();
    ws->connect(std::nullopt, _token);
    QVERIFY(waitConnected(*ws));
    QCOMPARE(hubState()["handshakes"].back()["target"], "/ws/signals");
}

void TestWsService::pingsEveryInterval()
{
    auto ws = makeService();
    ws->setPingIntervalForTests(50ms);
    const int before = hubState()["pings"].get<int>();
    ws->connect(1001, _token);
    QVERIFY(waitConnected(*ws));
    // Three more pings than before show a repeating timer; a single ping on connecting would not
    // be enough.
    QTRY_VERIFY_WITH_TIMEOUT(hubState()["pings"].get<int>() >= before + 3, 10000);
}

void TestWsService::typedEventsReachTheirHandlers()
{
    auto ws = makeService();
    std::vector<std::pair<QString, Json>> seen;
    const auto record = [&seen](const QString &name) {
        return [&seen, name](const Json &data) { seen.emplace_back(name, data); };
    };
    // Registered ahead of the recording handler for the same type, so its exception would keep
    // "fired" out of seen if it stopped the delivery.
    ws->on("signal_fired", [](const Json &) { throw std::runtime_error("view gone"); });
    const auto removeFired = ws->on("signal_fired", record("fired"));
    ws->on("auto_follow_open", record("open"));
    ws->connect(1001, _token);
    QVERIFY(waitConnected(*ws));
    // Created only after the connection is up, so the count starts at zero and each pushed event
    // adds one.
    QSignalSpy changed(ws.get(), &WsService::changed);

    QVERIFY(push({{"type", "signal_fired"}, {"data", {{"symbol", "EURUSD"}}}}));
    QVERIFY(push({{"type", "auto_follow_open"}}));
    QVERIFY(push(
        {{"type", "signal_blocked"}, {"data", {{"reason", "blocked_max_lot"}}}})); // no handler
    QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 3, 5000); // every event notifies
    QCOMPARE(seen.size(), 2u); // the throwing handler did not stop the next one
    QCOMPARE(seen[0].first, "fired");
    QCOMPARE(seen[0].second, (Json{{"symbol", "EURUSD"}}));
    QCOMPARE(seen[1].first, "open");
    QCOMPARE(seen[1].second, Json::object()); // no data: an empty map

    removeFired();
    removeFired(); // a second call does nothing
    QVERIFY(push({{"type", "signal_fired"}, {"data", {{"symbol", "XAUUSD"}}}}));
    // Waiting for the fourth notification proves that the event arrived. Without it the next check
    // could pass simply because the event was still on its way.
    QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 4, 5000);
    QCOMPARE(seen.size(), 2u);
}

void TestWsService::badMessagesKeepTheStream()
{
    auto ws = makeService();
    std::vector<Json> seen;
    ws->on("signal_fired", [&seen](const Json &data) { seen.push_back(data); });
    ws->connect(1001, _token);
    QVERIFY(waitConnected(*ws));
    QVERIFY(push({{"text", "not json at all"}}));
    QVERIFY(push({{"type", 5}}));
    QVERIFY(push({{"text", "[1,2]"}}));
    // Pushed last on purpose: messages arrive in order, so once this one is seen the three bad
    // ones have been dealt with. Its data is not a map, so the handler still runs but gets an
    // empty one.
    QVERIFY(push({{"type", "signal_fired"}, {"data", "text, not a map"}}));
    QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 1u, 5000);
    QCOMPARE(seen[0], Json::object());
    QVERIFY(ws->connected());
}

void TestWsService::reconnectsAfterADrop()
{
    auto ws = makeService();
    ws->connect(1001, _token);
    QVERIFY(waitConnected(*ws));
    const int handshakes = int(hubState()["handshakes"].size());
    QVERIFY(_double.control("POST", "/_double/stream/drop")["data"]["dropped"].get<int>() == 1);
    // The loss has to be seen first; otherwise waitConnected() could return at once on the old
    // connection.
    QTRY_VERIFY_WITH_TIMEOUT(!ws->connected(), 5000);
    QVERIFY(waitConnected(*ws));
    QCOMPARE(int(hubState()["handshakes"].size()), handshakes + 1);
    QCOMPARE(hubState()["handshakes"].back()["target"], "/ws/signals?user_id=1001");
}

void TestWsService::refusedConnectionIsNeverConnected()
{
    QVERIFY(refuse(-1));
    auto ws = makeService();
    bool everConnected = false;
    // Looks at the state on every change, since a short false "connected" could slip through
    // between two polls.
    QObject::connect(ws.get(), &WsService::changed, this,
                     [&] { everConnected = everConnected || ws->connected(); });
    const int before = hubState()["refused"].get<int>();
    ws->connect(1001, _token);
    // Refused after the channel exists: retried without end, never reported as connected.
    QTRY_VERIFY_WITH_TIMEOUT(hubState()["refused"].get<int>() >= before + 3, 10000);
    QVERIFY(!everConnected);
    QVERIFY(!ws->connected());

    QVERIFY(refuse(0)); // once the service accepts again, the stream comes up by itself
    QVERIFY(waitConnected(*ws));
}

void TestWsService::refusedLoginBacksOffAndLogsOnce()
{
    DebugLines log(QStringLiteral("WsService"));
    auto ws = makeService();
    ws->setReconnectStepForTests(20ms);
    const int before = hubState()["refused"].get<int>();
    QElapsedTimer clock;
    clock.start();
    ws->connect(1001, QStringLiteral("tk-never-issued"));
    // The pause doubles from one step (20, 40, 80, 160, 320 ms) and then stays at twenty steps.
    QTRY_VERIFY_WITH_TIMEOUT(hubState()["refused"].get<int>() >= before + 7, 15000);
    // Seven refusals have six pauses between them: 620 ms of doubling, then one at the limit of 20
    // x 20 = 400 ms, 1020 ms in all. Less would mean that a pause was cut short.
    QVERIFY(clock.elapsed() >= 20 + 40 + 80 + 160 + 320 + 400);
    QTRY_COMPARE_WITH_TIMEOUT(ws->pendingReconnect(), std::optional(400ms), 5000);
    // At least seven refusals but a single line with 401: repeats for the same login stay silent.
    QCOMPARE(log.count(QStringLiteral("401")), 1);
    QCOMPARE(log.lines.size(), 2);
    QVERIFY(!ws->connected());
    ws->connect(1001, QStringLiteral("tk-never-issued")); // the same login waits for its pause
    QVERIFY(ws->pendingReconnect());

    // Another login starts afresh: it is tried at once, and its refusal is logged again.
    ws->connect(1001, QStringLiteral("tk-also-unknown"));
    // An empty pendingReconnect() straight after the call shows that the old login's 400 ms pause
    // was dropped and not waited out.
    QVERIFY(!ws->pendingReconnect());
    QTRY_COMPARE_WITH_TIMEOUT(log.count(QStringLiteral("401")), 2, 5000);
    ws->connect(1001, _token);
    QVERIFY(waitConnected(*ws));
}

void TestWsService::disconnectCancelsTheReconnect()
{
    QVERIFY(refuse(-1));
    auto ws = makeService();
    ws->connect(1001, _token);
    QTRY_VERIFY(ws->pendingReconnect()); // refused, the retry is due
    // Read before disconnect(), which clears it.
    const auto pause = *ws->pendingReconnect();
    ws->disconnect();
    QVERIFY(!ws->pendingReconnect());
    const int after = handshakesOf(1001);

    // Another service retrying after the same pause, started later, proves that pause is over.
    auto later = makeService();
    // Using the captured pause as the step makes the other service wait as long before its first
    // retry as ws would have waited.
    later->setReconnectStepForTests(pause);
    later->connect(1002, _token);
    // User 1002 appears in no other test, so the total can be used directly. Its second handshake
    // means that one full pause, begun after the disconnect, has passed, so a surviving retry for
    // 1001 would have shown by now.
    QTRY_VERIFY(handshakesOf(1002) >= 2);
    QCOMPARE(handshakesOf(1001), after);
    QVERIFY(!ws->connected());
}

void TestWsService::uncreatableChannelStopsAfterFiveReconnects()
{
    // An address with a scheme but no host, so the channel cannot even be created. Unlike a
    // refused connection, which is retried without end, this case gives up.
    ScopedEnv badHost("ZOLN_API_HOST", QStringLiteral("https://"));
    DebugLines log(QStringLiteral("WsService"));
    auto ws = makeService();
    ws->setReconnectStepForTests(10ms);
    QSignalSpy changed(ws.get(), &WsService::changed);
    ws->connect(1001, _token);
    // Only reconnects are counted, not the first try, hence 5 here against 6 notifications below.
    QTRY_COMPARE_WITH_TIMEOUT(ws->reconnectAttempts(), 5, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 6, 5000); // the first try and five reconnects
    QTRY_COMPARE(log.count(QStringLiteral("Max reconnect attempts reached")), 1);
    QVERIFY(!ws->pendingReconnect()); // nothing more is scheduled
    // Checked again after the final log line, to show that giving up sends no further
    // notification.
    QCOMPARE(changed.size(), 6);
    QVERIFY(!ws->connected());
}

QTEST_GUILESS_MAIN(TestWsService)
#include "tst_ws_service.moc"
