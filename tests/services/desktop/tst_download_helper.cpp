/*
 * Runs installer downloads against a local HTTP double and checks what each one leaves behind:
 * outcome, error text, files, started program and dialog. A Run supplies a temporary user profile
 * and records progress, starts and cancels; its replacement for startProgram only notes the path,
 * so nothing is launched. The tests share one server and the process-wide
 * DownloadHelper::policy(). init() therefore clears faults and leftover dialogs and resets three
 * policy fields before each test, while startProgram is set by each Run. Table tests check the
 * rules for file names, addresses and signers without downloading.
 */
#include "async_wait.h"
#include "service_double.h"
#include "services/desktop/installer_integrity.h"
#include "test_env.h"
#include "widgets/shell/download_progress_dialog.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFloat16> // QCOMPARE of a Json weighs qfloat16 overloads
#include <QPushButton>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <qcoro/qcorotask.h>

using Outcome = DownloadHelper::Outcome;
// The outcome is a column of the downloads table, and QTest stores columns as QVariant, so the
// enum has to be known to the meta-type system.
Q_DECLARE_METATYPE(DownloadHelper::Outcome)

class TestDownloadHelper : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void namesFiles_data();
    void namesFiles();
    void refusesAddresses_data();
    void refusesAddresses();
    void downloads_data();
    void downloads();
    void httpRefusedWithoutTestSwitch();
    void cancelMidwayLeavesNothing();
    void cancelBeforeStartPreventsStart();
    void escAndCloseCancel_data();
    void escAndCloseCancel();
    void goneHolderCancels();
    void verifiesOffTheUiThread();
    void publisherRule_data();
    void publisherRule();

private:
    ServiceDouble _double; // also the API host, so its host is the service's own
    QString _base;
};

namespace {
// The bytes of every installer the double serves (its installerBody()).
QByteArray installerBody()
{
    // The text has 20 bytes, so the body is 20 * 4096 = 81920 bytes. It must stay identical to
    // what the double sends, or goodDigest() no longer matches any download.
    return QByteArray("zoln-installer-body-").repeated(4096);
}

QString goodDigest()
{
    // toHex() gives 64 lower-case digits. downloads() passes them in upper case, which also proves
    // that the comparison ignores letter case.
    return QString::fromLatin1(
        QCryptographicHash::hash(installerBody(), QCryptographicHash::Sha256).toHex());
}

// Finds the dialog by object name among the top-level windows. A closed dialog may still exist
// until it is deleted, so only a visible one counts, and null means that none is showing.
QWidget *downloadDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("downloadDialog") && widget->isVisible())
            return widget;
    }
    return nullptr;
}

// Clicks the button as a user would. QVERIFY returns only from this helper, so after a failure
// here the calling handler still goes on.
void pressCancel()
{
    QWidget *dialog = downloadDialog();
    QVERIFY(dialog);
    QTest::mouseClick(dialog->findChild<QPushButton *>("cancel"), Qt::LeftButton);
}

// One download with recorded progress, starts and cancels.
struct Run {
    TempAppData appData;
    QTemporaryDir profile;
    // Takes its path from profile, so profile has to stay declared before it: members are
    // initialised in declaration order.
    ScopedEnv userProfile{"USERPROFILE", profile.path()};
    DownloadProgress state;
    QList<double> progress;
    QStringList started;
    int cancels = 0;

    Run()
    {
        // The replacement reports success without running anything. It captures this Run, so the
        // Run has to live until its download has ended.
        DownloadHelper::policy().startProgram = [this](const QString &path, QString *) {
            started.append(path);
            return true;
        };
        QObject::connect(&state, &DownloadProgress::changed, &state, [this] {
            // Repeats of the last value are dropped: 0, 0.5, 0.5, 1 is kept as 0, 0.5, 1. The
            // first value is recorded whatever it is, so last() is not called on an empty list.
            if (progress.isEmpty() || progress.last() != state.progress())
                progress.append(state.progress());
        });
    }
    Outcome download(const QString &url, const QString &digest)
    {
        // An expired wait gives an empty optional and is turned into Failed. A test that expects
        // Failed must therefore check the error text too, since the outcome alone would not tell a
        // refusal from a hang.
        return waitWithin(DownloadProgressDialog::downloadAndInstall(nullptr, QUrl(url), digest,
                                                                     &state, [this] { ++cancels; }),
                          20000)
            .value_or(Outcome::Failed);
    }
    QString downloads() const { return profile.filePath("Downloads"); }
    // A folder that was never created lists as empty, so "no files" also holds for a download
    // refused before it touched the disk.
    QStringList files() const { return QDir(downloads()).entryList(QDir::Files); }
};
} // namespace

