// The start-up version check against the service double: the pop-up appears for a newer version
// only, at most once per run, and its download verifies the installer before starting it. The
// about dialog runs the same check at every opening.
#include "answers_handled.h"
#include "async_wait.h"
#include "service_double.h"
#include "services/desktop/download_helper.h"
#include "services/desktop/language_service.h"
#include "test_env.h"
#include "view_shot.h"
#include "widgets/shell/download_progress_dialog.h"
#include "widgets/shell/menu_actions.h"
#include "widgets/shell/menu_dialogs.h"
#include "widgets/shell/update_popup.h"
#include "zoln_desktop_app.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

const QString versionPath = QStringLiteral("/api/v1/app/version");

} // namespace

// Runs one whole application against one ServiceDouble for all cases. A case announces a version
// record to the double, starts a check from the main window or the about dialog, waits for the
// answer, then looks for dialogs among the window's children and counts the requests the double
// has seen. Because the application, the double and the once-per-run mark outlive a case, init()
// sets them back before each row.
class TestUpdatePopup : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void startupCheckDecides_data();
    void startupCheckDecides();
    void popupAtMostOncePerRun();
    void popupContent();
    void downloadVerifiedBeforeStart_data();
    void downloadVerifiedBeforeStart();
    void aboutDialogShowsResult_data();
    void aboutDialogShowsResult();

private:
    void announce(const Json &record);
    Json versionAsks() const; // the main window's own polls reach the double meanwhile
    template <typename T> T *shownDialog(const char *name);
    int dialogCount(const char *name) const;

    // Built in this order and taken down in reverse: the application works on the data folder and
    // talks to the double, so it has to go first.
    std::unique_ptr<TempAppData> _appData;
    std::unique_ptr<ServiceDouble> _double;
    std::unique_ptr<ZolnDesktopApp> _root;
};

void TestUpdatePopup::initTestCase()
{
    _appData = std::make_unique<TempAppData>();
    _double = std::make_unique<ServiceDouble>();
    QVERIFY(_double->start());
    // Made before the application starts, so the answer to the window's own check cannot slip by
    // uncounted. A late one would otherwise land in the first case and upset its counts.
    AnswersHandled startCheck(versionPath);
    _root = std::make_unique<ZolnDesktopApp>();
    _root->start();
    // Later cases compare English label texts.
    _root->language().setLocale("en");
    QVERIFY(QTest::qWaitForWindowExposed(_root->mainWindow()));
    // The window's own check, started after its first frame, has ended before the cases start.
    QTRY_COMPARE_WITH_TIMEOUT(startCheck.count, 1, 10000);
}

void TestUpdatePopup::cleanupTestCase()
{
    _root.reset();
    _double.reset();
    _appData.reset();
}

void TestUpdatePopup::init()
{
    // Dialogs are children of the main window, which lives on, so one left by an earlier case
    // would still be found by name. Deleting at once, rather than with deleteLater, means none is
    // left when the case begins.
    for (QDialog *open : _root->mainWindow()->findChildren<QDialog *>())
        delete open;
    // Without this, the first row that shows the pop-up would use up the one showing of the run,
    // and later cases would wait for it in vain.
    UpdatePopup::resetForTests();
    QVERIFY(_double->clearFaults());
    // The starting record offers nothing new; a case that wants an update announces its own.
    announce({{"latest_version", "0.19.76"}, {"has_update", false}});
}

void TestUpdatePopup::announce(const Json &record)
{
    // An answer without a "success" field counts as a refusal.
    QCOMPARE(_double->control("POST", "/_double/version", record).value("success", false), true);
}

