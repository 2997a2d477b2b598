// The program as a whole: start order and the single-instance rule, with real processes.
#include "test_env.h"

#include <QFile>
#include <QProcess>
#include <QTest>

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void secondStart_data();
    void secondStart();
};

namespace {
struct Program {
    QProcess process;
    Program(const QString &appData, const QString &temp)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("APPDATA", appData);
        env.insert("TMPDIR", temp);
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

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