void TestDownloadHelper::initTestCase()
{
    // The base address is read only after the server has started. If the start fails, QTest skips
    // all the test functions.
    QVERIFY(_double.start());
    _base = _double.baseUrl();
}

void TestDownloadHelper::cleanupTestCase() {}

// QTest calls this before every data row as well as every plain test, so a fault or policy change
// made by one row cannot reach the next.
void TestDownloadHelper::init()
{
    QVERIFY(_double.clearFaults());
    DownloadHelper::policy().allowLoopbackHttp = true;
    DownloadHelper::policy().startDelay = std::chrono::milliseconds(10);
    // Restoring the real check matters most after verifiesOffTheUiThread(), whose replacement
    // refers to local variables of that test.
    DownloadHelper::policy().verify = InstallerIntegrity::verify;
    // downloads() ends with its dialog still open. Left there, it could be the one
    // downloadDialog() returns in a later test.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("downloadDialog"))
            widget->close();
    }
}

void TestDownloadHelper::namesFiles_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "https://h/dl/setup_0.20.1.exe"
                           << "setup_0.20.1.exe";
    QTest::newRow("query and fragment dropped") << "https://h/dl/setup.exe?sig=a/b&x=1#top"
                                                << "setup.exe";
    // The name is taken after decoding: "x%2F..%2Fsetup.exe" becomes "x/../setup.exe", and only
    // the part behind the last slash stays. An encoded separator can thus not steer the file out
    // of the Downloads folder.
    QTest::newRow("encoded slash") << "https://h/dl/x%2F..%2Fsetup.exe"
                                   << "setup.exe";
    QTest::newRow("encoded backslash") << "https://h/dl/..%5C..%5Csetup.exe"
                                       << "setup.exe";
    // Decodes to "set:up?.exe"; each character Windows forbids in file names becomes an
    // underscore.
    QTest::newRow("forbidden characters") << "https://h/dl/set%3Aup%3F.exe"
                                          << "set_up_.exe";
    QTest::newRow("trailing dots") << "https://h/dl/setup.exe.."
                                   << "setup.exe";
    // An empty result means that no usable name is left. The "no file name" row of downloads()
    // shows the download then failing with download_name_refused.
    QTest::newRow("folder only") << "https://h/dl/"
                                 << "";
    QTest::newRow("no path") << "https://h"
                             << "";
    QTest::newRow("parent reference") << "https://h/dl/%2E%2E"
                                      << "";
    // Decodes to ". .", which has nothing left once dots and blanks are dropped from its end.
    QTest::newRow("dots and blanks") << "https://h/dl/.%20."
                                     << "";
}

void TestDownloadHelper::namesFiles()
{
    QFETCH(QString, url);
    QFETCH(QString, name);
    QCOMPARE(DownloadHelper::installerFileName(QUrl(url)), name);
}

void TestDownloadHelper::refusesAddresses_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("loopbackHttp");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("https on the service host") << "https://127.0.0.1/dl/a.exe" << false << true;
    QTest::newRow("https, host in other case") << "https://API.zoln.test/a.exe" << false << true;
    QTest::newRow("https on another host") << "https://evil.test/a.exe" << false << false;
    // The service's host is only the beginning of this one, so comparing by prefix would wrongly
    // accept it.
    QTest::newRow("service host as a subdomain")
        << "https://api.zoln.test.evil.test/a.exe" << false << false;
    QTest::newRow("http refused") << "http://127.0.0.1/a.exe" << false << false;
    QTest::newRow("http on loopback in tests") << "http://127.0.0.1:81/a.exe" << true << true;
    // The host is the service's own here, yet plain http stays refused: the test switch opens
    // loopback addresses only.
    QTest::newRow("http elsewhere even in tests") << "http://api.zoln.test/a.exe" << true << false;
    QTest::newRow("file scheme") << "file:///tmp/a.exe" << true << false;
    QTest::newRow("ftp") << "ftp://127.0.0.1/a.exe" << true << false;
}

void TestDownloadHelper::refusesAddresses()
{
    QFETCH(QString, url);
    QFETCH(bool, loopbackHttp);
    QFETCH(bool, allowed);
    DownloadHelper::policy().allowLoopbackHttp = loopbackHttp;
    // For loopback and file rows the double is made the API host, so those rows turn on the scheme
    // rather than on a foreign host. All the others are measured against api.zoln.test.
    const bool loopback = QUrl(url).host() == "127.0.0.1" || QUrl(url).scheme() == "file";
    const ScopedEnv apiHost("ZOLN_API_HOST", loopback ? _base : "https://api.zoln.test");
    QCOMPARE(DownloadHelper::urlRefusal(QUrl(url)).isEmpty(), allowed);
}

