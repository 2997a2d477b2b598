/*
 * Tests the lock file that keeps a second copy of the program from running.
 * SingleInstance::check() takes a path and a probe that says whether a pid belongs to this
 * program, and answers Run or Exit; on Run with a usable path it leaves its own pid and a time in
 * the file. The tests prepare the lock's place in temporary folders, with a chosen age, a link
 * where the lock belongs or a redirected environment, then look at the decision and at what is
 * left on disk. Qt Test pairs a _data() slot with its test by name.
 */
#include "services/desktop/single_instance.h"
#include "test_env.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <unistd.h>

using SingleInstance::Decision;

class TestSingleInstance : public QObject {
    Q_OBJECT
private slots:
    void check_data();
    void check();
    void probeKnowsThisProgram();
    void linkInTheLocksPlaceIsNotFollowed_data();
    void linkInTheLocksPlaceIsNotFollowed();
    void lockLivesInAFolderOfTheUsersOwn_data();
    void lockLivesInAFolderOfTheUsersOwn();
};

void TestSingleInstance::check_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<int>("ageSeconds");
    QTest::addColumn<bool>("pidRunsThisProgram");
    QTest::addColumn<bool>("refused");
    QTest::newRow("no file") << false << 0 << false << false;
    // Below 10 seconds of age the lock refuses the start although the probe would answer false, so
    // the pid has no say here.
    QTest::newRow("young file") << true << 3 << false << true;
    QTest::newRow("9 s old") << true << 9 << false << true;
    // An age of -60 puts the modification time a minute ahead; such a lock counts as young.
    QTest::newRow("modified in the future") << true << -60 << false << true;
    // At exactly 10 s the age no longer protects the lock and the probe decides: false lets the
    // start through, true in the next row refuses it.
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
    // This ts is ancient, yet the young rows are refused: the age comes from the file's
    // modification time, not from its text.
    const QByteArray before = "pid=4242\nts=1";
    if (exists) {
        writeFile(lock, before);
        // The time is set after the content, since writing moves the modification time to now.
        QFile file(lock);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds),
                                 QFileDevice::FileModificationTime));
    }
    // Stays 0 unless check() calls the probe, so the later comparison with 4242 proves that the
    // pid was read from the old lock.
    qint64 askedPid = 0;
    const auto probe = [&](qint64 pid) {
        askedPid = pid;
        return pidRunsThisProgram;
    };

    // Taken before the call, so the ts that check() writes can't be smaller. A value in seconds
    // would fall far below it, which pins the unit to milliseconds.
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
    // A live process of another program: being alive is not enough for the probe.
    other.start("sleep", {"5"});
    QVERIFY(other.waitForStarted());
    QVERIFY(!SingleInstance::isInstanceOfThisProgram(other.processId()));
    other.kill();
    other.waitForFinished();
    // Above Linux's pid ceiling of 4194304, so no process there can hold it.
    QVERIFY(!SingleInstance::isInstanceOfThisProgram(999999999));
}

void TestSingleInstance::linkInTheLocksPlaceIsNotFollowed_data()
{
    QTest::addColumn<bool>("targetExists");
    QTest::newRow("link to a file") << true;
    // A write through a dangling link would create its target, so the missing file needs a row of
    // its own.
    QTest::newRow("link to nothing yet") << false;
}

void TestSingleInstance::linkInTheLocksPlaceIsNotFollowed()
{
    QFETCH(bool, targetExists);
    QTemporaryDir dir;
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath("orders.csv");
    if (targetExists) {
        writeFile(target, "ticket,lots\n1,0.10\n");
        QFile file(target); // old enough that the lock would be written, were it followed
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                 QFileDevice::FileModificationTime));
    }
    const QString lock = dir.filePath("zoln_single.lock");
    QVERIFY(QFile::link(target, lock));

    // Run alone proves little, since a followed link would give it too. The checks below tell the
    // cases apart: the target is untouched and a plain file stands where the link was.
    QCOMPARE(SingleInstance::check(lock, [](qint64) { return false; }), Decision::Run);
    QCOMPARE(QFile::exists(target), targetExists);
    if (targetExists)
        QCOMPARE(readFile(target), QByteArray("ticket,lots\n1,0.10\n"));
    QVERIFY(!QFileInfo(lock).isSymLink());
    QVERIFY(readFile(lock).startsWith(
        "pid=" + QByteArray::number(QCoreApplication::applicationPid()) + '\n'));
}

void TestSingleInstance::lockLivesInAFolderOfTheUsersOwn_data()
{
    QTest::addColumn<QString>("runtime");  // "private", "open" or none
    QTest::addColumn<QString>("fallback"); // the temporary folder's "zoln-<uid>": none or "open"
    QTest::addColumn<QString>("lockIn");   // "runtime", "fallback" or "" (no lock)
    QTest::newRow("the runtime folder") << "private"
                                        << ""
                                        << "runtime";
    QTest::newRow("no runtime folder") << ""
                                       << ""
                                       << "fallback";
    QTest::newRow("a runtime folder others may enter") << "open"
                                                       << ""
                                                       << "fallback";
    QTest::newRow("a fallback others may enter") << ""
                                                 << "open"
                                                 << "";
}

void TestSingleInstance::lockLivesInAFolderOfTheUsersOwn()
{
    QFETCH(QString, runtime);
    QFETCH(QString, fallback);
    QFETCH(QString, lockIn);
    // QTemporaryDir makes its folder for the owner alone, so the "private" row needs no further
    // setup.
    QTemporaryDir runtimeDir;
    QTemporaryDir temp;
    // Owner and others but not the group, which is mode 0707.
    const auto open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                      QFile::WriteOther | QFile::ExeOther;
    if (runtime == "open")
        QVERIFY(QFile::setPermissions(runtimeDir.path(), open));
    const QString own = QDir(temp.path()).filePath(QStringLiteral("zoln-%1").arg(::getuid()));
    if (fallback == "open") {
        QVERIFY(QDir().mkdir(own));
        QVERIFY(QFile::setPermissions(own, open));
    }
    ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", runtime.isEmpty() ? QString() : runtimeDir.path());
    // On Unix QDir::tempPath() follows TMPDIR, so the fallback folder lands inside temp.
    ScopedEnv tempEnv("TMPDIR", temp.path());

    const QString lock = SingleInstance::lockFilePath();
    // A fallback folder open to others is turned down: the path is empty, check() still lets the
    // program run, and nothing appears in the folder.
    if (lockIn.isEmpty()) {
        QVERIFY(lock.isEmpty());
        QCOMPARE(SingleInstance::check(lock), Decision::Run);
        QCOMPARE(QDir(own).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
        return;
    }
    const QString folder = lockIn == "runtime" ? runtimeDir.path() : own;
    QCOMPARE(lock, QDir(folder).filePath("zoln_single.lock"));
    // Qt adds the User flags for whoever is asking, so they are masked out and exactly mode 0700
    // must remain. check() has not run yet, so in the fallback rows lockFilePath() itself must
    // have created the folder.
    QCOMPARE(QFileInfo(folder).permissions() &
                 ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(SingleInstance::check(lock), Decision::Run);
    QVERIFY(QFile::exists(lock));
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
