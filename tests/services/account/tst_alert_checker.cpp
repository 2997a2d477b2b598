/*
 * Feeds AlertChecker lists of price alerts and batches of bids, and checks which alerts fire, at
 * what price and with how many sounds. A case hands over the list with syncAlerts and then sends
 * batches through onQuotes; the order matters, because an alert fires on the step from not met to
 * met, which the checker remembers between batches. A missing list stands for a failed fetch and
 * differs from an empty one, which drops the alerts. Most cases use a Recorder, whose callbacks
 * collect the firings and count the sounds.
 */
#include "services/account/alert_checker.h"

#include <QTest>

#include <stdexcept>

using Entry = AlertChecker::Entry;

class TestAlertChecker : public QObject {
    Q_OBJECT
private slots:
    void firesOnCrossing_data();
    void firesOnCrossing();
    void syncKeepsOrForgetsStates_data();
    void syncKeepsOrForgetsStates();
    void failedFetchKeepsListAndStates();
    void soundFollowsHook_data();
    void soundFollowsHook();
    void hookFailuresStayInside();
    void alertKeys_data();
    void alertKeys();
};

namespace {
// The id and the target are taken as Json, so a case can pass whole numbers, fractions or text as
// they would stand in a reply.
Entry alert(const Json &id, const QString &symbol, const Json &target, const QString &direction)
{
    return {{"id", id},
            {"symbol", symbol.toStdString()},
            {"target", target},
            {"direction", direction.toStdString()}};
}

// Both callbacks hold this, so a Recorder must stay where it was made and not be copied or moved.
struct Recorder {
    AlertChecker checker{[this] { ++sounds; }};
    QList<double> fired;
    QList<Json> firedIds;
    int sounds = 0;
    Recorder()
    {
        checker.onTriggered = [this](const Entry &entry, double price) {
            fired.append(price);
            firedIds.append(entry.at("id"));
        };
    }
};
} // namespace

void TestAlertChecker::firesOnCrossing_data()
{
    QTest::addColumn<QString>("direction");
    QTest::addColumn<double>("target");
    QTest::addColumn<QList<double>>("bids"); // 0: no bid for the symbol in that batch
    QTest::addColumn<QList<double>>("fired");

    // 1.0990 is under the target, 1.1005 fires, 1.1010 is still met and stays quiet, 1.0995
    // re-arms the alert and 1.1001 fires it again.
    QTest::newRow("above: once, then re-armed by a lower bid")
        << "above" << 1.1 << QList<double>{1.0990, 1.1005, 1.1010, 1.0995, 1.1001}
        << QList<double>{1.1005, 1.1001};
    QTest::newRow("above: equal price is reached")
        << "above" << 1.1 << QList<double>{1.0, 1.1} << QList<double>{1.1};
    // 1.1 fires because equality counts, 1.05 stays quiet, 1.2 re-arms and 1.0 fires again.
    QTest::newRow("below: at or under the target")
        << "below" << 1.1 << QList<double>{1.2, 1.1, 1.05, 1.2, 1.0} << QList<double>{1.1, 1.0};
    QTest::newRow("empty direction counts as below")
        << "" << 1.1 << QList<double>{1.0} << QList<double>{1.0};
    // The direction is compared with its case: "ABOVE" is not "above", so 1.2 does nothing and 1.0
    // fires.
    QTest::newRow("other direction counts as below")
        << "ABOVE" << 1.1 << QList<double>{1.2, 1.0} << QList<double>{1.0};
    QTest::newRow("first batch already met fires")
        << "above" << 1.1 << QList<double>{1.2, 1.3} << QList<double>{1.2};
    // After the gap 1.3 finds the alert still marked as met, so there is no second firing.
    QTest::newRow("batch without the symbol keeps the state")
        << "above" << 1.1 << QList<double>{1.2, 0, 1.3} << QList<double>{1.2};
    QTest::newRow("batch without the symbol does not re-arm")
        << "below" << 1.1 << QList<double>{1.0, 0, 1.0} << QList<double>{1.0};
    // A bid of -1.0 would meet "below 0", so the empty result comes from the target being skipped
    // and not from the prices.
    QTest::newRow("target 0 is never checked")
        << "below" << 0.0 << QList<double>{-1.0, 0.5} << QList<double>{};
    QTest::newRow("negative target is never checked")
        << "above" << -1.0 << QList<double>{1.0} << QList<double>{};
}

void TestAlertChecker::firesOnCrossing()
{
    QFETCH(QString, direction);
    QFETCH(double, target);
    QFETCH(QList<double>, bids);
    QFETCH(QList<double>, fired);
    Recorder recorder;
    recorder.checker.syncAlerts(std::vector<Entry>{alert(7, "EURUSD", target, direction)});
    for (double bid : bids) {
        AlertChecker::Bids batch{{"XAUUSD", 2000.0}};
        // A 0 in the row leaves the symbol out of the batch instead of sending a price of 0, which
        // would meet a "below" alert. XAUUSD is in each batch, so the batch itself is not empty.
        if (bid != 0)
            batch.insert("EURUSD", bid);
        recorder.checker.onQuotes(batch);
    }
    QCOMPARE(recorder.fired, fired);
    QCOMPARE(recorder.sounds, fired.size());
}

void TestAlertChecker::syncKeepsOrForgetsStates_data()
{
    QTest::addColumn<QList<int>>("secondSync"); // ids handed over between the two batches
    QTest::addColumn<int>("firesAfter");        // how often alert 1 fires at the second batch

    QTest::newRow("same alerts keep their state") << QList<int>{1, 2} << 0;
    QTest::newRow("alert removed and added back fires again") << QList<int>{2} << 1;
    QTest::newRow("empty list in between fires again") << QList<int>{} << 1;
}