void TestDownloadHelper::downloads_data()
{
    // Each row names a route, an optional fault and the digest handed over, followed by what must
    // remain afterwards. The digest column holds a keyword that downloads() turns into a real
    // value.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("fault");  // a fault mode of the double for the route, or empty
    QTest::addColumn<QString>("digest"); // "right", "wrong" or "none"
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("file"); // what stays in the Downloads folder
    QTest::addColumn<bool>("steps");   // progress must be shown between 0 and 1

    QTest::newRow("200 with length") << "/download/setup_0.20.1.exe"
                                     << ""
                                     << "right" << Outcome::Started << ""
                                     << "setup_0.20.1.exe" << false;
    QTest::newRow("slow body moves the bar") << "/download/setup.exe"
                                             << "slow_body"
                                             << "right" << Outcome::Started << ""
                                             << "setup.exe" << true;
    QTest::newRow("200 without length") << "/download/unsized/setup.exe"
                                        << ""
                                        << "right" << Outcome::Started << ""
                                        << "setup.exe" << false;
    QTest::newRow("query is not part of the name") << "/download/setup.exe?token=abc&v=2"
                                                   << ""
                                                   << "right" << Outcome::Started << ""
                                                   << "setup.exe" << false;
    QTest::newRow("404") << "/download/setup.exe"
                         << "status"
                         << "right" << Outcome::Failed << "download_failed: HTTP 404"
                         << "" << false;
    // The error column is empty although the outcome is Failed, because the text of a network
    // error is not fixed. downloads() then checks only the "download_failed: " prefix.
    QTest::newRow("broken transfer") << "/download/setup.exe"
                                     << "drop_mid_body"
                                     << "right" << Outcome::Failed << ""
                                     << "" << true;
    QTest::newRow("bad digest") << "/download/setup.exe"
                                << ""
                                << "wrong" << Outcome::Failed
                                << "download_failed: download_bad_digest"
                                << "" << false;
    QTest::newRow("no digest, no download")
        << "/download/setup.exe"
        << ""
        << "none" << Outcome::Failed << "download_failed: download_no_digest"
        << "" << false;
    // The first address is acceptable and the redirect leads away from it, so the address rule has
    // to be applied to the target as well as to the starting URL.
    QTest::newRow("redirect to another host")
        << "/download/away/setup.exe"
        << ""
        << "right" << Outcome::Failed << "download_failed: download_url_refused"
        << "" << false;
    QTest::newRow("no file name") << "/download/"
                                  << ""
                                  << "right" << Outcome::Failed
                                  << "download_failed: download_name_refused"
                                  << "" << false;
}

void TestDownloadHelper::downloads()
{
    QFETCH(QString, path);
    QFETCH(QString, fault);
    QFETCH(QString, digest);
    QFETCH(Outcome, outcome);
    QFETCH(QString, error);
    QFETCH(QString, file);
    QFETCH(bool, steps);
    // The slow body's second half is held long enough for a loaded machine to read the first.
    const Json options = fault == "status"      ? Json{{"status", 404}}
                         : fault == "slow_body" ? Json{{"delay_ms", 2000}}
                                                : Json{{"delay_ms", 300}};
    if (!fault.isEmpty())
        QVERIFY(_double.setFault("/download/{name}", fault, options));
    Run run;
    // The wrong digest is well formed, 64 zeros, so it fails in the comparison and not for its
    // shape. The missing one is a null string.
    const QString expected = digest == "right"   ? goodDigest().toUpper()
                             : digest == "wrong" ? QString(64, '0')
                                                 : QString();
    QCOMPARE(run.download(_base + path, expected), outcome);
    if (error.isEmpty() && outcome == Outcome::Failed)
        QVERIFY2(run.state.errorText().startsWith("download_failed: "),
                 qPrintable(run.state.errorText()));
    else
        QCOMPARE(run.state.errorText(), error);
    // Compares the whole folder listing, so a partial file left beside the installer, or after a
    // failure, fails the row too.
    QCOMPARE(run.files(), file.isEmpty() ? QStringList() : QStringList{file});
    const bool between = std::any_of(run.progress.begin(), run.progress.end(),
                                     [](double p) { return p > 0 && p < 1; });
    // A fast body may still arrive in several reads under load: only a slow one must show steps.
    if (steps)
        QVERIFY(between);
    if (outcome == Outcome::Started) {
        // The program must be started from the Downloads folder under its final name, and the next
        // check reads that same path to prove the complete body was in place.
        QCOMPARE(run.started, QStringList{QDir(run.downloads()).filePath(file)});
        QCOMPARE(readFile(run.started.first()), installerBody());
        QCOMPARE(run.progress.last(), 1.0);
    } else {
        QVERIFY(run.started.isEmpty());
    }
    QVERIFY(downloadDialog()); // the dialog stays until the user closes it
    // The callback belongs to cancelling alone; neither a success nor a failure may call it.
    QCOMPARE(run.cancels, 0);
}

