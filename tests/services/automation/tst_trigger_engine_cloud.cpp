// The trigger engine and the service's conditional-order engine: the body an order is handed over
// with, the records read back, the sync of active and finished orders, refused changes, and the
// whole road on the service double, where an order the service holds is placed exactly once.
#include "services/automation/trigger_engine.h"

#include "double_session.h"
#include "trade_api_fixture.h"

#include <QFloat16> // QCOMPARE of a Json weighs qfloat16 overloads
#include <QTest>

// Drives one TriggerEngine through two kinds of counterpart: lambdas that return ready-made
// answers in the first half, and the service double reached over TradeApiService in the second. A
// fresh engine with an empty store and a fixed clock is built before each test function and each
// data row, so no order or hook carries over. The usual path is to upsert an order, hand it over
// with syncToCloud, feed prices through onQuotes, pull the service's lists with syncFromCloud, and
// then look at the stored order and count who placed it. Hooks belong to the engine object, so
// they are set before the call under test and set again when a test replaces the engine.
Q_DECLARE_METATYPE(ConditionalOrder)
Q_DECLARE_METATYPE(std::optional<QString>)

class TestTriggerEngineCloud : public QObject {
    Q_OBJECT
private slots:
    // The service is started once for the whole class; init() only resets it, which keeps the many
    // data rows cheap.
    void initTestCase() { QVERIFY(_bench.start()); }
    void init();
    void cleanup();

    void toCloudBody_data();
    void toCloudBody();
    void fromCloudMap_data();
    void fromCloudMap();
    void fromCloudMapRefusesBadNumbers();
    void updateFromCloud_data();
    void updateFromCloud();
    void syncMergesActiveAndFinishedOrdersOnce();
    void syncWithoutListChangesNothingButSaves();
    void syncMergesOnlyItsAccountsOrders();
    void unansweredHandOverIsLookedUp_data();
    void unansweredHandOverIsLookedUp();
    void refusedChangesAreShownAndMarked_data();
    void refusedChangesAreShownAndMarked();

    void serviceHeldOrderIsPlacedOnceOnTheDouble_data();
    void serviceHeldOrderIsPlacedOnceOnTheDouble();
    void doubleRefusesPausingAFiredOrder();
    void lostHandOverIsPlacedOnceOnTheDouble();
    void restartWhileHandOverAnswerIsHeld();
    void syncStaysWithItsAccountOnTheDouble();

private:
    // Works on the engine that _engine holds at that moment, so a test that builds a new engine
    // has to call it again.
    void _hookToDouble();
    static Json _answer(const char *json) { return JsonText::parse(QByteArray(json)); }

    // Declared before the engine, so it is destroyed after it: the hooks to the double keep a bare
    // pointer into this fixture.
    TradeApiFixture _bench;
    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<TriggerEngine> _engine;
    // The engine's clock reads this member through a lambda on each call, so a test that assigns
    // to it would move the engine's time too.
    QDateTime _now;
    QString _token;
    // Messages given to onCloudRefused, in the order they came.
    QStringList _refusals;
    // Number of onChanged calls; it shows whether a sync reports once as a whole or once per
    // order.
    int _changes = 0;
};

namespace {

// Turns a finished value into the task type the hooks must return. The answer is taken by value,
// so the coroutine frame owns it and a caller may pass a temporary.
QCoro::Task<Json> ready(Json answer)
{
    co_return answer;
}

// The owner is the account number init() gives the engine, which makes the order one of its own. A
// test that signs in another account must change ownerAccount as well. Side, lots, order type and
// average periods stay at the order's defaults, and several expected bodies below rely on them.
ConditionalOrder withKind(TriggerKind kind)
{
    ConditionalOrder order;
    order.id = QStringLiteral("o1");
    order.kind = kind;
    order.symbol = QStringLiteral("XAUUSD");
    order.ownerAccount = QStringLiteral("A");
    return order;
}

// Tests that spell out a route or a recorded call write this number as text, for example "list
// 1001 demo", so both have to change together.
constexpr qint64 user = 1001;

} // namespace

// Qt Test calls this before each data row too, not just before each test function.
void TestTriggerEngineCloud::init()
{
    QVERIFY(_bench.reset());
    _dir = std::make_unique<QTemporaryDir>();
    _engine = std::make_unique<TriggerEngine>(_dir->filePath("conditional_orders.json"));
    // A local time without a zone. The expected bodies and epochs are derived from the same local
    // date and time, so the rows hold in whatever time zone the tests run.
    _now = QDateTime(QDate(2026, 3, 7), QTime(14, 30));
    _engine->setClock([this] { return _now; });
    _engine->accountNumber = QStringLiteral("A");
    // Shows up as "daily_limit":3 in each body that toCloudBody builds here.
    _engine->dailyLimit = 3;
    _refusals.clear();
    _changes = 0;
    _engine->onCloudRefused = [this](const QString &message) { _refusals << message; };
    _engine->onChanged = [this] { ++_changes; };
}

// The engine goes first because its store file lies in the directory that _dir deletes on
// destruction.
void TestTriggerEngineCloud::cleanup()
{
    _engine.reset();
    _dir.reset();
}

