// The profile's folders and login stores with a link planted in their place: nothing is written
// where the link leads, the link is kept beside as "<name>.bad" with the user told, and the
// terminal goes on with a folder of its own.
#include "base/json.h"
#include "fake_secret_backend.h"
#include "services/account/auth_service.h"
#include "services/account/heartbeat_service.h"
#include "services/account/secret_store.h"
#include "services/desktop/chart_template_service.h"
#include "store_alert_log.h"
#include "test_env.h"
#include "widgets/chart_tools/chart_profiles.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using Kind = StoreAlerts::Alert::Kind;

namespace {

// Every entry below `folder`, with what each file holds.
QStringList contentsOf(const QString &folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        found << QDir(folder).relativeFilePath(path) + QLatin1Char('=') +
                     QString::fromUtf8(readFile(path));
    }
    found.sort();
    return found;
}

// What the terminal does that first uses the entry of the profile: it saves a template, saves a
// chart profile, or starts the login stores.
void use(const QString &entry)
{
    if (entry == QLatin1String("templates")) {
        ChartTemplateService templates;
        QVERIFY(templates.saveTemplate(QStringLiteral("autosave_XAGUSD_H4"),
                                       Json{{"symbol", "XAGUSD"}, {"period", "H4"}}));
    } else if (entry == QLatin1String("chart_profiles")) {
        const QString path =
            ChartProfiles::fileOf(ChartProfiles::profilesDir(), QStringLiteral("Morning"));
        const ChartProfiles::Failure failure =
            ChartProfiles::write(path, Json{{"tabs", Json::array()}}, QStringLiteral("Morning"),
                                 QDateTime::currentDateTime());
        QVERIFY2(!failure.failed(), qPrintable(failure.detail));
    } else {
        SecretStore secrets(std::make_unique<FakeSecretBackend>());
        HeartbeatService heartbeat;
        AuthService auth(nullptr, &secrets, &heartbeat);
        if (!auth.isRestored()) {
            QSignalSpy restored(&auth, &AuthService::restored);
            QVERIFY(restored.wait(15000));
        }
    }
}

} // namespace

class TestProfileFolders : public QObject {
    Q_OBJECT
private slots:
    void linkInTheProfileIsKeptAsideNotFollowed_data();
    void linkInTheProfileIsKeptAsideNotFollowed();
};

void TestProfileFolders::linkInTheProfileIsKeptAsideNotFollowed_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("targetExists");
    QTest::addColumn<QString>("written"); // the file the use leaves in the folder made anew
    QTest::newRow("templates, link to a folder elsewhere")
        << "templates" << true << "autosave_XAGUSD_H4.json";
    QTest::newRow("templates, link to nothing")
        << "templates" << false << "autosave_XAGUSD_H4.json";
    QTest::newRow("chart_profiles, link to a folder elsewhere")
        << "chart_profiles" << true << "Morning.json";
    QTest::newRow("chart_profiles, link to nothing") << "chart_profiles" << false << "Morning.json";
    QTest::newRow("auth.json, link to nothing") << "auth.json" << false << "";
    QTest::newRow("sessions.json, link to nothing") << "sessions.json" << false << "";
}

void TestProfileFolders::linkInTheProfileIsKeptAsideNotFollowed()
{
    QFETCH(QString, entry);
    QFETCH(bool, targetExists);
    QFETCH(QString, written);
    TempAppData appData;
    QVERIFY(QDir().mkpath(appData.zolnDir()));
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath(entry);
    if (targetExists)
        writeFile(target + QStringLiteral("/theirs.txt"), "theirs");
    const QStringList before = contentsOf(elsewhere.path());
    const QString path = appData.zolnFile(entry);
    QVERIFY(QFile::link(target, path));
    StoreAlertLog log;

    use(entry);
    if (QTest::currentTestFailed())
        return;

    QCOMPARE(contentsOf(elsewhere.path()), before);
    const QFileInfo kept(path + QStringLiteral(".bad"));
    QVERIFY(kept.isSymLink());
    QCOMPARE(kept.symLinkTarget(), QFileInfo(target).absoluteFilePath());
    QVERIFY(!QFileInfo(path).isSymLink());
    if (!written.isEmpty()) {
        QVERIFY(QFileInfo(path).isDir());
        QVERIFY(!readFile(QDir(path).filePath(written)).isEmpty());
    }
    const QList<StoreAlerts::Alert> told = log.about(path);
    QCOMPARE(told.size(), 1);
    QCOMPARE(told.first().kind, Kind::LinkKeptAside);
    QCOMPARE(told.first().keptAt, path + QStringLiteral(".bad"));
}

QTEST_MAIN(TestProfileFolders)
#include "tst_profile_folders.moc"
