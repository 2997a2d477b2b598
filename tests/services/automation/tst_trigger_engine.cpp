// The trigger engine on its own: its store, the orders of the signed-in account, the price, time
// and moving-average evaluations on an injected clock, and the fire queue with its daily limit,
// confirmation and placement hooks.
#include "services/automation/trigger_engine.h"

#include "double_session.h"
#include "services/trade/order_lookup.h"
#include "store_alert_log.h"
#include "test_env.h"

#include <QFloat16> // QCOMPARE of a Json weighs qfloat16 overloads
#include <QSignalSpy>
#include <QTest>

#include <qcoro/qcorosignal.h>

#include <stdexcept>

using namespace std::chrono_literals;

// Lets the optional text travel in a QVariant, which the columns of timeTriggers_data() and
// changesDuringConfirmation_data() need.
Q_DECLARE_METATYPE(std::optional<QString>)

// Holds a confirmation or a placement open until the test answers.
class Gate : public QObject {
    Q_OBJECT
public:
    // Counts the coroutines held right now. A test reads 1 here as proof that the engine has
    // entered the hook and is suspended in it.
    int waiting = 0;
    // Suspends until `opened` is emitted and hands on its answer. After 10 seconds without one the
    // wait ends with no value, which counts as false, so a forgotten gate reads as a refusal and
    // does not hang the run.
    QCoro::Task<bool> wait()
    {
        ++waiting;
        const auto answer = co_await qCoro(this, &Gate::opened, 10s);
        --waiting;
        co_return answer.value_or(false);
    }
signals:
    void opened(bool answer);
};

// init() gives every case and every data row a new folder, engine and clock, so no test sees what
// another one stored. Most cases then call _hookUp(), change the hooks they are about, and drive
// the engine with quotes.
class TestTriggerEngine : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void storeKeepsEveryAccountInOrder();
    void killedOrderLoadsByWhatWasSent_data();
    void killedOrderLoadsByWhatWasSent();
    void unansweredPlacementIsLookedUp_data();
    void unansweredPlacementIsLookedUp();
    void olderMarkIsJudgedByCreationTime_data();
    void olderMarkIsJudgedByCreationTime();
    void unreadOrderIdsKeepTheOrderUnsent();
    void unusableStoreIsKeptAside_data();
    void unusableStoreIsKeptAside();
    void unreadOrdersAreCountedForTheUser_data();
    void unreadOrdersAreCountedForTheUser();
    void ownerlessOrdersAreAdoptedAndSavedOnce();

    void priceEdges_data();
    void priceEdges();
    void resetForgetsTheLastCondition();
    void timeTriggers_data();
    void timeTriggers();
    void averageCrossIsJudgedOncePerHour();
    void averageCrossSkipsShortOrFailedFetches();

    void dailyLimitDisablesEveryArmedOrder();
    void noDailyLimitPlacesEveryOrder();
    void serviceHeldOrderIsNotPlaced();
    void refusedConfirmationRearms();
    void raisingHookFreesTheQueue();
    void changesDuringConfirmation_data();
    void changesDuringConfirmation();
    void orderDeletedDuringPlacementStaysDeleted();
    void setStatusOfUnknownIdStillSaves();

private:
    // The defaults match the account that _newEngine() signs in, so an order made with id and
    // target alone is one the engine will evaluate.
    ConditionalOrder _price(const QString &id, double target, const QString &direction = "above",
                            const QString &owner = "A");
    ConditionalOrder _average(const QString &id, int fast, int slow);
    void _hookUp();
    void _newEngine();
    // Answers `orders` (a JSON list, or "none" for a list that cannot be had) as the account's
    // orders, counting the look-ups.
    void _accountOrdersAre(const QByteArray &orders);
    // Read from disk at every call, so a check on it proves that a change was saved and not just
    // held in memory.
    QByteArray _storeBytes() const { return readFile(_path); }

    std::unique_ptr<QTemporaryDir> _dir;
    QString _path;
    std::unique_ptr<TriggerEngine> _engine;
    // The engine's clock reads this member at each call; moving it moves the engine's time at
    // once, with no waiting.
    QDateTime _now;
    QStringList _placed;                     // ids handed to executeOrder
    QStringList _fired;                      // "id ok error" reported through onFired
    // No value means the placement succeeded, a text is its error, and TriggerEngine::noReply()
    // stands for an answer that was lost.
    std::optional<QString> _placementAnswer; // what executeOrder answers
    // An empty set means the ids were read and there were none; no value means they could not be
    // read, and then nothing is sent.
    std::optional<QSet<QString>> _known;     // what knownOrderIds answers
    int _changes = 0;
    int _lookUps = 0;
};

void TestTriggerEngine::init()
{
    _dir = std::make_unique<QTemporaryDir>();
    _path = _dir->filePath(QStringLiteral("ZOLN/conditional_orders.json"));
    // A fixed local time in the middle of a day and of an hour, so that adding 20 minutes stays in
    // the same hour.
    _now = QDateTime(QDate(2026, 3, 7), QTime(14, 30));
    // Has to follow the path, which the engine takes when it is built.
    _newEngine();
    _placed.clear();
    _fired.clear();
    _placementAnswer.reset();
    // Set to an empty set and not reset: without a value each placement would fail before it went
    // out.
    _known = QSet<QString>();
    OrderLookup::forgetClaimsForTests(); // every case lists its order as 77
    _changes = 0;
    _lookUps = 0;
}

// Stands for a fresh start of the terminal on the same store. The new engine has none of the hooks
// of _hookUp() and has loaded nothing, so a caller does both as its case needs.
void TestTriggerEngine::_newEngine()
{
    _engine = std::make_unique<TriggerEngine>(_path);
    _engine->setClock([this] { return _now; });
    _engine->accountNumber = QStringLiteral("A");
}

void TestTriggerEngine::_accountOrdersAre(const QByteArray &orders)
{
    // The list is captured by copy, so the hook does not depend on the caller's array living on.
    _engine->accountOrders = [this, orders]() -> QCoro::Task<std::optional<Json>> {
        ++_lookUps;
        // "none" is a look-up that failed, which leaves a doubtful order in doubt. "[]" is one
        // that worked and found nothing, which settles it as not placed.
        if (orders == "none")
            co_return std::nullopt;
        co_return JsonText::parse(orders);
    };
}

void TestTriggerEngine::cleanup()
{
    // The engine goes before the folder that holds its store.
    _engine.reset();
    _dir.reset();
}