void TestTriggerEngineCloud::toCloudBody_data()
{
    QTest::addColumn<ConditionalOrder>("order");
    QTest::addColumn<QByteArray>("body");
    // The limit comes from the engine and not from the order, which is why one tail fits all rows.
    const QByteArray tail = R"("daily_limit":3,"max_fires":1,"expires_at":null,)";

    // A daily order knows only a clock time, so the day is taken from the engine's clock: "09:00"
    // becomes T09:00:00 of the current day, although at 14:30 that moment has already passed.
    // Without a note, the label is made up from the time, the side and the symbol.
    ConditionalOrder daily = withKind(TriggerKind::timeAt);
    daily.dailyHHmm = QStringLiteral("09:00");
    QTest::newRow("daily at 09:00")
        << daily
        << R"({"symbol":"XAUUSD","side":"buy","order_type":"market","lots":0.01,"price":null,)"
           R"("stop_price":null,"limit_price":null,"sl":null,"tp":null,)"
           R"("condition_type":"time_daily","trigger_value":null,"ma_fast":null,"ma_slow":null,)"
           R"("ma_interval":null,"trigger_time":"2026-03-07T09:00:00",)" +
               tail + R"("label":"daily 09:00 → buy XAUUSD"})";

    // The epoch is built from local time and written back as local time with milliseconds and no
    // zone, unlike the daily form, which stops at the seconds.
    ConditionalOrder once = withKind(TriggerKind::timeAt);
    once.onceAtEpoch = QDateTime(QDate(2026, 3, 7), QTime(14, 30)).toSecsSinceEpoch();
    once.side = QStringLiteral("sell");
    QTest::newRow("one-time, local time with milliseconds")
        << once
        << R"({"symbol":"XAUUSD","side":"sell","order_type":"market","lots":0.01,"price":null,)"
           R"("stop_price":null,"limit_price":null,"sl":null,"tp":null,)"
           R"("condition_type":"time_once","trigger_value":null,"ma_fast":null,"ma_slow":null,)"
           R"("ma_interval":null,"trigger_time":"2026-03-07T14:30:00.000",)" +
               tail + R"("label":"once → sell XAUUSD"})";

    // For a limit order the limit price 1999.5 travels in "price", while "limit_price" stays null.
    // The direction picks the condition, so "below" gives price_below, and the note "dip" takes
    // the place of the generated label.
    ConditionalOrder limit = withKind(TriggerKind::priceCross);
    limit.target = 2000;
    limit.direction = QStringLiteral("below");
    limit.orderType = QStringLiteral("limit");
    limit.limitPrice = 1999.5;
    limit.sl = 1990;
    limit.tp = 2010;
    limit.lots = 1;
    limit.note = QStringLiteral("dip");
    QTest::newRow("limit order under a price trigger, with its note")
        << limit
        << R"({"symbol":"XAUUSD","side":"buy","order_type":"limit","lots":1.0,"price":1999.5,)"
           R"("stop_price":null,"limit_price":null,"sl":1990.0,"tp":2010.0,)"
           R"("condition_type":"price_below","trigger_value":2000.0,"ma_fast":null,)"
           R"("ma_slow":null,"ma_interval":null,"trigger_time":null,)" +
               tail + R"("label":"dip"})";

    // Just the crossing direction is set here: the periods 5 and 20 and the interval "1h" in the
    // body are the order's own defaults, so changing those defaults breaks this row.
    ConditionalOrder average = withKind(TriggerKind::indicatorCross);
    average.crossDirection = QStringLiteral("down");
    QTest::newRow("moving averages crossing down")
        << average
        << R"({"symbol":"XAUUSD","side":"buy","order_type":"market","lots":0.01,"price":null,)"
           R"("stop_price":null,"limit_price":null,"sl":null,"tp":null,)"
           R"("condition_type":"ma_cross_down","trigger_value":null,"ma_fast":5,"ma_slow":20,)"
           R"("ma_interval":"1h","trigger_time":null,)" +
               tail + R"("label":"XAUUSD MA5↓ MA20 → buy"})";
}

// The expected text is parsed and dumped again, so spacing in the rows does not matter. What is
// compared is the dumped text and not the values, hence the care in the rows to write doubles as
// 1.0 or 1990.0 and the periods as 5 and 20.
void TestTriggerEngineCloud::toCloudBody()
{
    QFETCH(ConditionalOrder, order);
    QFETCH(QByteArray, body);
    QCOMPARE(JsonText::dump(_engine->toCloudBody(order)), JsonText::dump(JsonText::parse(body)));
}

