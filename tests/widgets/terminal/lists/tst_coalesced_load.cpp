#include "widgets/terminal/lists/coalesced_load.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <qcoro/qcorosignal.h>

using namespace std::chrono_literals;

// Loads that run until the test ends them, with the time each started.
class Loads : public QObject {
    Q_OBJECT
public:
    QElapsedTimer clock;
    QList<qint64> startedAt; // ns on `clock`

    Loads() { clock.start(); }
    CoalescedLoad::Load load()
    {
        return [this]() -> QCoro::Task<> {
            Loads *loads = this;
            loads->startedAt << loads->clock.nsecsElapsed();
            emit loads->started();
            co_await qCoro(loads, &Loads::ended, 10s);
        };
    }
signals:
    void started();
    void ended();
};

// Asks of a list's load that come in a burst: however they are spread, one load in flight, one
// waiting, and never two starts closer than the window.
class TestCoalescedLoad : public QObject {
    Q_OBJECT
private slots:
    void burstIsOneMoreLoad_data();
    void burstIsOneMoreLoad();
    void askAfterTheWindowLoadsAtOnce();
};

void TestCoalescedLoad::burstIsOneMoreLoad_data()
{
    QTest::addColumn<bool>("whileRunning"); // else after the first load has ended
    QTest::newRow("asked while the load runs") << true;
    QTest::newRow("asked after it ended, within the window") << false;
}

void TestCoalescedLoad::burstIsOneMoreLoad()
{
    QFETCH(bool, whileRunning);
    Loads loads;
    CoalescedLoad coalesced(loads.load(), nullptr);
    QSignalSpy started(&loads, &Loads::started);
    coalesced.request();
    QCOMPARE(loads.startedAt.size(), 1); // the first ask loads at once
    if (!whileRunning) {
        emit loads.ended();
        QTRY_VERIFY(!coalesced.isRunning());
    }
    for (int i = 0; i < 150; ++i)
        coalesced.request();
    QCOMPARE(loads.startedAt.size(), 1);
    if (whileRunning)
        emit loads.ended();

    QVERIFY(started.wait(5000));
    QCOMPARE(loads.startedAt.size(), 2);
    // The loads' own clocks are read a moment apart: a millisecond of leeway.
    const auto apart = std::chrono::nanoseconds(loads.startedAt[1] - loads.startedAt[0]);
    QVERIFY2(apart >= CoalescedLoad::window - 1ms,
             qPrintable(QString::number(apart.count() / 1e6)));
    emit loads.ended();
    QTRY_VERIFY(!coalesced.isRunning()); // nothing more waits: no third load can follow
    QCOMPARE(loads.startedAt.size(), 2);
}

void TestCoalescedLoad::askAfterTheWindowLoadsAtOnce()
{
    Loads loads;
    CoalescedLoad coalesced(loads.load(), nullptr);
    coalesced.request();
    emit loads.ended();
    QTRY_VERIFY(std::chrono::nanoseconds(loads.clock.nsecsElapsed() - loads.startedAt[0]) >
                CoalescedLoad::window);
    coalesced.request(); // a lone event later on is shown without delay
    QCOMPARE(loads.startedAt.size(), 2);
    emit loads.ended();
}

QTEST_GUILESS_MAIN(TestCoalescedLoad)
#include "tst_coalesced_load.moc"