ConditionalOrder TestTriggerEngine::_price(const QString &id, double target,
                                           const QString &direction, const QString &owner)
{
    ConditionalOrder order;
    order.id = id;
    order.symbol = QStringLiteral("XAUUSD");
    order.target = target;
    order.direction = direction;
    order.ownerAccount = owner;
    return order;
}

// An order on the cross of two moving averages for account A. The periods are counted in closes;
// the slow one also decides how many closes the engine asks for.
ConditionalOrder TestTriggerEngine::_average(const QString &id, int fast, int slow)
{
    ConditionalOrder order;
    order.id = id;
    order.kind = TriggerKind::indicatorCross;
    order.symbol = QStringLiteral("EURUSD");
    order.fastPeriod = fast;
    order.slowPeriod = slow;
    order.ownerAccount = QStringLiteral("A");
    return order;
}

// These hooks answer without suspending, so a crossing is carried through to its end inside
// onQuotes() and a test may check the result on the next line. Tests that need an order held
// half-way put a Gate in place of a hook.
void TestTriggerEngine::_hookUp()
{
    _engine->executeOrder = [this](ConditionalOrder order) -> QCoro::Task<std::optional<QString>> {
        _placed << order.id;
        // Hands over a copy, so the same answer is still there for the next placement.
        co_return std::optional<QString>(_placementAnswer);
    };
    _engine->knownOrderIds = [this]() -> QCoro::Task<std::optional<QSet<QString>>> {
        co_return std::optional<QSet<QString>>(_known);
    };
    _engine->onFired = [this](const ConditionalOrder &order, bool ok,
                              const std::optional<QString> &error) {
        // Gives texts such as "p1 ok -" or "p3 fail daily_limit", which compare as plain lists.
        _fired << QStringLiteral("%1 %2 %3")
                      .arg(order.id, ok ? "ok" : "fail", error.value_or(QStringLiteral("-")));
    };
    _engine->onChanged = [this] { ++_changes; };
}

// ---- Store ----

void TestTriggerEngine::storeKeepsEveryAccountInOrder()
{
    _engine->upsert(_price("p1", 2000));
    _engine->upsert(_price("p2", 1900, "below", "B"));
    // Left without an owner on purpose; upsert() has to fill in the signed-in account, which the
    // last check reads back after a reload.
    ConditionalOrder daily;
    daily.id = QStringLiteral("t1");
    daily.kind = TriggerKind::timeAt;
    daily.symbol = QStringLiteral("EURUSD");
    daily.dailyHHmm = QStringLiteral("09:00");
    _engine->upsert(daily); // takes the signed-in account
    // Pins the layout of the file: one indented list with the id as the first key of a record.
    QVERIFY(_storeBytes().startsWith("[\n  {\n    \"id\": \"p1\""));

    // A second engine with no account and no hooks: loading needs neither, and allOrders() returns
    // the orders of A and B alike.
    TriggerEngine reloaded(_path);
    // Qt Test fails the case if an announced message does not appear, so this line also checks the
    // number of orders loaded.
    QTest::ignoreMessage(QtDebugMsg, "[TriggerEngine] loaded 3 conditional orders");
    reloaded.load();
    QCOMPARE(reloaded.allOrders().size(), 3);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(reloaded.allOrders().at(i).toJson(), _engine->allOrders().at(i).toJson());
    QCOMPARE(reloaded.allOrders().at(2).ownerAccount, std::optional<QString>("A"));
}

namespace {

// An order of the account as the trade service lists it, made at `created` (local time).
QByteArray accountOrder(const char *side, double lots, const QDateTime &created)
{
    // The fixed id is 77, which the `known` columns refer to. A buy of 0.01 lots is what an order
    // from _price() sends when nothing else is set; other lots or the other side must not match
    // it.
    return QByteArray(R"([{"id":77,"symbol":"XAUUSD","side":")") + side +
           R"(","order_type":"market","lots":)" + QByteArray::number(lots) +
           R"(,"status":"open","created_at":")" + created.toString(Qt::ISODate).toUtf8() + R"("}])";
}

} // namespace

void TestTriggerEngine::killedOrderLoadsByWhatWasSent_data()
{
    QTest::addColumn<QString>("killedIn");  // "confirmation" or "placement"
    QTest::addColumn<QByteArray>("orders"); // the account's orders after the restart
    QTest::addColumn<QStringList>("known"); // their ids listed before the placement went out
    QTest::addColumn<QString>("loaded");
    QTest::addColumn<QString>("settled");
    QTest::addColumn<QStringList>("fired");
    // Data functions run before init(), so the member clock is not set yet and its time is written
    // out again here.
    const QDateTime now(QDate(2026, 3, 7), QTime(14, 30));
    // The journal shows that nothing was sent, so the order loads armed, and the crossing after
    // the restart places it in the normal way.
    QTest::newRow("during its confirmation: nothing went out")
        << "confirmation" << QByteArray("[]") << QStringList() << "armed"
        << "done" << QStringList{"p1 ok -"};
    QTest::newRow("after its placement went out, which the account holds")
        << "placement" << accountOrder("buy", 0.01, now) << QStringList() << "fired"
        << "done" << QStringList{"p1 ok -"};
    // The same order 77 as in the row above, but it was already listed before the placement. It
    // cannot be the result of it, so the order is armed again with an error.
    QTest::newRow("after its placement went out, the account holding one listed before")
        << "placement" << accountOrder("buy", 0.01, now) << QStringList{"77"} << "fired"
        << "armed" << QStringList{"p1 fail order_failed"};
    QTest::newRow("after its placement went out, which never arrived")
        << "placement" << QByteArray("[]") << QStringList() << "fired"
        << "armed" << QStringList{"p1 fail order_failed"};
    // Without a list nothing can be decided: the order stays fired and nothing is reported,
    // because either guess could place it twice or lose it.
    QTest::newRow("after its placement went out, the account's orders out of reach")
        << "placement" << QByteArray("none") << QStringList() << "fired"
        << "fired" << QStringList();
}