void TestTriggerEngineCloud::fromCloudMap_data()
{
    QTest::addColumn<QByteArray>("record");
    // Members that a row does not list are not checked, so a row names what its case is about and
    // nothing more.
    QTest::addColumn<QByteArray>("expected"); // members of the order's stored form
    // The numeric id 7 becomes the text "7" as cloudId and "cloud_7" as the local id. The absent
    // ma_fast falls back to 5, "active" is stored as armed, and the owner is the account signed in
    // on the engine.
    QTest::newRow("ma_cross_down without ma_fast")
        << QByteArray(R"({"id":7,"condition_type":"ma_cross_down","ma_slow":30.0,)"
                      R"("symbol":"EURUSD","lots":0.2,"status":"active"})")
        << QByteArray(R"({"id":"cloud_7","kind":"indicatorCross","status":"armed","fast":5,)"
                      R"("slow":30,"cross":"down","lots":0.2,"cloudId":"7","cloudSynced":true,)"
                      R"("ownerAccount":"A"})");
    // The reverse of the body's mapping: "label" comes back as the note, and a null "price" leaves
    // the limit price null even though the order type is limit.
    QTest::newRow("price above with its order")
        << QByteArray(R"({"id":"x1","condition_type":"price_above","trigger_value":2000,)"
                      R"("price":null,"sl":1990,"tp":2010,"label":"gold","side":"sell",)"
                      R"("order_type":"limit","status":"paused"})")
        << QByteArray(R"({"kind":"priceCross","direction":"above","target":2000.0,)"
                      R"("limit_price":null,"sl":1990.0,"tp":2010.0,"note":"gold",)"
                      R"("side":"sell","order_type":"limit","status":"paused"})");
    // With the price_ prefix, an ending other than "above" is read as below, and a missing
    // trigger_value gives a target of 0.0 instead of a refusal.
    QTest::newRow("price_other is below")
        << QByteArray(R"({"id":1,"condition_type":"price_x"})")
        << QByteArray(R"({"kind":"priceCross","direction":"below","target":0.0})");
    // The least a record can hold. It is still accepted, and the members it lacks take their
    // defaults.
    QTest::newRow("no condition_type is a time order")
        << QByteArray(R"({"id":1})")
        << QByteArray(R"({"kind":"timeAt","once":null,"daily":null,"side":"buy","lots":0.01,)"
                      R"("order_type":"market","symbol":"","note":"","fired":null})");
    // The hour is copied as written, so 01:30Z stays "01:30" and is not shifted to local time.
    QTest::newRow("daily in UTC takes the UTC clock")
        << QByteArray(
               R"({"id":1,"condition_type":"time_daily","trigger_time":"2026-03-07T01:30:00Z"})")
        << QByteArray(R"({"daily":"01:30","once":null})");
    QTest::newRow("daily without a zone")
        << QByteArray(
               R"({"id":1,"condition_type":"time_daily","trigger_time":"2026-03-07T09:05:00"})")
        << QByteArray(R"({"daily":"09:05"})");
    // The expected epoch is computed and not written out, because a time without a zone stands for
    // a different instant in each time zone.
    QTest::newRow("one-time in local time")
        << QByteArray(R"({"id":1,"condition_type":"time_once",)"
                      R"("trigger_time":"2026-03-07T14:30:00.000"})")
        << QByteArray(
               R"({"once":)" +
               QByteArray::number(QDateTime(QDate(2026, 3, 7), QTime(14, 30)).toSecsSinceEpoch()) +
               "}");
    QTest::newRow("unreadable time leaves both none")
        << QByteArray(R"({"id":1,"condition_type":"time_once","trigger_time":"soon"})")
        << QByteArray(R"({"once":null,"daily":null})");
    // The epochs are 06:00 and 06:30 UTC, 1800 seconds apart. "triggered" is the service's word
    // for what the engine stores as done.
    QTest::newRow("triggered with times")
        << QByteArray(R"({"id":1,"status":"triggered","created_at":"2026-03-07T06:00:00Z",)"
                      R"("fired_at":"2026-03-07T06:30:00Z"})")
        << QByteArray(R"({"status":"done","created":1772863200,"fired":1772865000})");
    // A fired_at that is present but unreadable gives 0, not null, so the order still counts as
    // having a firing time. The next row shows the other case, where a null fired_at stays null.
    QTest::newRow("done with an unreadable fired_at")
        << QByteArray(R"({"id":1,"status":"done","fired_at":"yesterday"})")
        << QByteArray(R"({"status":"done","fired":0})");
    // The creation time falls back to the engine's clock, so this row depends on the fixed 14:30
    // from init().
    QTest::newRow("created_at missing is now")
        << QByteArray(R"({"id":1,"fired_at":null})")
        << QByteArray(
               R"({"created":)" +
               QByteArray::number(QDateTime(QDate(2026, 3, 7), QTime(14, 30)).toSecsSinceEpoch()) +
               R"(,"fired":null})");
}

// The record is converted and then looked at in its stored form, so one loop can check any member
// by its key. The wanted object has to be a named variable, since items() merely refers to it
// while the loop runs.
void TestTriggerEngineCloud::fromCloudMap()
{
    QFETCH(QByteArray, record);
    QFETCH(QByteArray, expected);
    const Json parsed = JsonText::parse(record);
    // The id is passed apart from the record and as text, which is why a numeric id goes through
    // textOf first.
    const auto order = _engine->_fromCloudMap(JsonText::textOf(parsed.at("id")), parsed);
    QVERIFY(order);
    const Json stored = order->toJson();
    const Json wanted = JsonText::parse(expected);
    for (const auto &[key, value] : wanted.items())
        QVERIFY2(stored.at(key) == value,
                 qPrintable(QString::fromStdString(key + ": " + stored.at(key).dump())));
}

void TestTriggerEngineCloud::fromCloudMapRefusesBadNumbers()
{
    // Has to be registered before the call that logs. Qt Test also fails the test when the
    // announced message never comes, so this checks that the refusal is logged.
    QTest::ignoreMessage(QtDebugMsg,
                         "[TriggerEngine] from cloud map failed: unexpected type of lots");
    // Lots given as text are refused and not converted: "0.1" is no number here, and the result is
    // an empty optional.
    QVERIFY(!_engine->_fromCloudMap("5", _answer(R"({"id":5,"lots":"0.1"})")));

    // A sync meets the same record: it is left out, the others come in.
    _engine->cloudList = [](qint64, QString) {
        return ready(_answer(R"({"success":true,"data":[{"id":5,"lots":"0.1"},{"id":6},)"
                             R"({"id":null},{"id":""},7]})"));
    };
    // One registration covers one message, so the sync needs its own.
    QTest::ignoreMessage(QtDebugMsg,
                         "[TriggerEngine] from cloud map failed: unexpected type of lots");
    QVERIFY(finishes(_engine->syncFromCloud(user, "demo")));
    QCOMPARE(_engine->allOrders().size(), 1);
    QCOMPARE(_engine->allOrders().at(0).id, QStringLiteral("cloud_6"));
}

// Each row gives the local status, the service's record and the status expected after the update;
// firedSet tells whether a firing time must have been taken over.
void TestTriggerEngineCloud::updateFromCloud_data()
{
    QTest::addColumn<QString>("local");
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("firedSet");
    QTest::newRow("armed, paused there")
        << "armed" << QByteArray(R"({"status":"paused"})") << "paused" << false;
    // Done is final here: a record that says paused must not bring a finished order back, or it
    // could fire a second time.
    QTest::newRow("done, paused there: only the flag")
        << "done" << QByteArray(R"({"status":"paused"})") << "done" << false;
    QTest::newRow("armed, triggered there with its time")
        << "armed" << QByteArray(R"({"status":"triggered","fired_at":"2026-03-07T06:30:00Z"})")
        << "done" << true;
    // No time is made up when the service gives none: the order is done with firedEpoch left
    // empty.
    QTest::newRow("armed, done there without a time")
        << "armed" << QByteArray(R"({"status":"done","fired_at":null})") << "done" << false;
    QTest::newRow("paused, active there")
        << "paused" << QByteArray(R"({"status":"active"})") << "armed" << false;
    // "active" lifts a pause but not a disabled state, which therefore outlasts a sync.
    QTest::newRow("disabled, active there")
        << "disabled" << QByteArray(R"({"status":"active"})") << "disabled" << false;
    // A record without a status leaves the status as it is, and the differing symbol is there to
    // show that it is not copied.
    QTest::newRow("no status") << "armed" << QByteArray(R"({"symbol":"EURUSD"})") << "armed"
                               << false;
}

