/*
 * Runs HeartbeatService against a service double and compares three views of the same beats: the
 * service's counters, its beatFinished signal and the lines in its log file. One double and one
 * token serve the whole class, while faults are cleared between tests. Signal spies are attached
 * before start(), so that no finished beat is missed. The beats need a running event loop, which
 * the waiting macros and the spies' wait() provide.
 */
#include "double_session.h"
#include "services/account/heartbeat_service.h"
#include "test_env.h"

#include <QFloat16> // QCOMPARE of a Json weighs qfloat16 overloads
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

class TestHeartbeatService : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    // Qt Test calls this after each test function and each data row, so a fault set for one row
    // can't change the answers the next one gets.
    void cleanup() { QVERIFY(_double.clearFaults()); }

    void emptyTokenDoesNothing();
    void secondStartKeepsTheTimer();
    void beatsFollowTheTimer();
    void rejectedAndFailedBeatsAreCounted_data();
    void rejectedAndFailedBeatsAreCounted();
    void beatOnItsWayFinishesAfterStop();
    void withoutAppDataNothingIsWritten();

private:
    QStringList logLines(const TempAppData &appData) const
    {
        // Skipping empty parts drops the piece after a final newline and turns an empty file into
        // an empty list, which the isEmpty() and line count checks rely on.
        return QString::fromUtf8(readFile(appData.zolnFile("heartbeat_debug.log")))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    ServiceDouble _double;
    QString _token;
};

void TestHeartbeatService::initTestCase()
{
    QVERIFY(_double.start());
    _token = doubleToken(_double);
    QVERIFY(!_token.isEmpty());
}

void TestHeartbeatService::emptyTokenDoesNothing()
{
    // An app data folder is in place, so an empty log means that start() wrote nothing, not that
    // it had nowhere to write.
    TempAppData appData;
    HeartbeatService heartbeat;
    heartbeat.start(1001, QString());
    QVERIFY(!heartbeat.isRunning());
    QCOMPARE(heartbeat.beatCount, 0);
    QVERIFY(logLines(appData).isEmpty());
}

void TestHeartbeatService::secondStartKeepsTheTimer()
{
    TempAppData appData;
    HeartbeatService heartbeat;
    QSignalSpy beats(&heartbeat, &HeartbeatService::beatFinished);
    heartbeat.start(1001, _token);
    heartbeat.start(1001, _token);
    QVERIFY(heartbeat.isRunning());
    // The interval is 60 s and this wait ends after 10 s, so the timer can't have sent the second
    // beat: it comes from the second start().
    QTRY_COMPARE_WITH_TIMEOUT(beats.size(), 2, 10000);
    QCOMPARE(heartbeat.beatCount, 2);
    QCOMPARE(heartbeat.okCount, 2);
    QCOMPARE(heartbeat.lastStatus, std::optional<int>(200));

    const QStringList lines = logLines(appData);
    // value(0) yields an empty string when the log has no lines, so the check fails cleanly
    // instead of indexing out of range.
    QVERIFY(lines.value(0).contains(
        QRegularExpression(R"(^\[\d\d:\d\d:\d\d\] START userId=1001 interval=60s$)")));
    QVERIFY(lines.filter("START(skip,already) userId=1001").size() == 1);
    QCOMPARE(lines.filter(QRegularExpression(R"(BEAT ua=PIMO-ZOLN/0\.19\.76 \()")).size(), 2);
    QCOMPARE(lines.filter(QRegularExpression(R"(#\d 200 \d+ms total=\d ok=\d fail=0$)")).size(), 2);
    QVERIFY(!readFile(appData.zolnFile("heartbeat_debug.log")).contains(_token.toUtf8()));

    // Remembering the line count limits the next check to what stop() appends.
    const qsizetype written = logLines(appData).size();
    heartbeat.stop();
    QVERIFY(!heartbeat.isRunning());
    QCOMPARE(logLines(appData).mid(written).filter(QRegularExpression("STOP beatCount=2$")).size(),
             1);
}

