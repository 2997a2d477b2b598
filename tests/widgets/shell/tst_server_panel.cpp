// The settings dialog's server panel: the address every request goes to, one connection state (the
// status bar's, or what a test found since), and a test that asks the service once.
#include "base/app_globals.h"
#include "fake_shell.h"
#include "service_double.h"
#include "services/desktop/language_service.h"
#include "services/session/session_access.h"
#include "shot_probes.h"
#include "test_env.h"
#include "top_level.h"
#include "ui/colors.h"
#include "widgets/shell/settings_panels.h"
#include "widgets/shell/status_bar.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>
#include <QVBoxLayout>

// The service double, language and session are shared by all tests here, while init() puts the
// globals back to a connected state and builds a new panel, so a test starts from "connected"
// whatever ran before it.
class TestServerPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void showsTheAddressInUse();
    void stateIsTheStatusBars_data();
    void stateIsTheStatusBars();
    void stateFollowsWhileShown();
    void testAsksTheServiceOnce_data();
    void testAsksTheServiceOnce();
    void aSecondClickWhileAskingSendsNothing();
    void anAnswerIsNotTakenForALostConnection();

private:
    void _makePanel();
    // Searches the window at each call, and the tests read a null result as "not shown":
    // `!_label("testOutcome")` is how they check that no outcome line is there.
    QLabel *_label(const char *name) const { return shownChild<QLabel>(_window, name); }
    QPushButton *_testButton() const { return shownChild<QPushButton>(_window, "testButton"); }

    // Not reset in cleanupTestCase(), so it goes with the test object; being declared first, it is
    // destroyed after the double and the language.
    std::unique_ptr<TempAppData> _appData;
    std::unique_ptr<ServiceDouble> _double;
    std::unique_ptr<LanguageService> _language;
    FakeSession _session;
    QWidget *_window = nullptr;
    ServerPanel *_panel = nullptr;
};

void TestServerPanel::initTestCase()
{
    _appData = std::make_unique<TempAppData>();
    _double = std::make_unique<ServiceDouble>();
    QVERIFY(_double->start());
    _language = std::make_unique<LanguageService>();
    // Fixed to English because two tests compare the outcome with the literal "The service
    // answered in ".
    _language->setLocale(QStringLiteral("en"));
    // Stores the address of a member, so cleanupTestCase() has to set it back to null before this
    // object goes.
    SessionAccess::sessionOverride = &_session;
}

void TestServerPanel::cleanupTestCase()
{
    SessionAccess::sessionOverride = nullptr;
    _language.reset();
    _double.reset();
}

void TestServerPanel::init()
{
    // The double lives through all tests: a fault left set, such as "hold", or old entries in the
    // request count would spoil the next one.
    QVERIFY(_double->clearFaults());
    QVERIFY(_double->clearRequests());
    lastPriceUpdate = QDateTime::currentDateTime();
    priceFetchFailed = false;
    _session.connected = true;
    // Comes after the globals are set, so that the panel's first text is already "connected";
    // stateFollowsWhileShown() compares it without waiting.
    _makePanel();
    QVERIFY(QTest::qWaitForWindowExposed(_window));
}

void TestServerPanel::_makePanel()
{
    // Lets a test call this again after init() to get a panel built under changed globals. Labels
    // and buttons fetched before the call are dangling afterwards.
    delete _window;
    _window = new QWidget;
    auto *layout = new QVBoxLayout(_window);
    _panel = new ServerPanel(_window);
    layout->addWidget(_panel);
    _window->resize(440, 380);
    _window->show();
}

void TestServerPanel::cleanup()
{
    delete _window;
    _window = nullptr;
    // The panel was a child of the window and went with it, so this pointer must be cleared too.
    _panel = nullptr;
}

void TestServerPanel::showsTheAddressInUse()
{
    QLineEdit *address = shownChild<QLineEdit>(_window, "serverAddress");
    QVERIFY(address);
    QCOMPARE(address->text(), _double->baseUrl());
    // Typing there would change nothing: the address comes from the build or the environment.
    QVERIFY(address->isReadOnly());
}