void TestTriggerEngineCloud::updateFromCloud()
{
    QFETCH(QString, local);
    QFETCH(QByteArray, record);
    QFETCH(QString, status);
    QFETCH(bool, firedSet);
    ConditionalOrder order = withKind(TriggerKind::priceCross);
    // Dereferenced without a check, so the rows must use status names that triggerStatusFromName
    // knows.
    order.status = *triggerStatusFromName(local);
    _engine->_updateFromCloud(order, JsonText::parse(record));
    QCOMPARE(triggerStatusName(order.status), status);
    QCOMPARE(order.firedEpoch.has_value(), firedSet);
    if (firedSet)
        QCOMPARE(*order.firedEpoch, qint64(1772865000));
    QVERIFY(order.cloudSynced);
    QCOMPARE(order.symbol, QStringLiteral("XAUUSD")); // nothing else is taken
}

void TestTriggerEngineCloud::syncMergesActiveAndFinishedOrdersOnce()
{
    // Not const, and captured by reference in the hook, so that the second sync can be given a
    // changed status without setting the hook again.
    Json active = _answer(R"({"success":true,"data":[)"
                          R"({"id":11,"condition_type":"price_above","trigger_value":2000,)"
                          R"("symbol":"XAUUSD","status":"active"},)"
                          R"({"id":12,"condition_type":"ma_cross_up","status":"paused"}]})");
    const Json finished = _answer(R"({"success":true,"data":[{"id":13,"status":"triggered"}]})");
    QStringList calls;
    _engine->cloudList = [&](qint64 userId, QString type) {
        calls << QStringLiteral("list %1 %2").arg(userId).arg(type);
        return ready(active);
    };
    _engine->cloudHistory = [&](qint64 userId, QString type) {
        calls << QStringLiteral("history %1 %2").arg(userId).arg(type);
        return ready(finished);
    };
    QVERIFY(finishes(_engine->syncFromCloud(user, "demo")));
    // The active list is asked for before the history, each once and with the user and type passed
    // to the sync.
    QCOMPARE(calls, QStringList({"list 1001 demo", "history 1001 demo"}));
    QStringList seen;
    for (const ConditionalOrder &order : _engine->orders())
        seen << order.id + ":" + triggerStatusName(order.status);
    // The merged orders keep the order of the answers, active ones first and finished ones after
    // them.
    QCOMPARE(seen, QStringList({"cloud_11:armed", "cloud_12:paused", "cloud_13:done"}));
    // Three orders came in, yet the change is reported once, after the merge as a whole.
    QCOMPARE(_changes, 1);

    // The same service ids come a second time. They must be matched by cloudId and updated in
    // place: 11 turns from armed to paused and the count stays at 3.
    active["data"][0]["status"] = "paused";
    QVERIFY(finishes(_engine->syncFromCloud(user, "demo")));
    QCOMPARE(_engine->allOrders().size(), 3);
    QCOMPARE(_engine->find("cloud_11")->status, TriggerStatus::paused);
    // Read from the file and not from memory, to show that the sync has saved. The service's
    // number 11 is stored as the text "11".
    const Json stored = JsonText::parse(readFile(_engine->storePath()));
    QCOMPARE(stored.size(), size_t(3));
    QCOMPARE(stored[0]["cloudId"], Json("11"));
}

void TestTriggerEngineCloud::syncWithoutListChangesNothingButSaves()
{
    QVERIFY(finishes(_engine->syncFromCloud(user, "demo"))); // no hook: nothing at all
    QCOMPARE(_changes, 0);
    QVERIFY(!QFile::exists(_engine->storePath()));

    // With a hook set but a failed answer, the sync still runs to its end: no order is added, yet
    // the store is written and one change is reported.
    _engine->cloudList = [](qint64, QString) {
        return ready(_answer(R"({"success":false,"error":"timeout"})"));
    };
    QVERIFY(finishes(_engine->syncFromCloud(user, "demo")));
    QVERIFY(_engine->allOrders().isEmpty());
    QCOMPARE(_changes, 1);
    QVERIFY(QFile::exists(_engine->storePath()));
}

// A service id is matched only within the signed-in account. Matching by id alone would pause
// account B's order here and leave account A without its own.
void TestTriggerEngineCloud::syncMergesOnlyItsAccountsOrders()
{
    // Another account's order that happens to carry the same service id.
    ConditionalOrder theirs = withKind(TriggerKind::priceCross);
    theirs.id = QStringLiteral("b1");
    theirs.ownerAccount = QStringLiteral("B");
    theirs.cloudId = QStringLiteral("9001");
    _engine->upsert(theirs);
    _engine->cloudList = [](qint64, QString) {
        return ready(_answer(R"({"success":true,"data":[{"id":9001,"condition_type":"price_above",)"
                             R"("trigger_value":2000,"symbol":"XAUUSD","status":"paused"}]})"));
    };
    QVERIFY(finishes(_engine->syncFromCloud(user, "demo")));
    QCOMPARE(_engine->find("b1")->status, TriggerStatus::armed);
    // orders() gives the signed-in account's orders and leaves out B's, whereas allOrders() would
    // hold both. The record therefore became a new order, cloud_9001.
    const QList<ConditionalOrder> own = _engine->orders();
    QCOMPARE(own.size(), 1);
    QCOMPARE(own.at(0).id, QStringLiteral("cloud_9001"));
    QCOMPARE(own.at(0).status, TriggerStatus::paused);
}