void TestHeartbeatService::beatsFollowTheTimer()
{
    TempAppData appData;
    HeartbeatService heartbeat;
    heartbeat.setIntervalForTests(100ms);
    QSignalSpy beats(&heartbeat, &HeartbeatService::beatFinished);
    // The double's request list already holds earlier tests' traffic; the loop below starts at
    // this index to leave it out.
    const std::size_t answered = _double.requests().size();
    heartbeat.start(1001, _token);
    QTRY_VERIFY_WITH_TIMEOUT(beats.size() >= 3, 10000);
    heartbeat.stop();
    // This can be ahead of the spy: with three beats answered and a fourth on its way, it is 4
    // while the spy holds 3.
    const int count = heartbeat.beatCount;

    // A heartbeat on the same interval, started after the stop, beats three times: the stopped
    // one's next tick was due well before its third.
    HeartbeatService later;
    later.setIntervalForTests(100ms);
    QSignalSpy laterBeats(&later, &HeartbeatService::beatFinished);
    // A different user gives a different path, so the filter on user 1001 below doesn't count
    // these beats.
    later.start(1002, _token);
    QTRY_VERIFY(laterBeats.size() >= 3);
    later.stop();
    QCOMPARE(heartbeat.beatCount, count);
    QTRY_COMPARE(int(beats.size()), count); // a beat on its way at the stop is answered too

    const Json sent = _double.requests();
    int beatsSent = 0;
    for (std::size_t i = answered; i < sent.size(); ++i) {
        if (sent[i]["path"] != "/api/v1/users/1001")
            continue;
        ++beatsSent;
        QCOMPARE(JsonText::textOf(sent[i]["headers"]["authorization"]), "Bearer " + _token);
    }
    QCOMPARE(beatsSent, count);
}

void TestHeartbeatService::rejectedAndFailedBeatsAreCounted_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("shown");
    QTest::newRow("401 is only a failure") << "status" << 401 << "401";
    QTest::newRow("500") << "status" << 500 << "500";
    // Status 0 stands for no HTTP answer: the fault is then set without a status, lastStatus must
    // be empty and the log shows ERR.
    QTest::newRow("no connection") << "drop" << 0 << "ERR";
}

void TestHeartbeatService::rejectedAndFailedBeatsAreCounted()
{
    QFETCH(QString, mode);
    QFETCH(int, status);
    QFETCH(QString, shown);
    TempAppData appData;
    Json options{{"count", -1}};
    if (status)
        options["status"] = status;
    QVERIFY(_double.setFault("/api/v1/users/{id}", mode, options));
    HeartbeatService heartbeat;
    QSignalSpy beats(&heartbeat, &HeartbeatService::beatFinished);
    heartbeat.start(1001, _token);
    // wait() only sees signals emitted while it runs, so this relies on start() returning before
    // the beat finishes. The next beat is a full interval away, which keeps the failure count at
    // exactly 1.
    QVERIFY(beats.wait(10000));
    QCOMPARE(heartbeat.failCount, 1);
    QCOMPARE(heartbeat.okCount, 0);
    QCOMPARE(heartbeat.lastStatus, status ? std::optional<int>(status) : std::nullopt);
    QCOMPARE(logLines(appData).filter(QStringLiteral("#1 %1 ").arg(shown)).size(), 1);
    QVERIFY(heartbeat.isRunning()); // nothing else changes
    heartbeat.stop();
}

void TestHeartbeatService::beatOnItsWayFinishesAfterStop()
{
    TempAppData appData;
    QVERIFY(_double.setFault("/api/v1/users/{id}", "stall", {{"delay_ms", 300}, {"count", 1}}));
    HeartbeatService heartbeat;
    QSignalSpy beats(&heartbeat, &HeartbeatService::beatFinished);
    // stop() follows with no event loop turn in between and the answer is stalled, so the beat is
    // still open when the service stops. It must still be counted and logged.
    heartbeat.start(1001, _token);
    heartbeat.stop();
    QVERIFY(beats.wait(10000));
    QCOMPARE(heartbeat.okCount, 1);
    QCOMPARE(logLines(appData).filter("#1 200 ").size(), 1);
    QVERIFY(!heartbeat.userId());
}

void TestHeartbeatService::withoutAppDataNothingIsWritten()
{
    TempWorkingDir dir;
    HeartbeatService heartbeat;
    QSignalSpy beats(&heartbeat, &HeartbeatService::beatFinished);
    heartbeat.start(1001, _token);
    QVERIFY(beats.wait(10000));
    QCOMPARE(heartbeat.okCount, 1);
    // Hidden files and folders are listed too, so a stray log or a newly made folder is noticed.
    // Without NoDotAndDotDot the list would hold "." and ".." and never be empty.
    QVERIFY(QDir(dir.path())
                .entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot)
                .isEmpty());
    heartbeat.stop();
}

QTEST_GUILESS_MAIN(TestHeartbeatService)
#include "tst_heartbeat_service.moc"