void TestDownloadHelper::httpRefusedWithoutTestSwitch()
{
    DownloadHelper::policy().allowLoopbackHttp = false;
    // Requests from earlier tests are dropped, so an empty list at the end speaks for this
    // download alone.
    QVERIFY(_double.clearRequests());
    Run run;
    QCOMPARE(run.download(_base + "/download/setup.exe", goodDigest()), Outcome::Failed);
    QCOMPARE(run.state.errorText(), QString("download_failed: download_url_refused"));
    QCOMPARE(_double.requests(), Json::array()); // nothing was asked of the server
}

void TestDownloadHelper::cancelMidwayLeavesNothing()
{
    Run run;
    QObject::connect(&run.state, &DownloadProgress::changed, &run.state, [&] {
        // Waits for the first bytes, so the cancel hits a running transfer. The click happens
        // inside the changed signal, and the count stops further changes from pressing again once
        // the cancel has been reported.
        if (run.state.progress() > 0 && run.cancels == 0)
            pressCancel();
    });
    // The second half is held back for 5000 ms, which leaves the transfer unfinished while the
    // click is handled.
    QVERIFY(_double.setFault("/download/{name}", "slow_body", {{"delay_ms", 5000}}));
    QCOMPARE(run.download(_base + "/download/setup.exe", goodDigest()), Outcome::Cancelled);
    QCOMPARE(run.cancels, 1);
    QVERIFY(run.files().isEmpty()); // no installer and no partial file
    QVERIFY(run.started.isEmpty());
    // Cancelling puts the state back to its beginning, with no progress and no error: the user's
    // own choice is not shown as a failure.
    QCOMPARE(run.state.progress(), 0.0);
    QCOMPARE(run.state.errorText(), QString());
    QVERIFY(!downloadDialog());
}

void TestDownloadHelper::cancelBeforeStartPreventsStart()
{
    Run run;
    // Widens the gap between the finished download and the start of the program to 2000 ms,
    // compared with 10 ms from init(), so the click falls into it.
    DownloadHelper::policy().startDelay = std::chrono::milliseconds(2000);
    QObject::connect(&run.state, &DownloadProgress::changed, &run.state, [&] {
        // The click is posted to the event loop and arrives after this signal has returned, when
        // the helper is already waiting to start the program.
        if (run.state.progress() == 1.0 && run.cancels == 0)
            QTimer::singleShot(0, [] { pressCancel(); });
    });
    QCOMPARE(run.download(_base + "/download/setup.exe", goodDigest()), Outcome::Cancelled);
    QVERIFY(run.started.isEmpty());
    QCOMPARE(run.cancels, 1);
}

void TestDownloadHelper::escAndCloseCancel_data()
{
    QTest::addColumn<bool>("esc"); // else the window is closed
    QTest::newRow("Esc") << true;
    QTest::newRow("window closed") << false;
}

void TestDownloadHelper::escAndCloseCancel()
{
    QFETCH(bool, esc);
    Run run;
    QObject::connect(&run.state, &DownloadProgress::changed, &run.state, [&] {
        QWidget *dialog = downloadDialog();
        // The dialog may already be hidden when a later change arrives, so a missing one is
        // ignored here instead of failing the test.
        if (run.state.progress() <= 0 || run.cancels > 0 || !dialog)
            return;
        if (esc)
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            dialog->close();
    });
    QVERIFY(_double.setFault("/download/{name}", "slow_body", {{"delay_ms", 3000}}));
    QCOMPARE(run.download(_base + "/download/setup.exe", goodDigest()), Outcome::Cancelled);
    QCOMPARE(run.cancels, 1);
    QVERIFY(run.started.isEmpty());
    QVERIFY(run.files().isEmpty());
    QVERIFY(!downloadDialog());
}