// "held" is the result of the hand-over, "stored" the number of orders right after it and
// "inDoubt" whether the engine still cannot tell who holds the order. "status" and "placedHere"
// are read after the price has crossed the target.
void TestTriggerEngineCloud::unansweredHandOverIsLookedUp_data()
{
    QTest::addColumn<QByteArray>("created"); // the hand-over's answer
    QTest::addColumn<QByteArray>("active");  // the service's lists afterwards
    QTest::addColumn<QByteArray>("finished");
    QTest::addColumn<bool>("held");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("stored");
    QTest::addColumn<bool>("inDoubt");
    QTest::addColumn<int>("listings"); // of the active list, the one after the crossing included
    QTest::addColumn<int>("placedHere");
    // The _unanswered mark sets this apart from a refusal: the service may have taken the order
    // before the answer was lost, so its lists decide.
    const QByteArray lost = R"({"success":false,"error":"network_error","_unanswered":true})";
    const QByteArray empty = R"({"success":true,"data":[]})";
    // The label's form is the service's business: the trigger is what tells the copy.
    const QByteArray copy = R"({"success":true,"data":[{"id":9001,"symbol":"xauusd",)"
                            R"("condition_type":"price_above","trigger_value":2000.0,)"
                            R"("label":"XAUUSD bid>=2000.00000 → buy","status":"active"}]})";
    // The copy is recognised although its symbol is in lower case and its label differs. The
    // lookup lists once, o1 gets the id 9001, and the crossing places nothing here.
    QTest::newRow("held by the service under another label")
        << lost << copy << empty << true << "armed" << 1 << false << 1 << 0;
    // The active list is empty, so the copy is found only in the finished orders. The order is
    // already done before the prices arrive, and nothing is placed here.
    QTest::newRow("fired there already")
        << lost << empty
        << QByteArray(R"({"success":true,"data":[{"id":9001,"symbol":"XAUUSD",)"
                      R"("condition_type":"price_above","trigger_value":2000,)"
                      R"("status":"triggered","fired_at":"2026-03-07T06:30:00Z"}]})")
        << true << "done" << 1 << false << 1 << 0;
    // A trigger at 2100 is not the one at 2000, so the order is known not to be held and fires
    // locally. The other order is merged as well, which makes two stored.
    QTest::newRow("the service holds another trigger only")
        << lost
        << QByteArray(R"({"success":true,"data":[{"id":9002,"symbol":"XAUUSD",)"
                      R"("condition_type":"price_above","trigger_value":2100,"status":"active"}]})")
        << empty << false << "done" << 2 << false << 1 << 1;
    // The hand-over returns false, but that is not proof that the service lacks the order. The
    // crossing causes a second listing, which fails too, so the order stays armed and in doubt:
    // firing now could place it twice.
    QTest::newRow("the lists out of reach: neither fired nor kept")
        << lost << QByteArray(R"({"success":false,"error":"network_error"})") << empty << false
        << "armed" << 1 << true << 2 << 0;
    // An answer without the _unanswered mark settles the matter. No list is asked for, although
    // the list would contain a matching order, and the crossing places it here.
    QTest::newRow("refused: local at once")
        << QByteArray(R"({"success":false,"error":"bad body","_http_status":400})") << copy << empty
        << false << "done" << 1 << false << 0 << 1;
}

void TestTriggerEngineCloud::unansweredHandOverIsLookedUp()
{
    QFETCH(QByteArray, created);
    QFETCH(QByteArray, active);
    QFETCH(QByteArray, finished);
    QFETCH(bool, held);
    QFETCH(QString, status);
    QFETCH(int, stored);
    QFETCH(bool, inDoubt);
    QFETCH(int, listings);
    QFETCH(int, placedHere);
    int listed = 0;
    _engine->cloudCreate = [created](qint64, QString, Json) {
        return ready(JsonText::parse(created));
    };
    _engine->cloudList = [&listed, active](qint64, QString) {
        ++listed;
        return ready(JsonText::parse(active));
    };
    _engine->cloudHistory = [finished](qint64, QString) {
        return ready(JsonText::parse(finished));
    };
    int placed = 0;
    // This lambda is itself a coroutine, and its capture lives in the closure, not in the
    // coroutine frame, so the hook must not be replaced while a placement is running. An empty
    // result means there is no error, after which the order becomes done.
    _engine->executeOrder = [&placed](ConditionalOrder) -> QCoro::Task<std::optional<QString>> {
        ++placed;
        co_return std::nullopt;
    };
    ConditionalOrder order = withKind(TriggerKind::priceCross);
    order.target = 2000;
    // The hand-over records its outcome on the stored order, so the order has to be in the engine
    // first. The local copy keeps its old state, which is why the checks go through find().
    _engine->upsert(order);
    QCOMPARE(waitWithin(_engine->syncToCloud(order, user, "demo")), std::optional(held));
    QCOMPARE(_engine->find("o1")->cloudSynced, held);
    QCOMPARE(_engine->find("o1")->cloudId, held ? std::optional<QString>("9001") : std::nullopt);
    QCOMPARE(_engine->allOrders().size(), stored);
    QCOMPARE(_engine->inDoubt("o1"), inDoubt);

    // At the crossing it fires here only when the service is known not to hold it.
    _engine->onQuotes({{"XAUUSD", 1999}});
    // The first quote of 1999 puts the price below the target; only this step to 2001 makes a
    // crossing of 2000.
    _engine->onQuotes({{"XAUUSD", 2001}});
    // Quotes are handled in the background, with a listing first for an order in doubt, so the
    // counters are read only once the engine has come to rest.
    QTRY_VERIFY(!_engine->pumping());
    QCOMPARE(listed, listings);
    QCOMPARE(placed, placedHere);
    QCOMPARE(triggerStatusName(_engine->find("o1")->status), status);
}