// Alert 1 fires in the first batch. The list is then swapped for the second one and back again
// before the same bids return. An alert missing from the middle list loses its state and fires
// anew, so its count ends at 1 + firesAfter.
void TestAlertChecker::syncKeepsOrForgetsStates()
{
    QFETCH(QList<int>, secondSync);
    QFETCH(int, firesAfter);
    Recorder recorder;
    const std::vector<Entry> both{alert(1, "EURUSD", 1.1, "above"),
                                  alert(2, "XAUUSD", 1900, "above")};
    recorder.checker.syncAlerts(both);
    const AlertChecker::Bids met{{"EURUSD", 1.2}, {"XAUUSD", 2000.0}};
    recorder.checker.onQuotes(met);
    QCOMPARE(recorder.fired.size(), 2);

    std::vector<Entry> second;
    // The ids start at 1 and the vector at 0.
    for (int id : secondSync)
        second.push_back(both.at(id - 1));
    recorder.checker.syncAlerts(second);
    recorder.checker.syncAlerts(both);
    recorder.checker.onQuotes(met);
    QCOMPARE(recorder.firedIds.count(Json(1)), 1 + firesAfter);
}

void TestAlertChecker::failedFetchKeepsListAndStates()
{
    Recorder recorder;
    recorder.checker.syncAlerts(std::vector<Entry>{alert(1, "EURUSD", 1.1, "above")});
    recorder.checker.onQuotes({{"EURUSD", 1.2}});
    recorder.checker.syncAlerts(std::nullopt); // the fetch failed
    QCOMPARE(recorder.checker.alerts().size(), size_t(1));
    // 1.25 is still above the target, so silence here shows that the state outlived the failed
    // fetch. The 1.0 below re-arms the alert and 1.3 fires it, which shows that the alert itself
    // is still being checked.
    recorder.checker.onQuotes({{"EURUSD", 1.25}});
    QCOMPARE(recorder.fired, QList<double>{1.2});
    recorder.checker.onQuotes({{"EURUSD", 1.0}});
    recorder.checker.onQuotes({{"EURUSD", 1.3}});
    QCOMPARE(recorder.fired, QList<double>({1.2, 1.3}));
}

void TestAlertChecker::soundFollowsHook_data()
{
    QTest::addColumn<int>("hook"); // 0 none, 1 true, 2 false, 3 throws
    QTest::addColumn<int>("sounds");
    QTest::newRow("no hook plays") << 0 << 1;
    QTest::newRow("hook says yes") << 1 << 1;
    QTest::newRow("hook says no") << 2 << 0;
    QTest::newRow("failing hook still plays") << 3 << 1;
}

void TestAlertChecker::soundFollowsHook()
{
    QFETCH(int, hook);
    QFETCH(int, sounds);
    Recorder recorder;
    if (hook == 1)
        recorder.checker.soundEnabled = [] { return true; };
    if (hook == 2)
        recorder.checker.soundEnabled = [] { return false; };
    if (hook == 3) {
        // A lambda that only throws would have the return type void, so bool is spelled out to fit
        // the hook.
        recorder.checker.soundEnabled = []() -> bool { throw std::runtime_error("no settings"); };
        QTest::ignoreMessage(QtDebugMsg, "[AlertChecker] sound hook failed: no settings");
    }
    recorder.checker.syncAlerts(std::vector<Entry>{alert(1, "EURUSD", 1.1, "above")});
    recorder.checker.onQuotes({{"EURUSD", 1.2}});
    QCOMPARE(recorder.sounds, sounds);
    // The hook decides about the sound alone; the alert fires in all four cases.
    QCOMPARE(recorder.fired, QList<double>{1.2});
}

// The hook throws for alert 1 and empties the list for alerts 2 and 3, all within one batch. The
// batch must still reach all three, and the list is empty only for what comes afterwards.
void TestAlertChecker::hookFailuresStayInside()
{
    AlertChecker checker([] {});
    QList<Json> fired;
    checker.onTriggered = [&](const Entry &entry, double) {
        fired.append(entry.at("id"));
        if (entry.at("id") == Json(1))
            throw std::runtime_error("pop-up failed");
        // A hook that hands over a new list must not disturb the batch being walked.
        checker.syncAlerts(std::vector<Entry>{});
    };
    checker.syncAlerts(std::vector<Entry>{alert(1, "EURUSD", 1.1, "above"),
                                          alert(2, "EURUSD", 1.15, "above"),
                                          alert(3, "XAUUSD", 1900, "above")});
    QTest::ignoreMessage(QtDebugMsg, "[AlertChecker] triggered hook failed: pop-up failed");
    checker.onQuotes({{"EURUSD", 1.2}, {"XAUUSD", 2000.0}});
    QCOMPARE(fired, QList<Json>({1, 2, 3}));
    QVERIFY(checker.alerts().empty());
}

// The key is the id, or the symbol when the id is null, then an underscore and the target. The
// target keeps its decimal point, so 2.0 gives "2.0" and not "2".
void TestAlertChecker::alertKeys_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("key");
    QTest::newRow("number id") << R"({"id":12,"symbol":"EURUSD","target":1.1})"
                               << "12_1.1";
    QTest::newRow("text id") << R"({"id":"a7","symbol":"EURUSD","target":1.1})"
                             << "a7_1.1";
    QTest::newRow("null id uses the symbol") << R"({"id":null,"symbol":"EURUSD","target":2.0})"
                                             << "EURUSD_2.0";
}

void TestAlertChecker::alertKeys()
{
    QFETCH(QString, entry);
    QFETCH(QString, key);
    QCOMPARE(AlertChecker::alertKey(Json::parse(entry.toStdString())), key);
}

QTEST_GUILESS_MAIN(TestAlertChecker)
#include "tst_alert_checker.moc"