// Calls the helper directly, without a dialog. The Run only provides the profile folder and the
// record of starts and cancels; its own state is not used.
void TestDownloadHelper::goneHolderCancels()
{
    Run run;
    QPointer<DownloadProgress> holder = new DownloadProgress;
    // deleteLater() is needed because the holder is emitting this very signal; deleting it at once
    // would destroy an object still in use. QPointer turns null on deletion, which the check for
    // !holder relies on.
    QObject::connect(holder, &DownloadProgress::changed, holder, [&holder] {
        if (holder->progress() > 0)
            holder->deleteLater(); // the view that showed it went away
    });
    QVERIFY(_double.setFault("/download/{name}", "slow_body", {{"delay_ms", 3000}}));
    const auto outcome = waitWithin(
        DownloadHelper::downloadAndInstall(QUrl(_base + "/download/setup.exe"), goodDigest(),
                                           holder, [&run] { ++run.cancels; }),
        20000);
    // The optional is compared as it is, so an expired wait shows up as empty and not as some
    // outcome.
    QCOMPARE(outcome, std::optional<Outcome>(Outcome::Cancelled));
    QVERIFY(!holder);
    QVERIFY(run.started.isEmpty());
    QVERIFY(run.files().isEmpty());
}

// Proves that the check runs on another thread and that the UI thread's event loop keeps turning
// meanwhile. A timer on the UI thread releases the semaphore, and the check waits for those
// releases.
void TestDownloadHelper::verifiesOffTheUiThread()
{
    Run run;
    QSemaphore ticks;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, &ticker, [&ticks] { ticks.release(); });
    ticker.start(1);
    QThread *const ui = QThread::currentThread();
    // Both flags are written by the thread running the check and read by the UI thread, hence the
    // atomics.
    std::atomic<bool> offUi = false;
    std::atomic<bool> uiRanMeanwhile = false;
    DownloadHelper::policy().verify = [&](const QString &path, const QString &digest) {
        offUi = QThread::currentThread() != ui;
        // A long check: the window keeps handling its events until it ends.
        ticks.tryAcquire(ticks.available());
        // Older ticks were drained just before, so these three must come from events handled
        // during the check. With the check on the UI thread no timer could fire, and this would
        // give up after 5000 ms.
        uiRanMeanwhile = ticks.tryAcquire(3, 5000);
        return InstallerIntegrity::verify(path, digest);
    };
    QCOMPARE(run.download(_base + "/download/setup.exe", goodDigest()), Outcome::Started);
    QVERIFY(offUi);
    QVERIFY(uiRanMeanwhile);
}

void TestDownloadHelper::publisherRule_data()
{
    // The rule the rows spell out: without a valid signature the file is refused, digest or not.
    // With a digest, any valid signer will do. Without one, the signer must equal the build's
    // publisher exactly, including letter case.
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("publisher"); // the signer found
    QTest::addColumn<bool>("digest");       // the version information supplied one
    QTest::addColumn<QString>("expected");  // the build's publisher
    QTest::addColumn<QString>("refusal");

    QTest::newRow("no valid signature") << false << "ZOLN Ltd" << true << "ZOLN Ltd"
                                        << "download_unsigned";
    QTest::newRow("any valid signer beside a digest") << true << "Someone" << true << "ZOLN Ltd"
                                                      << "";
    QTest::newRow("the publisher without a digest") << true << "ZOLN Ltd" << false << "ZOLN Ltd"
                                                    << "";
    QTest::newRow("another signer without a digest") << true << "Someone" << false << "ZOLN Ltd"
                                                     << "download_wrong_publisher";
    QTest::newRow("letter case counts") << true << "zoln ltd" << false << "ZOLN Ltd"
                                        << "download_wrong_publisher";
    QTest::newRow("signer unknown") << true << "" << false << "ZOLN Ltd"
                                    << "download_wrong_publisher";
    // Both names are empty and so equal, yet the file is refused. A plain comparison of the two
    // would accept a signer nobody has named.
    QTest::newRow("no publisher built in trusts no signer") << true << "" << false << ""
                                                            << "download_wrong_publisher";
    QTest::newRow("invalid without a digest") << false << "ZOLN Ltd" << false << "ZOLN Ltd"
                                              << "download_unsigned";
}

void TestDownloadHelper::publisherRule()
{
    QFETCH(bool, valid);
    QFETCH(QString, publisher);
    QFETCH(bool, digest);
    QFETCH(QString, expected);
    QFETCH(QString, refusal);
    QCOMPARE(InstallerIntegrity::signatureRefusal({valid, publisher}, digest, expected), refusal);
}

// Clicks, key presses and top-level widgets need a QApplication, which the guiless variant of this
// macro does not create.
QTEST_MAIN(TestDownloadHelper)
#include "tst_download_helper.moc"