// An empty refusal stands for an accepted change. The refusal text contains markup to show that
// the message is passed on exactly as received.
void TestTriggerEngineCloud::refusedChangesAreShownAndMarked_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<std::optional<QString>>("refusal");
    const QByteArray refused = R"({"success":false,"error":"<b>already fired</b>"})";
    const QByteArray accepted = R"({"success":true,"data":{"id":9001}})";
    QTest::newRow("pause refused")
        << "pause" << refused << std::optional<QString>("<b>already fired</b>");
    QTest::newRow("reset refused")
        << "reset" << refused << std::optional<QString>("<b>already fired</b>");
    QTest::newRow("delete refused")
        << "delete" << refused << std::optional<QString>("<b>already fired</b>");
    // "error" is missing here, so the text comes from "message".
    QTest::newRow("refused with a message only")
        << "resume" << QByteArray(R"({"success":false,"message":"locked"})")
        << std::optional<QString>("locked");
    QTest::newRow("pause accepted") << "pause" << accepted << std::optional<QString>();
    QTest::newRow("delete accepted") << "delete" << accepted << std::optional<QString>();
}

void TestTriggerEngineCloud::refusedChangesAreShownAndMarked()
{
    QFETCH(QString, action);
    QFETCH(QByteArray, answer);
    QFETCH(std::optional<QString>, refusal);
    QStringList sent;
    // The two hooks write to one list in the same form, "9001 pause" or "9001 delete", so a single
    // comparison later covers each action.
    _engine->cloudUpdate = [&](qint64, QString, QString cloudId, Json body) {
        sent << cloudId + " " + JsonText::textOf(body["action"]);
        return ready(JsonText::parse(answer));
    };
    _engine->cloudDelete = [&](qint64, QString, QString cloudId) {
        sent << cloudId + " delete";
        return ready(JsonText::parse(answer));
    };
    ConditionalOrder order = withKind(TriggerKind::priceCross);
    order.cloudId = QStringLiteral("9001");
    _engine->upsert(order);

    // Two layers: the outer optional comes from the wait, the inner one is the engine's answer,
    // where empty means accepted. Both have to be looked at, or a call that did not finish could
    // pass for an accepted one.
    std::optional<std::optional<QString>> result;
    if (action == "pause" || action == "resume")
        result = waitWithin(_engine->togglePauseOnCloud(order, action == "pause", user, "demo"));
    else if (action == "reset")
        result = waitWithin(_engine->resetOnCloud(order, user, "demo"));
    else
        result = waitWithin(_engine->deleteFromCloud("9001", user, "demo"));
    QVERIFY(result);
    QCOMPARE(*result, refusal);
    QCOMPARE(sent, QStringList{"9001 " + action});
    QCOMPARE(_refusals, refusal ? QStringList{*refusal} : QStringList());
    // A delete is given just the service id and no order, so its refusal is shown through
    // onCloudRefused but leaves no mark on o1.
    const bool marked = refusal && action != "delete";
    QCOMPARE(_engine->cloudRefusal("o1"), marked ? refusal : std::nullopt);
    // A refused change does not mean the service has let go of the order: it stays marked as held
    // there, otherwise the engine could fire it as well.
    if (action != "delete")
        QVERIFY(_engine->find("o1")->cloudSynced);

    // The service's word at the next sync takes the mark away.
    _engine->cloudList = [](qint64, QString) {
        return ready(_answer(R"({"success":true,"data":[]})"));
    };
    QVERIFY(finishes(_engine->syncFromCloud(user, "demo")));
    QVERIFY(!_engine->cloudRefusal("o1"));

    // An order the service never held is not sent.
    sent.clear();
    // It has the same id as the stored order but no cloudId: the order passed in decides whether
    // anything is sent, not the stored one.
    ConditionalOrder local = withKind(TriggerKind::priceCross);
    QVERIFY(waitWithin(_engine->togglePauseOnCloud(local, true, user, "demo")));
    QVERIFY(sent.isEmpty());
}

// ---- On the service double ----

void TestTriggerEngineCloud::_hookToDouble()
{
    _token = doubleToken(_bench.service());
    QVERIFY(!_token.isEmpty());
    const TradeApiService *api = &_bench.prefixed();
    const QString token = _token;
    _engine->cloudCreate = [api, token](qint64 userId, QString type, Json body) {
        return api->createConditionalOrder(userId, type, body, token);
    };
    _engine->cloudList = [api, token](qint64 userId, QString type) {
        return api->listConditionalOrders(userId, type, token);
    };
    _engine->cloudHistory = [api, token](qint64 userId, QString type) {
        return api->listConditionalOrderHistory(userId, type, token);
    };
    _engine->cloudUpdate = [api, token](qint64 userId, QString type, QString id, Json body) {
        return api->updateConditionalOrder(userId, type, id, body, token);
    };
    _engine->cloudDelete = [api, token](qint64 userId, QString type, QString id) {
        return api->deleteConditionalOrder(userId, type, id, token);
    };
}

// In the two spoilt rows the service has already taken the order when its answer goes wrong, and
// "count":1 spoils just the first matching request. The test expects the same outcome from all
// three rows.
void TestTriggerEngineCloud::serviceHeldOrderIsPlacedOnceOnTheDouble_data()
{
    QTest::addColumn<QString>("mode"); // how the hand-over's answer is spoilt, after it was taken
    QTest::addColumn<QByteArray>("fault");
    QTest::newRow("answered") << "" << QByteArray("{}");
    QTest::newRow("server error") << "status"
                                  << QByteArray(
                                         R"({"status":500,"body":{"success":false},"count":1})");
    QTest::newRow("connection dropped") << "drop" << QByteArray(R"({"count":1})");
}