void TestTriggerEngine::killedOrderLoadsByWhatWasSent()
{
    QFETCH(QString, killedIn);
    QFETCH(QByteArray, orders);
    QFETCH(QStringList, known);
    QFETCH(QString, loaded);
    QFETCH(QString, settled);
    QFETCH(QStringList, fired);
    _hookUp();
    _known = QSet<QString>(known.cbegin(), known.cend());
    Gate gate;
    if (killedIn == "confirmation")
        _engine->confirmFire = [&gate](ConditionalOrder) { return gate.wait(); };
    else
        _engine->executeOrder = [&gate](ConditionalOrder) -> QCoro::Task<std::optional<QString>> {
            // Holds the placement open after the engine has noted it as sent. The kill below then
            // falls between sending and answer.
            co_await gate.wait();
            co_return std::nullopt;
        };
    _engine->upsert(_price("p1", 2000));
    ConditionalOrder paused = _price("p2", 2000);
    paused.status = TriggerStatus::paused;
    _engine->upsert(paused);
    // The first batch records that the condition is false; the second makes it true, and that
    // change is the crossing that fires.
    _engine->onQuotes({{"XAUUSD", 1999}});
    _engine->onQuotes({{"XAUUSD", 2001}});
    // One wait, not two: the paused order with the same target does not fire.
    QCOMPARE(gate.waiting, 1);

    // Killed: the store and its journal are all that is left.
    _engine.reset();
    // The old answer arrives after its engine is gone. It must not count: the checks below expect
    // what the restarted engine makes of the store and the journal alone.
    emit gate.opened(true);
    _newEngine();
    _hookUp();
    _accountOrdersAre(orders);
    QTest::ignoreMessage(QtDebugMsg, "[TriggerEngine] loaded 2 conditional orders");
    _engine->load();
    QCOMPARE(triggerStatusName(_engine->find("p1")->status), loaded);
    QCOMPARE(_engine->find("p2")->status, TriggerStatus::paused);
    // In doubt means that a placement went out and its outcome is not known; an order killed
    // during its confirmation is not.
    QCOMPARE(_engine->inDoubt("p1"), loaded == "fired");

    // A fired order is not looked at by the next crossing; its outcome is looked up instead.
    _engine->onQuotes({{"XAUUSD", 1999}});
    _engine->onQuotes({{"XAUUSD", 2001}});
    // This call runs the pending look-up for user 1001; `finishes` waits for the task, so the
    // results can be checked right after it.
    QVERIFY(finishes(_engine->syncFromCloud(1001, "demo")));
    // An order loaded as armed is placed once by the crossing above. One loaded as fired must not
    // be sent again, as the account may already hold it.
    QCOMPARE(_placed, loaded == "armed" ? QStringList{"p1"} : QStringList());
    QCOMPARE(_lookUps, loaded == "fired" ? 1 : 0);
    QCOMPARE(triggerStatusName(_engine->find("p1")->status), settled);
    QCOMPARE(_fired, fired);
    QCOMPARE(_engine->inDoubt("p1"), settled == "fired");
    // The look-up that finds no order arms it again and keeps the reason for the user to see.
    if (settled == "armed")
        QCOMPARE(_engine->find("p1")->lastError, std::optional<QString>("order_failed"));

    // What was settled stays settled across the next start.
    const QString before = triggerStatusName(_engine->find("p1")->status);
    // A second restart, this time without hooks and without a look-up, so the status can come from
    // the saved files alone.
    _newEngine();
    QTest::ignoreMessage(QtDebugMsg, "[TriggerEngine] loaded 2 conditional orders");
    _engine->load();
    QCOMPARE(triggerStatusName(_engine->find("p1")->status), before);
}

void TestTriggerEngine::unansweredPlacementIsLookedUp_data()
{
    QTest::addColumn<QByteArray>("orders");
    QTest::addColumn<QStringList>("known"); // ids listed before the placement went out
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("fired");
    const QDateTime now(QDate(2026, 3, 7), QTime(14, 30));
    const QStringList none;
    QTest::newRow("filled as a position of the account")
        << accountOrder("buy", 0.01, now) << none << "done" << QStringList{"p1 ok -"};
    QTest::newRow("made a little before by the service's clock")
        << accountOrder("buy", 0.01, now.addSecs(-90)) << none << "done" << QStringList{"p1 ok -"};
    // 180 seconds are still accepted, because the ids listed beforehand tell a new order from an
    // old one and the two clocks need not agree.
    QTest::newRow("the terminal's clock three minutes ahead of the service's")
        << accountOrder("buy", 0.01, now.addSecs(-180)) << none << "done" << QStringList{"p1 ok -"};
    QTest::newRow("listed before it went out: another login's order of the same values")
        << accountOrder("buy", 0.01, now) << QStringList{"77"} << "armed"
        << QStringList{"p1 fail order_failed"};
    // Lots and side have to match what was sent; one differing value makes it a different order,
    // and the placement counts as not arrived.
    QTest::newRow("other lots") << accountOrder("buy", 0.02, now) << none << "armed"
                                << QStringList{"p1 fail order_failed"};
    QTest::newRow("the other side") << accountOrder("sell", 0.01, now) << none << "armed"
                                    << QStringList{"p1 fail order_failed"};
    QTest::newRow("the account's orders out of reach")
        << QByteArray("none") << none << "fired" << QStringList();
}

void TestTriggerEngine::unansweredPlacementIsLookedUp()
{
    QFETCH(QByteArray, orders);
    QFETCH(QStringList, known);
    QFETCH(QString, status);
    QFETCH(QStringList, fired);
    _hookUp();
    _known = QSet<QString>(known.cbegin(), known.cend());
    // The lost answer is neither success nor refusal, so the engine looks at the account's orders
    // before it settles the status.
    _placementAnswer = TriggerEngine::noReply();
    _accountOrdersAre(orders);
    _engine->upsert(_price("p1", 2000));
    _engine->onQuotes({{"XAUUSD", 1999}});
    _engine->onQuotes({{"XAUUSD", 2001}});
    // Runs the event loop until the queue is free; the look-up belongs to the firing and has ended
    // by then.
    QTRY_VERIFY(!_engine->pumping());
    QCOMPARE(_placed, QStringList{"p1"});
    QCOMPARE(_lookUps, 1);
    QCOMPARE(triggerStatusName(_engine->find("p1")->status), status);
    QCOMPARE(_fired, fired);
    // What follows concerns the one row whose look-up failed; in the other rows the order is
    // already settled.
    if (status != "fired")
        return;

    // Unknown: it does not fire again, however often the price crosses, until the user resets it.
    _engine->onQuotes({{"XAUUSD", 1999}});
    _engine->onQuotes({{"XAUUSD", 2001}});
    QVERIFY(!_engine->pumping());
    QCOMPARE(_placed, QStringList{"p1"});
    QVERIFY(_engine->inDoubt("p1"));
    // Arming by hand is the user's decision that the doubtful placement no longer counts, and it
    // clears the mark.
    _engine->setStatus("p1", TriggerStatus::armed);
    QVERIFY(!_engine->inDoubt("p1"));
    // The batch below the target is needed again, since arming forgets the last condition and a
    // first batch only records.
    _engine->onQuotes({{"XAUUSD", 1999}});
    _engine->onQuotes({{"XAUUSD", 2001}});
    QTRY_VERIFY(!_engine->pumping());
    QCOMPARE(_placed, QStringList({"p1", "p1"}));
}

