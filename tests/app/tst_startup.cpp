// The program as a whole: start order, the single-instance rule and stores too large to be real,
// with real processes.
#include "base/json_file.h"
#include "test_env.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void secondStart_data();
    void secondStart();
    void oversizedStoreIsKeptAside_data();
    void oversizedStoreIsKeptAside();
};

namespace {
struct Program {
    QProcess process;
    Program(const QString &appData, const QString &temp)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("APPDATA", appData);
        env.insert("TMPDIR", temp);
        // The lock lives in the runtime folder: each start of a test gets one of its own.
        env.insert("XDG_RUNTIME_DIR", temp);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(ZOLN_DESKTOP_PATH, {});
    }
    ~Program()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
};
} // namespace

void TestStartup::secondStart_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<bool>("secondRuns");
    QTest::newRow("default refuses") << QByteArray() << false;
    QTest::newRow("text true is not true")
        << QByteArray(R"({"allow_multi_instance":"true"})") << false;
    QTest::newRow("allowed") << QByteArray(R"({"allow_multi_instance":true})") << true;
}

void TestStartup::secondStart()
{
    QFETCH(QByteArray, settings);
    QFETCH(bool, secondRuns);
    TempAppData appData;
    QTemporaryDir temp;
    if (!settings.isEmpty())
        writeFile(appData.zolnFile("settings.json"), settings);
    const QString lock = temp.filePath("zoln_single.lock");

    Program first(appData.path(), temp.path());
    QVERIFY(first.process.waitForStarted());
    // The language file is written by the running root, so this tells the first start got past
    // its lock step.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(appData.zolnFile("lang_debug.log")), 10000);
    QCOMPARE(QFile::exists(lock), !secondRuns);

    Program second(appData.path(), temp.path());
    QVERIFY(second.process.waitForStarted());
    const bool ended = second.process.waitForFinished(secondRuns ? 1500 : 10000);
    QCOMPARE(ended, !secondRuns);
    if (ended) {
        QCOMPARE(second.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.process.exitCode(), 0);
    }
    QCOMPARE(first.process.state(), QProcess::Running);
}

void TestStartup::oversizedStoreIsKeptAside_data()
{
    QTest::addColumn<QString>("store");
    QTest::newRow("settings") << "settings.json";
    QTest::newRow("login") << "auth.json";
    QTest::newRow("theme") << "theme.json";
}

void TestStartup::oversizedStoreIsKeptAside()
{
    QFETCH(QString, store);
    TempAppData appData;
    QTemporaryDir temp;
    // A valid object past the cap: read whole, it would hold the start up for nothing.
    const QByteArray content = R"({"allow_multi_instance":true,"isDark":false,"pad":")" +
                               QByteArray(JsonFile::maxStoreBytes, 'x') + R"("})";
    writeFile(appData.zolnFile(store), content);

    Program program(appData.path(), temp.path());
    QVERIFY(program.process.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(appData.zolnFile(store + ".bad")), 15000);
    QCOMPARE(QFileInfo(appData.zolnFile(store + ".bad")).size(), content.size());
    // The start goes on with the defaults: the settings' default writes the lock.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(appData.zolnFile("lang_debug.log")), 10000);
    QVERIFY(QFile::exists(temp.filePath("zoln_single.lock")));
    QCOMPARE(program.process.state(), QProcess::Running);
}

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