// Finds a dialog by type and object name, but only a visible one, since a closed dialog can stay a
// child for a while. It gives null when there is none, so it can be polled inside QTRY_VERIFY.
template <typename T> T *TestUpdatePopup::shownDialog(const char *name)
{
    for (T *dialog : _root->mainWindow()->findChildren<T *>(name)) {
        if (dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// Hidden dialogs count too, which makes a count of 0 stricter than shownDialog() finding nothing:
// the dialog was not even created.
int TestUpdatePopup::dialogCount(const char *name) const
{
    return int(_root->mainWindow()->findChildren<QDialog *>(name).size());
}

Json TestUpdatePopup::versionAsks() const
{
    Json asks = Json::array();
    for (const Json &request : _double->requests())
        if (request.value("path", "") == "/api/v1/app/version")
            asks.push_back(request);
    return asks;
}

void TestUpdatePopup::startupCheckDecides_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QString>("fault"); // "": none; "500" or "malformed"
    QTest::addColumn<bool>("popup");
    // The running application is 0.19.76, as the about dialog case shows, so 0.19.77 is the
    // smallest step up.
    QTest::newRow("newer") << QByteArray(R"({"latest_version":"0.19.77","has_update":true})") << ""
                           << true;
    // The update flag alone is not enough: the version must also be higher than the running one.
    QTest::newRow("same") << QByteArray(R"({"latest_version":"0.19.76","has_update":true})") << ""
                          << false;
    // The parts are compared from the left: 18 is below 19, so the larger last part, 99 against
    // 76, does not count.
    QTest::newRow("older") << QByteArray(R"({"latest_version":"0.18.99","has_update":true})") << ""
                           << false;
    // The reverse of the two rows above: a higher version without the flag shows nothing either.
    QTest::newRow("newer without update flag")
        << QByteArray(R"({"latest_version":"1.0.0","has_update":false})") << "" << false;
    // A version must be text; the number 20 is not read as version 20.
    QTest::newRow("version is a number")
        << QByteArray(R"({"latest_version":20,"has_update":true})") << "" << false;
    // In this row and the next the record itself would bring up the pop-up, so only the fault on
    // the answer can keep it away.
    QTest::newRow("status 500") << QByteArray(R"({"latest_version":"0.20","has_update":true})")
                                << "500" << false;
    QTest::newRow("malformed answer")
        << QByteArray(R"({"latest_version":"0.20","has_update":true})") << "malformed" << false;
}

void TestUpdatePopup::startupCheckDecides()
{
    QFETCH(QByteArray, record);
    QFETCH(QString, fault);
    QFETCH(bool, popup);
    announce(JsonText::parse(record));
    if (fault == "500")
        QVERIFY(_double->setFault("/api/v1/app/version", "status", {{"status", 500}}));
    else if (fault == "malformed")
        QVERIFY(_double->setFault("/api/v1/app/version", "malformed"));
    _double->clearRequests();
    // Counting starts after the old requests are cleared and before the check is started, so both
    // counts below belong to this one check.
    AnswersHandled handled(versionPath);
    startVersionCheck(_root->mainWindow());
    // Waiting for the handled answer, not just for the request, gives the "no pop-up" rows their
    // meaning: before that moment there would be no pop-up in any row.
    QTRY_COMPARE(handled.count, 1);
    QCOMPARE(int(versionAsks().size()), 1);
    if (popup)
        QVERIFY(shownDialog<UpdatePopup>("updatePopup"));
    else
        QCOMPARE(dialogCount("updatePopup"), 0);
    // The double keeps the path without the query, which versionAsks() filters on, and the full
    // target with it, which must name the platform.
    const Json request = versionAsks().at(0);
    QCOMPARE(request.value("target", ""), "/api/v1/app/version?platform=desktop");
    QCOMPARE(request["headers"].value("accept", ""), "application/json");
}

void TestUpdatePopup::popupAtMostOncePerRun()
{
    announce({{"latest_version", "0.20.0"}, {"has_update", true}});
    _double->clearRequests();
    startVersionCheck(_root->mainWindow());
    // The second call comes while the first check is still under way, so it must not lead to a
    // second pop-up or request.
    startVersionCheck(_root->mainWindow());
    QTRY_VERIFY(shownDialog<UpdatePopup>("updatePopup"));
    // The pop-up is deleted after it closes; the QPointer turns null then, which the wait below
    // relies on.
    QPointer<UpdatePopup> popup = shownDialog<UpdatePopup>("updatePopup");
    QTest::mouseClick(popup->findChild<QPushButton *>("laterButton"), Qt::LeftButton);
    QTRY_VERIFY(!popup);
    startVersionCheck(_root->mainWindow());
    // A check of its own, asked after that call, is answered: an ask of the call came before it.
    QVERIFY(waitWithin(VersionCheck::check()));
    // One request comes from the three start calls together and one from the direct check, so the
    // call after the pop-up was closed did not ask at all.
    QCOMPARE(int(versionAsks().size()), 2);
    QCOMPARE(dialogCount("updatePopup"), 0);
    QVERIFY(UpdatePopup::updatePopupShown());
}

void TestUpdatePopup::popupContent()
{
    // Null release notes must fall back to the update log, and an empty address must leave out the
    // download button.
    announce({{"latest_version", "0.20.1"},
              {"has_update", true},
              {"release_notes", nullptr},
              {"update_log", "Faster charts"},
              {"download_url", ""}});
    startVersionCheck(_root->mainWindow());
    QTRY_VERIFY(shownDialog<UpdatePopup>("updatePopup"));
    UpdatePopup *popup = shownDialog<UpdatePopup>("updatePopup");
    QCOMPARE(popup->findChild<QLabel *>("latestVersion")->text(),
             QString("Latest version: v0.20.1"));
    QCOMPARE(popup->findChild<QLabel *>("releaseNotes")->text(), QString("Faster charts"));
    QVERIFY(!popup->findChild<QPushButton *>("downloadButton")); // no address, only "later"
    QVERIFY(!popup->closesOnOutsideClick());
    QVERIFY(popup->findChild<QLabel *>("releaseNotes")->isVisible());
    saveShot(popup, QStringLiteral("update_popup"));
}

void TestUpdatePopup::downloadVerifiedBeforeStart_data()
{
    QTest::addColumn<bool>("digestMatches");
    QTest::newRow("digest of the announced installer") << true;
    QTest::newRow("another digest") << false;
}

void TestUpdatePopup::downloadVerifiedBeforeStart()
{
    QFETCH(bool, digestMatches);
    QTemporaryDir home;
    // The download goes to the Downloads folder under the user's profile, so a temporary profile
    // keeps the test out of the real one and is removed with its files.
    ScopedEnv profile("USERPROFILE", home.path());
    // The double's download route serves these bytes for every installer name.
    const QByteArray installer = QByteArray("zoln-installer-body-").repeated(4096);
    // The digest is announced as hex text. In the second row it belongs to other bytes while the
    // double still serves the same installer, so only the comparison can fail.
    const QByteArray digest =
        QCryptographicHash::hash(digestMatches ? installer : QByteArray("other"),
                                 QCryptographicHash::Sha256)
            .toHex();
    announce({{"latest_version", "0.20.1"},
              {"has_update", true},
              {"download_url", "{host}/download/setup_0.20.1.exe"},
              {"installer_sha256", digest.toStdString()}});
    QStringList started;
    DownloadHelper::Policy &policy = DownloadHelper::policy();
    // The policy is shared by the whole process and taken by reference, so a copy is kept to put
    // back at the end.
    const DownloadHelper::Policy saved = policy;
    policy.allowLoopbackHttp = true;
    policy.startDelay = std::chrono::milliseconds(10);
    // Stands in for launching the installer: it notes the path and reports success, so no program
    // runs. The lambda holds a reference to the local list and must not stay in the policy after
    // this case.
    policy.startProgram = [&started](const QString &path, QString *) {
        started << path;
        return true;
    };

    startVersionCheck(_root->mainWindow());
    QTRY_VERIFY(shownDialog<UpdatePopup>("updatePopup"));
    QPointer<UpdatePopup> popup = shownDialog<UpdatePopup>("updatePopup");
    QTest::mouseClick(popup->findChild<QPushButton *>("downloadButton"), Qt::LeftButton);
    // A click on download closes the pop-up; from here the progress dialog carries the work.
    QTRY_VERIFY(!popup);
    const QString target = QDir(home.path()).filePath("Downloads/setup_0.20.1.exe");
    if (digestMatches) {
        // The start comes last, after download and check, so once it is seen the file can be read
        // in full. Comparing the whole list also proves there was just one start.
        QTRY_COMPARE(started, QStringList{target});
        QCOMPARE(readFile(target), installer);
    } else {
        // The start is refused and the file does not stay behind.
        auto *progress = _root->mainWindow()->findChild<DownloadProgressDialog *>();
        QVERIFY(progress);
        // The error text marks the end of the attempt. Checked any earlier, the empty list and the
        // missing files would prove nothing.
        QTRY_VERIFY(!progress->state()->errorText().isEmpty());
        QVERIFY(started.isEmpty());
        QVERIFY(!QFile::exists(target));
        // Neither the finished name nor the partial one may remain after a mismatch.
        QVERIFY(!QFile::exists(target + ".part"));
    }
    policy = saved;
}

void TestUpdatePopup::aboutDialogShowsResult_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<bool>("badge");
    QTest::addColumn<bool>("download");
    QTest::newRow("no update") << QByteArray(R"({"latest_version":"0.19.76","has_update":false})")
                               << false << false;
    // The badge depends on the version and the button on the address, so a newer version without
    // an address shows one and not the other.
    QTest::newRow("newer without address")
        << QByteArray(R"({"latest_version":"0.20.0","has_update":true,"download_url":""})") << true
        << false;
    QTest::newRow("newer with address")
        << QByteArray(R"({"latest_version":"0.20.0","has_update":true,
            "download_url":"{host}/downloads/setup_0.20.0.exe","release_notes":"Notes"})")
        << true << true;
}