void TestTriggerEngine::olderMarkIsJudgedByCreationTime_data()
{
    QTest::addColumn<qint64>("madeBefore"); // seconds before the placement went out
    QTest::addColumn<QString>("status");
    // Without known ids the creation time has to decide. Of the two rows, 90 seconds before the
    // placement still passes as the same order, while 600 seconds does not.
    QTest::newRow("made a little before by the service's clock") << qint64(90) << "done";
    QTest::newRow("an older order of the same kind is someone else's") << qint64(600) << "armed";
}

// A journal written before the known ids were kept: its placement is still looked up, by the
// service's creation time.
void TestTriggerEngine::olderMarkIsJudgedByCreationTime()
{
    QFETCH(qint64, madeBefore);
    QFETCH(QString, status);
    // The order is stored as fired by one engine, and the journal is written by hand beside it;
    // together they are what a start after a lost answer finds.
    ConditionalOrder fired = _price("p1", 2000);
    fired.status = TriggerStatus::fired;
    _engine->upsert(fired);
    // "step":"place" says that the placement had gone out, and "sent" holds its time. There is no
    // list of ids, which is the point of this case.
    writeFile(_dir->filePath(QStringLiteral("ZOLN/conditional_orders_inflight.json")),
              R"({"p1":{"step":"place","sent":)" + QByteArray::number(_now.toSecsSinceEpoch()) +
                  R"(,"account":"A","user":1001,"account_type":"demo"}})");
    _newEngine();
    _hookUp();
    _accountOrdersAre(accountOrder("buy", 0.01, _now.addSecs(-madeBefore)));
    QTest::ignoreMessage(QtDebugMsg, "[TriggerEngine] loaded 1 conditional orders");
    _engine->load();
    QVERIFY(_engine->inDoubt("p1"));
    QVERIFY(finishes(_engine->syncFromCloud(1001, "demo")));
    QCOMPARE(_lookUps, 1);
    QCOMPARE(triggerStatusName(_engine->find("p1")->status), status);
    QVERIFY(!_engine->inDoubt("p1"));
    // Settling the doubt must not send anything, whichever way it ends.
    QVERIFY(_placed.isEmpty());
}

// Without the ids listed before it, a lost answer could not be told from an order of another
// login: the order is not sent and waits for the next crossing.
void TestTriggerEngine::unreadOrderIdsKeepTheOrderUnsent()
{
    _hookUp();
    // No value: the list of ids cannot be read, which is not the same as an account without
    // orders.
    _known.reset();
    _engine->upsert(_price("p1", 2000));
    _engine->onQuotes({{"XAUUSD", 1999}});
    _engine->onQuotes({{"XAUUSD", 2001}});
    QTRY_VERIFY(!_engine->pumping());
    QVERIFY(_placed.isEmpty());
    QCOMPARE(_fired, QStringList{"p1 fail order_failed"});
    QCOMPARE(_engine->find("p1")->status, TriggerStatus::armed);
    // Nothing went out, so there is no doubt to settle, and the order may fire again at the next
    // crossing without a reset by the user.
    QVERIFY(!_engine->inDoubt("p1"));

    // Now the list can be read and is empty, so the same order goes through. The bid has to fall
    // to 1999 first, because the last condition recorded was true.
    _known = QSet<QString>();
    _engine->onQuotes({{"XAUUSD", 1999}});
    _engine->onQuotes({{"XAUUSD", 2001}});
    QTRY_VERIFY(!_engine->pumping());
    QCOMPARE(_placed, QStringList{"p1"});
    QCOMPARE(_engine->find("p1")->status, TriggerStatus::done);
}

void TestTriggerEngine::unusableStoreIsKeptAside_data()
{
    const QByteArray good = JsonText::dump(_price("p1", 2000).toJson());
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<int>("loaded");
    // The text breaks off in the middle of a record, so not even the part before the break is
    // used.
    QTest::newRow("undecodable") << QByteArray("[{\"id\": ") << 0;
    QTest::newRow("top level is an object") << QByteArray(R"({"id":"p1"})") << 0;
    // Lots given as text do not convert. The damage stays with that record: p1 before it is still
    // loaded.
    QTest::newRow("a record does not convert")
        << QByteArray("[" + good + R"(,{"id":"p2","lots":"0.1"}])") << 1;
    QTest::newRow("a record is no object") << QByteArray("[" + good + ",5]") << 1;
}

void TestTriggerEngine::unusableStoreIsKeptAside()
{
    QFETCH(QByteArray, stored);
    QFETCH(int, loaded);
    writeFile(_path, stored);
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^\\[TriggerEngine\\] load failed: "));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^\\[Store\\] kept unreadable"));
    // Expected only where a record survives, because an announced message that never comes would
    // fail the case.
    if (loaded > 0)
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("loaded 1 conditional orders"));
    _engine->load();
    QCOMPARE(_engine->allOrders().size(), loaded);
    // The copy holds the file byte for byte, including the records that could be read.
    QCOMPARE(readFile(_path + ".bad"), stored);

    // The next change writes the store anew; what the file held stays beside it.
    _engine->upsert(_price("p9", 1000));
    QCOMPARE(readFile(_path + ".bad"), stored);
    // The new store holds the records that survived plus p9: 1 for the rows that loaded nothing, 2
    // for the others.
    QCOMPARE(JsonText::parse(_storeBytes()).size(), size_t(loaded + 1));
}

void TestTriggerEngine::unreadOrdersAreCountedForTheUser_data()
{
    const QByteArray first = JsonText::dump(_price("p1", 2000).toJson());
    const QByteArray last = JsonText::dump(_price("p3", 1900).toJson());
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QStringList>("loaded");
    QTest::addColumn<int>("unread");
    QTest::newRow("one of three") << QByteArray("[" + first + R"(,{"id":"p2","lots":"0.1"},)" +
                                                last + "]")
                                  << QStringList{"p1", "p3"} << 1;
    // Two kinds of damage are counted together: p2, which does not convert, and 7, which is no
    // object. p3 after them is still read.
    QTest::newRow("two of four") << QByteArray("[" + first + R"(,{"id":"p2","lots":"0.1"},7,)" +
                                               last + "]")
                                 << QStringList{"p1", "p3"} << 2;
}