void TestTriggerEngineCloud::serviceHeldOrderIsPlacedOnceOnTheDouble()
{
    QFETCH(QString, mode);
    QFETCH(QByteArray, fault);
    _hookToDouble();
    if (!mode.isEmpty()) {
        Json options = JsonText::parse(fault);
        // The lists are read from the same path with GET, so the fault is limited to POST;
        // otherwise it could be used up by a listing instead of the hand-over.
        options["method"] = "POST";
        QVERIFY(_bench.service().setFault(
            QStringLiteral("/api/v1/demo/users/%1/conditional-orders").arg(user), mode, options));
    }
    QStringList placedHere;
    _engine->executeOrder =
        [&placedHere](ConditionalOrder order) -> QCoro::Task<std::optional<QString>> {
        placedHere << order.id;
        co_return std::nullopt;
    };
    // The service must start below the target of 1.2, so that the later 1.21 is a crossing and not
    // the state it began with.
    QVERIFY(_bench.setPrice("EURUSD", 1.10, 1.1002));
    ConditionalOrder order = withKind(TriggerKind::priceCross);
    order.symbol = QStringLiteral("EURUSD");
    order.target = 1.2;
    order.lots = 0.1;
    _engine->upsert(order);
    // True in the spoilt rows as well: the engine finds the order in the service's list instead of
    // trusting the bad answer.
    QCOMPARE(waitWithin(_engine->syncToCloud(order, user, "demo")), std::optional(true));
    const ConditionalOrder handed = *_engine->find("o1");
    QVERIFY(handed.cloudSynced);
    QVERIFY(handed.cloudId);
    // The flag must be on disk already, since an engine restarted from this file would otherwise
    // take the order for a local one.
    QVERIFY(JsonText::parse(readFile(_engine->storePath()))[0]["cloudSynced"].get<bool>());

    // The terminal sees the cross as well, but the service is the one that places it.
    _engine->onQuotes({{"EURUSD", 1.10}});
    // The service's price moves first and the engine's quote follows, so both see the same
    // crossing from 1.10 to 1.21.
    QVERIFY(_bench.setPrice("EURUSD", 1.21, 1.2102));
    _engine->onQuotes({{"EURUSD", 1.21}});
    QVERIFY(placedHere.isEmpty());

    // Two syncs in a row: the second meets the same finished order again and must neither add a
    // copy nor change the outcome.
    QVERIFY(finishes(_engine->syncFromCloud(user, "demo")));
    QVERIFY(finishes(_engine->syncFromCloud(user, "demo")));
    QCOMPARE(_engine->allOrders().size(), 1);
    QCOMPARE(_engine->find("o1")->status, TriggerStatus::done);
    QVERIFY(_engine->find("o1")->firedEpoch);

    // The count is taken from the service's own order list, because the engine's state alone could
    // not show a double placement. Each comparison adds 0 or 1, and the sum must be exactly one.
    const Json orders = TradeApiService::extractOrders(
        awaited(_bench.prefixed().getOrders(user, "simulated", _token)));
    int onEurusd = 0;
    for (const Json &placed : orders)
        onEurusd += textAt(placed, "symbol") == QLatin1String("EURUSD");
    QCOMPARE(onEurusd, 1);
}

void TestTriggerEngineCloud::doubleRefusesPausingAFiredOrder()
{
    _hookToDouble();
    QVERIFY(_bench.setPrice("XAUUSD", 2000, 2000.5));
    ConditionalOrder order = withKind(TriggerKind::priceCross);
    order.target = 2100;
    _engine->upsert(order);
    QCOMPARE(waitWithin(_engine->syncToCloud(order, user, "demo")), std::optional(true));
    // A copy taken while the order is still active. It is used again after the order has fired, so
    // the last pause is asked for with an outdated status, as happens when the service fires
    // between two syncs.
    const ConditionalOrder handed = *_engine->find("o1");

    // Still active there: the pause and the resume go through.
    for (bool pause : {true, false}) {
        const auto answer = waitWithin(_engine->togglePauseOnCloud(handed, pause, user, "demo"));
        QVERIFY(answer);
        // An empty answer means accepted; value_or turns it into a word, so a failure prints the
        // refusal's text.
        QCOMPARE(answer->value_or("accepted"), QStringLiteral("accepted"));
    }
    QVERIFY(_refusals.isEmpty());

    // Fired there meanwhile: the pause is turned down, shown and marked.
    QVERIFY(_bench.setPrice("XAUUSD", 2150, 2150.5));
    QVERIFY(finishes(_engine->syncFromCloud(user, "demo")));
    QCOMPARE(_engine->find("o1")->status, TriggerStatus::done);
    const auto refused = waitWithin(_engine->togglePauseOnCloud(handed, true, user, "demo"));
    // First that the call finished, then that it carries a refusal. The wording is the service's
    // own, so the checks below compare with the text received and not with a fixed one.
    QVERIFY(refused && *refused);
    QCOMPARE(_refusals, QStringList{**refused});
    QCOMPARE(_engine->cloudRefusal("o1"), *refused);
}