void TestServerPanel::stateIsTheStatusBars_data()
{
    QTest::addColumn<int>("secondsAgo"); // of the last price poll; -1: none yet
    QTest::addColumn<bool>("stream");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("fresh prices, stream up") << 0 << true << "connected" << Colors::rising();
    QTest::newRow("no price poll yet") << -1 << true << "connection_lost" << Colors::falling();
    QTest::newRow("prices 20 s old, stream down")
        << 20 << false << "reconnecting" << QColor::fromRgba(0xFFE0A800);
    // The age of the prices outweighs the stream: at 40 s the connection counts as lost although
    // the stream is up, while 20 s with the stream down is still "reconnecting".
    QTest::newRow("prices 40 s old") << 40 << true << "connection_lost" << Colors::falling();
}

void TestServerPanel::stateIsTheStatusBars()
{
    QFETCH(int, secondsAgo);
    QFETCH(bool, stream);
    QFETCH(QString, key);
    QFETCH(QColor, colour);
    // -1 gives an invalid QDateTime, the value for "no poll yet"; 20 gives the time 20 seconds
    // before now.
    lastPriceUpdate =
        secondsAgo < 0 ? QDateTime() : QDateTime::currentDateTime().addSecs(-secondsAgo);
    _session.connected = stream;
    _makePanel();
    QVERIFY(QTest::qWaitForWindowExposed(_window));
    // Built on the same session and language as the panel, right after it. The state's name need
    // only start the text, but the panel's text must equal the bar's in full.
    ZolnStatusBar bar(_session, *_language);
    QLabel *status = _label("connectionStatus");
    QVERIFY(status);
    QVERIFY2(status->text().startsWith(_language->t(key)), qPrintable(status->text()));
    QCOMPARE(status->text(), bar.statusText());
    QVERIFY2(paintsIn(status, colour), qPrintable(status->styleSheet()));
}

void TestServerPanel::stateFollowsWhileShown()
{
    // The same label is kept through both changes, so the panel has to update it in place. Nothing
    // signals a write to the global; QTRY_COMPARE runs the event loop until the panel has noticed.
    QLabel *status = _label("connectionStatus");
    QCOMPARE(status->text(), _language->t("connected"));
    lastPriceUpdate = QDateTime(); // the feed stops answering
    QTRY_COMPARE(status->text(), _language->t("connection_lost"));
    lastPriceUpdate = QDateTime::currentDateTime();
    QTRY_COMPARE(status->text(), _language->t("connected"));
}

void TestServerPanel::testAsksTheServiceOnce_data()
{
    QTest::addColumn<QString>("mode"); // the double's fault mode on the version route; "" none
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("key"); // of the outcome shown; {0} the time or the status
    QTest::addColumn<bool>("good");
    // That reach the double; -1 not counted: where the close comes before Qt has read a byte of
    // the answer, Qt itself sends the request once more.
    QTest::addColumn<int>("requests");
    QTest::newRow("answers") << "" << 0 << "server_test_ok" << true << 1;
    QTest::newRow("answers 503") << "status" << 503 << "server_test_error" << false << 1;
    QTest::newRow("breaks off in the body")
        << "drop_mid_body" << 0 << "server_test_cut" << false << -1;
    QTest::newRow("nothing listens")
        << "closed port" << 0 << "server_test_unreachable" << false << 0;
}