void TestTriggerEngine::unreadOrdersAreCountedForTheUser()
{
    QFETCH(QByteArray, stored);
    QFETCH(QStringList, loaded);
    QFETCH(int, unread);
    writeFile(_path, stored);
    // Set up before load(), so that the alert raised during it is in the log.
    StoreAlertLog log;
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^\\[TriggerEngine\\] load failed: "));
    _engine->load();
    QStringList ids;
    for (const ConditionalOrder &order : _engine->allOrders())
        ids << order.id;
    QCOMPARE(ids, loaded);
    QCOMPARE(readFile(_path + ".bad"), stored);
    const QList<StoreAlerts::Alert> told = log.about(_path);
    // One alert for the whole file with the number of lost records in it, not one for each record.
    QCOMPARE(told.size(), 1);
    QCOMPARE(told.first().kind, StoreAlerts::Alert::Kind::RecordsUnread);
    QCOMPARE(told.first().count, unread);
    QCOMPARE(told.first().keptAt, _path + ".bad");
    QCOMPARE(told.first().textKey, QStringLiteral("co_orders_unread"));
}

void TestTriggerEngine::ownerlessOrdersAreAdoptedAndSavedOnce()
{
    ConditionalOrder mine = _price("p1", 2000, "above", "A");
    ConditionalOrder theirs = _price("p2", 2000, "above", "B");
    ConditionalOrder nobody = _price("p3", 2000);
    // Undoes the default owner of _price(), leaving a record that belongs to no account.
    nobody.ownerAccount.reset();
    writeFile(_path,
              JsonText::dump(Json::array({mine.toJson(), theirs.toJson(), nobody.toJson()})));
    QTest::ignoreMessage(QtDebugMsg, "[TriggerEngine] loaded 3 conditional orders");
    _engine->load();

    const QByteArray stored = _storeBytes();
    // With nobody signed in, and likewise with an empty account number, orders() returns nothing
    // and must not adopt either, or p3 would be bound to no real account.
    _engine->accountNumber.reset();
    QVERIFY(_engine->orders().isEmpty());
    _engine->accountNumber = QString();
    QVERIFY(_engine->orders().isEmpty());
    QCOMPARE(_storeBytes(), stored);

    // From here orders() does more than read: it gives p3 to account A and saves the store. p2
    // belongs to B and is neither shown nor changed.
    _engine->accountNumber = QStringLiteral("A");
    QStringList ids;
    for (const ConditionalOrder &order : _engine->orders())
        ids << order.id;
    QCOMPARE(ids, QStringList({"p1", "p3"}));
    QCOMPARE(JsonText::parse(_storeBytes())[2]["ownerAccount"], Json("A"));

    // With the file gone, any further save would create it again, so its absence proves that the
    // second call wrote nothing.
    QFile::remove(_path);
    QCOMPARE(_engine->orders().size(), 2);
    QVERIFY(!QFile::exists(_path)); // nothing more to adopt, nothing saved
}

// ---- Evaluation ----

void TestTriggerEngine::priceEdges_data()
{
    QTest::addColumn<QString>("direction");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("owner");
    QTest::addColumn<QList<double>>("bids"); // 0: a batch without the symbol
    QTest::addColumn<int>("fires");
    // The first batch has no earlier condition to compare with, so it only records; 2002 is then
    // true after true, which is no crossing.
    QTest::newRow("already true does not fire") << "above"
                                                << "XAUUSD"
                                                << "A" << QList<double>{2001, 2002} << 0;
    QTest::newRow("true, false, true fires") << "above"
                                             << "XAUUSD"
                                             << "A" << QList<double>{2001, 1999, 2001} << 1;
    // The target itself counts as reached: 1999 is false, 2000 is true, and the order fires. The
    // next row shows the same for the other direction.
    QTest::newRow("above at equality") << "above"
                                       << "XAUUSD"
                                       << "A" << QList<double>{1999, 2000} << 1;
    QTest::newRow("below at equality") << "below"
                                       << "XAUUSD"
                                       << "A" << QList<double>{2001, 2000} << 1;
    QTest::newRow("below stays below") << "below"
                                       << "XAUUSD"
                                       << "A" << QList<double>{1999, 1998} << 0;
    // The order says "xauusd" and the batch "XAUUSD"; the case of the letters must not keep them
    // apart.
    QTest::newRow("lower-case symbol") << "above"
                                       << "xauusd"
                                       << "A" << QList<double>{1999, 2001} << 1;
    QTest::newRow("a batch without the symbol keeps the memory")
        << "above"
        << "XAUUSD"
        << "A" << QList<double>{1999, 0, 2001} << 1;
    QTest::newRow("another account's order") << "above"
                                             << "XAUUSD"
                                             << "B" << QList<double>{1999, 2001} << 0;
    // The second rise from 1999 to 2001 is a crossing as well, but the order is done by then and
    // no longer looked at.
    QTest::newRow("fires once, then done") << "above"
                                           << "XAUUSD"
                                           << "A" << QList<double>{1999, 2001, 1999, 2001} << 1;
}

void TestTriggerEngine::priceEdges()
{
    QFETCH(QString, direction);
    QFETCH(QString, symbol);
    QFETCH(QString, owner);
    QFETCH(QList<double>, bids);
    QFETCH(int, fires);
    _hookUp();
    ConditionalOrder order = _price("p1", 2000, direction, owner);
    order.symbol = symbol;
    _engine->upsert(order);
    for (double bid : bids) {
        // A second symbol is in each batch, so a batch without XAUUSD is still not empty.
        PriceMap batch{{QStringLiteral("EURUSD"), 1.1}};
        if (bid > 0)
            batch.insert(QStringLiteral("XAUUSD"), bid);
        _engine->onQuotes(batch);
    }
    // Checked without waiting, because the hooks of _hookUp() finish inside onQuotes().
    QCOMPARE(_placed.size(), fires);
    if (fires) {
        QCOMPARE(_engine->find("p1")->status, TriggerStatus::done);
        QCOMPARE(_fired, QStringList{"p1 ok -"});
    }
    if (owner == "A")
        QCOMPARE(_engine->lastBid("xauusd"),
                 std::optional<double>(bids.last() > 0 ? bids.last() : bids.first()));
}