// The dropped connection once more, now with an account number other than the default of init(),
// and with the stored order checked right after the hand-over.
void TestTriggerEngineCloud::lostHandOverIsPlacedOnceOnTheDouble()
{
    _hookToDouble();
    _engine->accountNumber = QStringLiteral("D-1001");
    int placedHere = 0;
    _engine->executeOrder = [&placedHere](ConditionalOrder) -> QCoro::Task<std::optional<QString>> {
        ++placedHere;
        co_return std::nullopt;
    };
    QVERIFY(_bench.setPrice("EURUSD", 1.10, 1.1002));
    // The service keeps the order, then the connection drops before a byte of its answer.
    QVERIFY(_bench.service().setFault("/api/v1/demo/users/{userId}/conditional-orders", "drop",
                                      {{"method", "POST"}, {"count", 1}}));
    ConditionalOrder order = withKind(TriggerKind::priceCross);
    // Must follow the account number set above, because withKind() still writes "A" as the owner.
    order.ownerAccount = QStringLiteral("D-1001");
    order.symbol = QStringLiteral("EURUSD");
    order.target = 1.2;
    order.lots = 0.1;
    _engine->upsert(order);
    QCOMPARE(waitWithin(_engine->syncToCloud(order, user, "demo")), std::optional(true));
    QVERIFY(_engine->find("o1")->cloudSynced);
    // The copy found in the service's list was joined to o1 and not stored beside it as a second
    // order.
    QCOMPARE(_engine->allOrders().size(), 1);

    _engine->onQuotes({{"EURUSD", 1.10}});
    QVERIFY(_bench.setPrice("EURUSD", 1.21, 1.2102));
    _engine->onQuotes({{"EURUSD", 1.21}});
    QVERIFY(finishes(_engine->syncFromCloud(user, "demo")));
    QCOMPARE(_engine->find("o1")->status, TriggerStatus::done);
    QVERIFY(!_engine->pumping());
    // Together with the single order at the service below, this rules out both a double placement
    // and a lost one.
    QCOMPARE(placedHere, 0);
    int onEurusd = 0;
    for (const Json &placed : TradeApiService::extractOrders(
             awaited(_bench.prefixed().getOrders(user, "simulated", _token))))
        onEurusd += textAt(placed, "symbol") == QLatin1String("EURUSD");
    QCOMPARE(onEurusd, 1);
}

void TestTriggerEngineCloud::restartWhileHandOverAnswerIsHeld()
{
    _hookToDouble();
    _engine->accountNumber = QStringLiteral("D-1001");
    const QString createRoute = QStringLiteral("/api/v1/demo/users/1001/conditional-orders");
    // The answer is held for three seconds, which leaves time to replace the engine while the
    // hand-over is still open.
    QVERIFY(_bench.service().setFault(createRoute, "stall",
                                      {{"method", "POST"}, {"delay_ms", 3000}, {"count", 1}}));
    // The request count below has to start from zero, or an earlier POST could satisfy it.
    QVERIFY(_bench.service().clearRequests());
    ConditionalOrder order = withKind(TriggerKind::priceCross);
    order.ownerAccount = QStringLiteral("D-1001");
    order.target = 2100;
    _engine->upsert(order);
    // Kept in a variable and not awaited: the hand-over is meant to be still open when the engine
    // is replaced.
    QCoro::Task<bool> handOver = _engine->syncToCloud(order, user, "demo");
    // Waits until the request has reached the service. A restart before that would test an order
    // the service never received.
    QTRY_COMPARE(_bench.service().requestCount("POST", createRoute), 1);

    // Killed while the answer is held: rebuilt from its store, the order is the service's copy.
    _engine = std::make_unique<TriggerEngine>(_dir->filePath("conditional_orders.json"));
    _engine->accountNumber = QStringLiteral("D-1001");
    _hookToDouble();
    QTest::ignoreMessage(QtDebugMsg, "[TriggerEngine] loaded 1 conditional orders");
    _engine->load();
    // The doubt itself was saved before any answer came. Without it, the restarted engine would
    // treat the order as purely local and could fire it beside the service.
    QVERIFY(_engine->inDoubt("o1"));
    // The sync settles the doubt: the service's record is matched to o1, which gains its cloudId,
    // and no second order appears.
    QVERIFY(finishes(_engine->syncFromCloud(user, "demo")));
    QCOMPARE(_engine->allOrders().size(), 1);
    QVERIFY(_engine->find("o1")->cloudSynced);
    QVERIFY(_engine->find("o1")->cloudId);
    QVERIFY(!_engine->inDoubt("o1"));
}

void TestTriggerEngineCloud::syncStaysWithItsAccountOnTheDouble()
{
    _hookToDouble();
    ConditionalOrder demo = withKind(TriggerKind::priceCross);
    demo.target = 2100;
    // Created through the client and not through the engine, which serves only to build the body.
    // The engine's store stays empty, so an order that turns up later can only have come from a
    // sync.
    const Json created = awaited(
        _bench.prefixed().createConditionalOrder(user, "demo", _engine->toCloudBody(demo), _token));
    QVERIFY(created.value("success", false));
    _engine->accountNumber = QStringLiteral("D-1001");
    const QString listRoute = QStringLiteral("/api/v1/demo/users/1001/conditional-orders");
    // Only the first matching request is held back, so the second sync at the end is answered
    // without this delay.
    QVERIFY(_bench.service().setFault(listRoute, "stall", {{"delay_ms", 1500}, {"count", 1}}));
    QVERIFY(_bench.service().clearRequests());

    // The demo account's list is held while the real account is signed in.
    QCoro::Task<> sync = _engine->syncFromCloud(user, "demo");
    // The account may be switched only once the request is on its way, or the sync would not be
    // caught between question and answer.
    QTRY_COMPARE(_bench.service().requestCount("GET", listRoute), 1);
    _engine->accountNumber = QStringLiteral("R-1001");
    // The task is moved in because it cannot be copied. The sync has to finish normally even
    // though its account is no longer signed in.
    QVERIFY(waitWithin(std::move(sync)));
    // The late answer is dropped as a whole. Had it been merged under the account signed in by
    // then, the demo order would belong to R-1001.
    QVERIFY(_engine->allOrders().isEmpty());
    QVERIFY(_engine->orders().isEmpty());

    // Back on the demo account, its own sync brings the order in as the demo account's.
    _engine->accountNumber = QStringLiteral("D-1001");
    QVERIFY(finishes(_engine->syncFromCloud(user, "demo")));
    QCOMPARE(_engine->allOrders().size(), 1);
    QCOMPARE(_engine->allOrders().at(0).ownerAccount, std::optional<QString>("D-1001"));
}

// Creates the application object as well as main(); the waits in these tests need its event loop.
QTEST_MAIN(TestTriggerEngineCloud)
#include "tst_trigger_engine_cloud.moc"