void TestUpdatePopup::aboutDialogShowsResult()
{
    QFETCH(QByteArray, record);
    QFETCH(bool, badge);
    QFETCH(bool, download);
    announce(JsonText::parse(record));
    _double->clearRequests();
    for (int opening = 0; opening < 2; ++opening) {
        MenuActions::showAboutWithVersionCheck(_root->mainWindow());
        QPointer<AboutDialog> about = shownDialog<AboutDialog>("aboutDialog");
        QVERIFY(about);
        // The dialog is on screen before its check has ended; the labels are settled only after
        // that.
        QTRY_VERIFY(!about->checking());
        QCOMPARE(bool(about->findChild<QLabel *>("newBadge")), badge);
        // Exactly one of the two labels exists: the badge for a newer version, the other one if
        // there is none.
        QCOMPARE(bool(about->findChild<QLabel *>("isLatest")), !badge);
        if (!badge)
            QCOMPARE(about->findChild<QLabel *>("isLatest")->text(),
                     QString("You have the latest version"));
        QCOMPARE(bool(about->findChild<QPushButton *>("downloadButton")), download);
        QCOMPARE(about->findChild<QLabel *>("version")->text(), QString("Version: v0.19.76"));
        saveShot(about, QStringLiteral("about_") + QTest::currentDataTag());
        QTRY_VERIFY(about->findChild<QPushButton *>("closeButton")->isVisible());
        QTest::mouseClick(about->findChild<QPushButton *>("closeButton"), Qt::LeftButton);
        // The first dialog must be gone before the next opening, or shownDialog() could find it
        // again under the same name.
        QTRY_VERIFY(!about);
    }
    // Each opening asks again; the pop-up of the start-up check never appears from here.
    QCOMPARE(int(versionAsks().size()), 2);
    QCOMPARE(dialogCount("updatePopup"), 0);
}

QTEST_MAIN(TestUpdatePopup)
#include "tst_update_popup.moc"