void TestTriggerEngine::resetForgetsTheLastCondition()
{
    _hookUp();
    _placementAnswer = QStringLiteral("order_failed");
    _engine->upsert(_price("p1", 2000));
    _engine->onQuotes({{"XAUUSD", 1999}});
    _engine->onQuotes({{"XAUUSD", 2001}});
    QCOMPARE(_placed.size(), 1);
    // A copy of the order as it stood after the failure; the status changes below alter the
    // engine's own record.
    const ConditionalOrder failed = *_engine->find("p1");
    QCOMPARE(failed.status, TriggerStatus::armed);
    QCOMPARE(failed.lastError, std::optional<QString>("order_failed"));
    // A failed attempt is stamped with its time too, not just a successful one.
    QCOMPARE(failed.firedEpoch, std::optional<qint64>(_engine->nowEpoch()));

    _engine->setStatus("p1", TriggerStatus::paused);
    // Arming clears the error and the time of the last attempt, as well as the remembered
    // condition that the next batch shows.
    _engine->setStatus("p1", TriggerStatus::armed);
    QVERIFY(!_engine->find("p1")->lastError);
    QVERIFY(!_engine->find("p1")->firedEpoch);
    // Re-armed: the first batch only records, although the bid was below before.
    _engine->onQuotes({{"XAUUSD", 2002}});
    QCOMPARE(_placed.size(), 1);
}

void TestTriggerEngine::timeTriggers_data()
{
    QTest::addColumn<std::optional<QString>>("daily");
    QTest::addColumn<int>("onceInSeconds");   // from the clock's time; 0: no one-time trigger
    QTest::addColumn<int>("firedSecondsAgo"); // 0: never fired
    QTest::addColumn<QTime>("clock");
    QTest::addColumn<bool>("due");
    const std::optional<QString> none;
    const auto daily = [](const char *hhmm) { return std::optional<QString>(hhmm); };
    // Two hours late and still due: a one-time trigger that was missed is caught up at the next
    // check.
    QTest::newRow("one-time, time passed while away")
        << none << -7200 << 0 << QTime(14, 30) << true;
    QTest::newRow("one-time, due this second") << none << 0 << 0 << QTime(14, 30) << true;
    QTest::newRow("one-time, not yet") << none << 60 << 0 << QTime(14, 30) << false;
    // The time has passed here too, but the order was tried an hour ago; a one-time trigger is not
    // tried again by itself.
    QTest::newRow("one-time that failed before") << none << -7200 << 3600 << QTime(14, 30) << false;
    // The whole minute counts, so 09:05:30 is still due. At 09:06 the next row has missed its day,
    // as a daily trigger is not caught up.
    QTest::newRow("daily in its minute") << daily("09:05") << 0 << 0 << QTime(9, 5, 30) << true;
    QTest::newRow("daily a minute late") << daily("09:05") << 0 << 0 << QTime(9, 6) << false;
    // Leading zeros are not needed, but the colon is, as the next row shows.
    QTest::newRow("daily 9:5") << daily("9:5") << 0 << 0 << QTime(9, 5) << true;
    QTest::newRow("daily without a colon") << daily("0905") << 0 << 0 << QTime(9, 5) << false;
    // The earlier try was at 09:05:10, in the same minute, so the second check within it must not
    // fire again. A try 86400 seconds back was yesterday's and does not block.
    QTest::newRow("daily tried 30 s ago") << daily("09:05") << 0 << 30 << QTime(9, 5, 40) << false;
    QTest::newRow("daily tried yesterday") << daily("09:05") << 0 << 86400 << QTime(9, 5) << true;
}

void TestTriggerEngine::timeTriggers()
{
    QFETCH(std::optional<QString>, daily);
    QFETCH(int, onceInSeconds);
    QFETCH(int, firedSecondsAgo);
    QFETCH(QTime, clock);
    QFETCH(bool, due);
    _hookUp();
    // Set before the order is built, because its two epochs are counted from the engine's time.
    _now = QDateTime(QDate(2026, 3, 7), clock);
    ConditionalOrder order;
    order.id = QStringLiteral("t1");
    order.kind = TriggerKind::timeAt;
    order.symbol = QStringLiteral("XAUUSD");
    order.ownerAccount = QStringLiteral("A");
    order.dailyHHmm = daily;
    // An order has either a daily time or a one-time one, never both in these rows.
    if (!daily)
        order.onceAtEpoch = _engine->nowEpoch() + onceInSeconds;
    if (firedSecondsAgo)
        order.firedEpoch = _engine->nowEpoch() - firedSecondsAgo;
    _engine->upsert(order);
    _engine->checkTimeTriggers();
    QCOMPARE(_placed.size(), due ? 1 : 0);
    _engine->accountNumber.reset();
    // Arming clears the time of the earlier attempt, so a due order would be due again; that it is
    // not placed shows the effect of being signed out.
    _engine->setStatus("t1", TriggerStatus::armed);
    _engine->checkTimeTriggers(); // signed out: nothing is looked at
    QCOMPARE(_placed.size(), due ? 1 : 0);
}

void TestTriggerEngine::averageCrossIsJudgedOncePerHour()
{
    _hookUp();
    _placementAnswer = QStringLiteral("order_failed"); // stays armed, so later hours judge again
    QStringList asked;
    _engine->fetchCloses = [&asked](QString symbol, QString interval,
                                    int count) -> QCoro::Task<QList<double>> {
        // The count asked for is the slow period plus three, here 2 + 3 = 5.
        asked << QStringLiteral("%1 %2 %3").arg(symbol, interval).arg(count);
        // Fast 1 over slow 2: the last closed candle (6) rises over the one before (4); the
        // forming one (100) is dropped.
        co_return QList<double>{5, 5, 4, 6, 100};
    };
    // Without the forming candle the closes are 5, 5, 4, 6. One candle back the fast average is 4
    // and the slow one (5 + 4) / 2 = 4.5; at the last one they are 6 and (4 + 6) / 2 = 5, so the
    // fast one has crossed upwards.
    _engine->upsert(_average("m1", 1, 2));
    // Fires at the very first check. Both sides of the cross come from one fetch, so no earlier
    // state has to be recorded as it is with prices.
    QVERIFY(finishes(_engine->checkIndicatorCrosses()));
    QCOMPARE(asked, QStringList{"EURUSD 1h 5"});
    QCOMPARE(_placed.size(), 1);

    // 14:50 is still in the hour of the first check at 14:30. The order is armed and the closes
    // still show the cross, so only the mark of the hour keeps it from firing again.
    _now = _now.addSecs(20 * 60); // the same hour: fetched again, not judged again
    QVERIFY(finishes(_engine->checkIndicatorCrosses()));
    QCOMPARE(asked.size(), 2);
    QCOMPARE(_placed.size(), 1);

    // 15:50 is in the next hour, and the same closes are judged anew.
    _now = _now.addSecs(3600);
    QVERIFY(finishes(_engine->checkIndicatorCrosses()));
    QCOMPARE(_placed.size(), 2);
}

