#include "services/desktop/single_instance.h"
#include "test_env.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QTest>

using SingleInstance::Decision;

class TestSingleInstance : public QObject {
    Q_OBJECT
private slots:
    void check_data();
    void check();
    void probeKnowsThisProgram();
};

void TestSingleInstance::check_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<int>("ageSeconds");
    QTest::addColumn<bool>("pidRunsThisProgram");
    QTest::addColumn<bool>("refused");
    QTest::newRow("no file") << false << 0 << false << false;
    QTest::newRow("young file") << true << 3 << false << true;
    QTest::newRow("9 s old") << true << 9 << false << true;
    QTest::newRow("modified in the future") << true << -60 << false << true;
    QTest::newRow("old file, dead pid") << true << 10 << false << false;
    QTest::newRow("old file, live instance") << true << 3600 << true << true;
}

void TestSingleInstance::check()
{
    QFETCH(bool, exists);
    QFETCH(int, ageSeconds);
    QFETCH(bool, pidRunsThisProgram);
    QFETCH(bool, refused);
    QTemporaryDir dir;
    const QString lock = dir.filePath("zoln_single.lock");
    const QByteArray before = "pid=4242\nts=1";
    if (exists) {
        writeFile(lock, before);
        QFile file(lock);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds),
                                 QFileDevice::FileModificationTime));
    }
    qint64 askedPid = 0;
    const auto probe = [&](qint64 pid) {
        askedPid = pid;
        return pidRunsThisProgram;
    };

    const qint64 startMs = QDateTime::currentMSecsSinceEpoch();
    QCOMPARE(SingleInstance::check(lock, probe), refused ? Decision::Exit : Decision::Run);
    if (refused) {
        QCOMPARE(readFile(lock), before); // a refused start writes nothing
        return;
    }
    if (exists)
        QCOMPARE(askedPid, qint64(4242));
    const QList<QByteArray> lines = readFile(lock).split('\n');
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], "pid=" + QByteArray::number(QCoreApplication::applicationPid()));
    QVERIFY(lines[1].startsWith("ts="));
    QVERIFY(lines[1].mid(3).toLongLong() >= startMs);
}

void TestSingleInstance::probeKnowsThisProgram()
{
    QVERIFY(SingleInstance::isInstanceOfThisProgram(QCoreApplication::applicationPid()));

    QProcess other;
    other.start("sleep", {"5"});
    QVERIFY(other.waitForStarted());
    QVERIFY(!SingleInstance::isInstanceOfThisProgram(other.processId()));
    other.kill();
    other.waitForFinished();
    QVERIFY(!SingleInstance::isInstanceOfThisProgram(999999999));
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