void TestServerPanel::testAsksTheServiceOnce()
{
    QFETCH(QString, mode);
    QFETCH(int, status);
    QFETCH(QString, key);
    QFETCH(bool, good);
    QFETCH(int, requests);
    // Declared outside the branch so that the changed environment lasts until the end of the test,
    // through the click and the answer.
    std::unique_ptr<ScopedEnv> elsewhere;
    if (mode == QLatin1String("closed port")) {
        QTcpServer closed; // a port that was free a moment ago, now with nobody on it
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        // Read before close(), since a server that is not listening reports port 0. The system
        // chose the port, as listen() was given none.
        const QString address = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
        closed.close();
        elsewhere = std::make_unique<ScopedEnv>("ZOLN_API_HOST", address);
        // The panel from init() was built under the double's address, so a new one is needed to
        // take up the changed one.
        _makePanel();
        QVERIFY(QTest::qWaitForWindowExposed(_window));
        QCOMPARE(shownChild<QLineEdit>(_window, "serverAddress")->text(), address);
    } else if (!mode.isEmpty()) {
        Json options = Json::object();
        if (status)
            options["status"] = status;
        QVERIFY(_double->setFault(QStringLiteral("/api/v1/app/version"), mode, options));
    }
    // The translated text is escaped first, so its {0} has to be looked for in escaped form as
    // well. With status 503 the placeholder becomes 503; with status 0 it becomes one or more
    // digits, for the measured time. A text without a placeholder must match as it stands.
    const QRegularExpression expected(
        QLatin1Char('^') +
        QRegularExpression::escape(_language->t(key))
            .replace(QRegularExpression::escape(QStringLiteral("{0}")),
                     status ? QString::number(status) : QStringLiteral("\\d+")) +
        QLatin1Char('$'));
    const QString stateBefore = _label("connectionStatus")->text();
    QVERIFY(!_label("testOutcome"));
    QTest::mouseClick(_testButton(), Qt::LeftButton);
    // The outcome line is already there while the request runs, showing "server_testing", so its
    // presence alone does not mean that the test has finished.
    QTRY_VERIFY_WITH_TIMEOUT(_label("testOutcome") && !_panel->testing(), 15000);
    QLabel *outcome = _label("testOutcome");
    QVERIFY2(expected.match(outcome->text()).hasMatch(), qPrintable(outcome->text()));
    const QColor colour = good ? Colors::rising() : Colors::falling();
    QVERIFY2(paintsIn(outcome, colour), qPrintable(outcome->styleSheet()));
    if (requests >= 0)
        QCOMPARE(_double->requestCount("GET", QStringLiteral("/api/v1/app/version")), requests);
    // One state: the test's answer is the newest word on the connection, and its line says why.
    QCOMPARE(stateBefore, _language->t("connected"));
    // A failed test turns the state to "connection_lost" even though the prices are fresh and the
    // stream is up.
    QCOMPARE(_label("connectionStatus")->text(),
             _language->t(good ? "connected" : "connection_lost"));
    QVERIFY(paintsIn(_label("connectionStatus"), colour));
    QVERIFY(_testButton()->isEnabled());
}

void TestServerPanel::aSecondClickWhileAskingSendsNothing()
{
    QVERIFY(_double->setFault(QStringLiteral("/api/v1/app/version"), QStringLiteral("hold")));
    QTest::mouseClick(_testButton(), Qt::LeftButton);
    // Waits until the held request has reached the double, so the second click surely falls while
    // the first is unanswered.
    QTRY_COMPARE(_double->requestCount("GET", QStringLiteral("/api/v1/app/version")), 1);
    QCOMPARE(_label("testOutcome")->text(), _language->t("server_testing"));
    QVERIFY(!_testButton()->isEnabled());
    QTest::mouseClick(_testButton(), Qt::LeftButton);
    // Lets the held answer go. Counting again after the test has ended would also catch a second
    // request that was sent late.
    _double->control("POST", QStringLiteral("/_double/fault/release"));
    QTRY_VERIFY(!_panel->testing());
    QVERIFY(_label("testOutcome")->text().startsWith(QStringLiteral("The service answered in ")));
    QCOMPARE(_double->requestCount("GET", QStringLiteral("/api/v1/app/version")), 1);
}

void TestServerPanel::anAnswerIsNotTakenForALostConnection()
{
    // No prices for a minute, and the service answers the test.
    lastPriceUpdate = QDateTime::currentDateTime().addSecs(-60);
    _makePanel();
    QVERIFY(QTest::qWaitForWindowExposed(_window));
    const auto status = [this] { return _label("connectionStatus"); };
    QVERIFY(status()->text().startsWith(_language->t("connection_lost")));
    QTest::mouseClick(_testButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(_label("testOutcome") && !_panel->testing(), 15000);
    QVERIFY(_label("testOutcome")->text().startsWith(QStringLiteral("The service answered in ")));
    QCOMPARE(status()->text(), _language->t("connected"));
    QVERIFY(paintsIn(status(), Colors::rising()));
    QVERIFY(paintsIn(_label("testOutcome"), Colors::rising()));
    // The feed's own change is newer than the test: its state, and the test's line goes.
    lastPriceUpdate = QDateTime::currentDateTime();
    QTRY_VERIFY(!_label("testOutcome"));
    QCOMPARE(status()->text(), _language->t("connected"));
    // With the test's line gone the feed decides alone again: the earlier good answer must not
    // keep the state at "connected".
    lastPriceUpdate = QDateTime();
    QTRY_COMPARE(status()->text(), _language->t("connection_lost"));
    QVERIFY(!_label("testOutcome"));
}

QTEST_MAIN(TestServerPanel)
#include "tst_server_panel.moc"