void TestTriggerEngine::averageCrossSkipsShortOrFailedFetches()
{
    _hookUp();
    // One close fewer than asked for, so no average of 20 can be compared at two positions after
    // the newest is dropped.
    QList<double> answer(22, 1.0); // slow 20 asks for 23
    bool raise = true;
    QStringList asked;
    _engine->fetchCloses = [&](QString symbol, QString, int count) -> QCoro::Task<QList<double>> {
        asked << QStringLiteral("%1 %2").arg(symbol).arg(count);
        if (symbol == QLatin1String("GBPUSD") && raise)
            throw std::runtime_error("no candles");
        co_return QList<double>(answer); // a copy: co_return moves from what it is given
    };
    // Comes first in the store, so the exception is raised before m1 has had its turn and would
    // end the round if it were not caught for each order.
    ConditionalOrder failing = _average("m0", 5, 20);
    failing.symbol = QStringLiteral("GBPUSD");
    _engine->upsert(failing);
    _engine->upsert(_average("m1", 5, 20));
    QVERIFY(finishes(_engine->checkIndicatorCrosses()));
    QCOMPARE(asked, QStringList({"GBPUSD 23", "EURUSD 23"})); // a failed fetch skips one order
    QCOMPARE(_placed.size(), 0);

    // 23 closes: the newest is dropped and positions 20 and 21 of the remaining 22 are compared.
    // Twenty closes of 1, then 0.5 pulls the fast average under the slow one; 3 lifts it over.
    answer = QList<double>(20, 1.0) << 0.5 << 3.0 << 50.0;
    raise = false;
    // The same hour: neither the failed nor the short fetch left a mark, so both are judged now.
    QVERIFY(finishes(_engine->checkIndicatorCrosses()));
    // At position 20 the fast average is (4 × 1 + 0.5) / 5 = 0.9 and the slow one 19.5 / 20 =
    // 0.975. At 21 they are 6.5 / 5 = 1.3 and 21.5 / 20 = 1.075, which is the cross.
    QCOMPARE(_placed, QStringList({"m0", "m1"}));
}

// ---- Fire queue ----

void TestTriggerEngine::dailyLimitDisablesEveryArmedOrder()
{
    _hookUp();
    _engine->dailyLimit = 2;
    for (const char *id : {"p1", "p2", "p3"})
        _engine->upsert(_price(id, 2000));
    // An order of another account, which no quote here can fire; it is there to show how far the
    // disabling reaches.
    _engine->upsert(_price("q1", 2000, "above", "B"));
    ConditionalOrder paused = _price("p4", 2000);
    paused.status = TriggerStatus::paused;
    _engine->upsert(paused);
    _engine->onQuotes({{"XAUUSD", 1999}});
    // All three orders of A cross in this one batch and are served in the order they were stored,
    // so p3 is the one that meets the limit.
    _engine->onQuotes({{"XAUUSD", 2001}});

    QCOMPARE(_placed, QStringList({"p1", "p2"}));
    QCOMPARE(_fired, QStringList({"p1 ok -", "p2 ok -", "p3 fail daily_limit"}));
    QCOMPARE(_engine->find("p3")->status, TriggerStatus::disabled);
    QCOMPARE(_engine->find("q1")->status, TriggerStatus::disabled); // every account's
    QCOMPARE(_engine->find("p4")->status, TriggerStatus::paused);
    // The refused p3 is not counted, so the number stays at the limit.
    QCOMPARE(_engine->dailyFiredCount(_engine->nowEpoch()), 2);
    // The third record is p3, in the order of the upserts; its new status is saved at once and
    // would survive a restart.
    QCOMPARE(JsonText::parse(_storeBytes())[2]["status"], Json("disabled"));
    QVERIFY(!_engine->pumping());

    // The count is per local day.
    QCOMPARE(_engine->dailyFiredCount(_engine->nowEpoch() + 86400), 0);
    QCOMPARE(TriggerEngine::_dayKey(_engine->nowEpoch()), QStringLiteral("2026-03-07"));
}

void TestTriggerEngine::noDailyLimitPlacesEveryOrder()
{
    _hookUp();
    // Zero switches the limit off and does not mean "none allowed". The firings are still counted,
    // as the last check shows.
    _engine->dailyLimit = 0;
    for (int i = 0; i < 7; ++i)
        _engine->upsert(_price(QStringLiteral("p%1").arg(i), 2000));
    _engine->onQuotes({{"XAUUSD", 1999}});
    _engine->onQuotes({{"XAUUSD", 2001}});
    QCOMPARE(_placed.size(), 7);
    QCOMPARE(_engine->dailyFiredCount(_engine->nowEpoch()), 7);
}

void TestTriggerEngine::serviceHeldOrderIsNotPlaced()
{
    _hookUp();
    ConditionalOrder held = _price("p1", 2000);
    // The service holds this order under its own id and watches the price itself; placing it from
    // here as well would open it twice.
    held.cloudSynced = true;
    held.cloudId = QStringLiteral("9001");
    _engine->upsert(held);
    _engine->onQuotes({{"XAUUSD", 1999}});
    // Taken after the first batch, so the difference below belongs to the crossing alone.
    const int before = _changes;
    _engine->onQuotes({{"XAUUSD", 2001}});
    QVERIFY(_placed.isEmpty());
    QVERIFY(_fired.isEmpty());
    QCOMPARE(_engine->find("p1")->status, TriggerStatus::armed);
    QCOMPARE(_changes, before + 1); // saved and told, nothing else
}

void TestTriggerEngine::refusedConfirmationRearms()
{
    _hookUp();
    QStringList asked;
    _engine->confirmFire = [&asked](ConditionalOrder order) -> QCoro::Task<bool> {
        // The order is already marked fired while the question is open, so further crossings
        // cannot queue it a second time.
        asked << order.id + ":" + triggerStatusName(order.status);
        co_return false;
    };
    ConditionalOrder order = _price("p1", 2000);
    // Traces of an earlier attempt. A refusal is no attempt of its own, so both values have to
    // come back unchanged.
    order.firedEpoch = 1700000000;
    order.lastError = QStringLiteral("order_failed");
    _engine->upsert(order);
    _engine->onQuotes({{"XAUUSD", 1999}});
    _engine->onQuotes({{"XAUUSD", 2001}});
    QCOMPARE(asked, QStringList{"p1:fired"});
    QVERIFY(_placed.isEmpty());
    const ConditionalOrder after = *_engine->find("p1");
    QCOMPARE(after.status, TriggerStatus::armed);
    QCOMPARE(after.firedEpoch, std::optional<qint64>(1700000000));
    QCOMPARE(after.lastError, std::optional<QString>("order_failed"));
}

void TestTriggerEngine::raisingHookFreesTheQueue()
{
    _hookUp();
    bool raise = true;
    // Throws inside the coroutine, the way a dialog that cannot be shown would. The engine has to
    // log it and let go of the queue, or no later order would ever fire.
    _engine->confirmFire = [&raise](ConditionalOrder) -> QCoro::Task<bool> {
        if (raise)
            throw std::runtime_error("dialog failed");
        co_return true;
    };
    _engine->upsert(_price("p1", 2000));
    // A target above 2001, so the failing batch does not queue this order and the next batch can
    // test the queue with it.
    _engine->upsert(_price("p2", 3000));
    _engine->onQuotes({{"XAUUSD", 1999}});
    QTest::ignoreMessage(QtDebugMsg, "[TriggerEngine] fire failed: dialog failed");
    _engine->onQuotes({{"XAUUSD", 2001}});
    QVERIFY(!_engine->pumping());
    QVERIFY(_placed.isEmpty());
    QCOMPARE(_engine->find("p1")->status, TriggerStatus::fired); // armed again at the next load

    raise = false;
    // Crosses p2's target for the first time; p1 stays out of it, as it is no longer armed.
    _engine->onQuotes({{"XAUUSD", 3001}});
    QCOMPARE(_placed, QStringList{"p2"});
    QVERIFY(!_engine->pumping());
}

void TestTriggerEngine::changesDuringConfirmation_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<std::optional<QString>>("status"); // none: the order is gone
    QTest::addColumn<QStringList>("fired");
    QTest::newRow("deleted") << "delete" << std::optional<QString>() << QStringList();
    // The order belongs to A, so with B signed in it is armed again for its owner, and B is told
    // nothing.
    QTest::newRow("login switched") << "switch" << std::optional<QString>("armed") << QStringList();
    QTest::newRow("paused by the user")
        << "pause" << std::optional<QString>("paused") << QStringList();
    // Unlike a switch of login, signing out is reported and leaves an error on the order.
    QTest::newRow("signed out") << "signOut" << std::optional<QString>("armed")
                                << QStringList{"p1 fail not_logged_in"};
    QTest::newRow("nothing changed")
        << "none" << std::optional<QString>("done") << QStringList{"p1 ok -"};
}

void TestTriggerEngine::changesDuringConfirmation()
{
    QFETCH(QString, change);
    QFETCH(std::optional<QString>, status);
    QFETCH(QStringList, fired);
    _hookUp();
    Gate gate;
    // p1 alone is held open. p2 is agreed to at once, so whether it is placed depends on the login
    // and not on an answer.
    _engine->confirmFire = [&gate](ConditionalOrder order) -> QCoro::Task<bool> {
        if (order.id != QLatin1String("p1"))
            co_return true;
        co_return co_await gate.wait();
    };
    _engine->upsert(_price("p1", 2000));
    _engine->upsert(_price("p2", 3000));
    _engine->onQuotes({{"XAUUSD", 1999}});
    _engine->onQuotes({{"XAUUSD", 2001}});
    QCOMPARE(gate.waiting, 1);
    _engine->onQuotes({{"XAUUSD", 3001}}); // queued behind the open confirmation
    // Still one: confirmations are asked one after the other, and p2 waits for p1's turn to end.
    QCOMPARE(gate.waiting, 1);

    if (change == "delete")
        _engine->remove("p1");
    else if (change == "switch")
        _engine->accountNumber = QStringLiteral("B");
    else if (change == "pause")
        _engine->setStatus("p1", TriggerStatus::paused);
    else if (change == "signOut")
        _engine->accountNumber.reset();
    // The answer is yes in each row, so where p1 is not placed, the change made meanwhile is the
    // reason. The engine has to look at the order and the login again after the wait.
    emit gate.opened(true);
    QTRY_VERIFY(!_engine->pumping());

    const auto after = _engine->find("p1");
    QCOMPARE(after ? std::optional(triggerStatusName(after->status)) : std::nullopt, status);
    // Keeps p1's reports apart from p2's, which has its own turn after it.
    QCOMPARE(_fired.filter(QRegularExpression("^p1 ")), fired);
    QVERIFY(!_placed.contains("p1") || change == "none");
    if (change == "signOut") {
        QCOMPARE(after->lastError, std::optional<QString>("not_logged_in"));
        QCOMPARE(_engine->find("p2")->status, TriggerStatus::armed); // drained, not placed
        QVERIFY(_placed.isEmpty());
    }
    if (change == "switch")
        QCOMPARE(_placed, QStringList()); // p2 is A's as well: not placed on B
}

void TestTriggerEngine::orderDeletedDuringPlacementStaysDeleted()
{
    _hookUp();
    Gate gate;
    _engine->executeOrder = [&gate](ConditionalOrder) -> QCoro::Task<std::optional<QString>> {
        // True from the gate becomes "no error", the form in which a hook reports success.
        const bool ok = co_await gate.wait();
        co_return ok ? std::nullopt : std::optional<QString>("order_failed");
    };
    _engine->upsert(_price("p1", 2000));
    _engine->onQuotes({{"XAUUSD", 1999}});
    _engine->onQuotes({{"XAUUSD", 2001}});
    QCOMPARE(gate.waiting, 1);
    // The placement is already out and cannot be called back by deleting the order here.
    _engine->remove("p1");
    emit gate.opened(true);
    QTRY_VERIFY(!_engine->pumping());
    QVERIFY(!_engine->find("p1"));
    // The placement did happen, so it is reported and counts towards the day's limit, although its
    // order no longer exists.
    QCOMPARE(_fired, QStringList{"p1 ok -"});
    QCOMPARE(_engine->dailyFiredCount(_engine->nowEpoch()), 1);
    // The late success must not write the order back into the store.
    QCOMPARE(JsonText::parse(_storeBytes()), Json::array());
}

void TestTriggerEngine::setStatusOfUnknownIdStillSaves()
{
    _hookUp();
    _engine->setStatus("nobody", TriggerStatus::paused);
    // An id that is not found changes no order, yet the store is written and the change is told
    // once.
    QCOMPARE(_changes, 1);
    QCOMPARE(JsonText::parse(_storeBytes()), Json::array());
}

// Gives the tests an application object with an event loop, on which QTRY_VERIFY and the time
// limit of a Gate depend.
QTEST_MAIN(TestTriggerEngine)
#include "tst_trigger_engine.moc"
