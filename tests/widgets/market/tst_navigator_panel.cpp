// The navigator: the account tree from the saved logins, switching and logging out accounts, the
// account details read from the service, the groups that open and close, and the indicators that
// reach the chart.
#include "answers_handled.h"
#include "double_session.h"
#include "fake_secret_backend.h"
#include "fake_shell.h"
#include "screens/app_shell.h"
#include "screens/login_screen.h"
#include "services/account/auth_service.h"
#include "services/account/heartbeat_service.h"
#include "services/account/secret_store.h"
#include "services/account/ws_service.h"
#include "services/desktop/language_service.h"
#include "services/desktop/theme_service.h"
#include "services/session/app_session.h"
#include "test_env.h"
#include "ui/modal_dialog.h"
#include "view_shot.h"
#include "widgets/market/navigator_panel.h"
#include "widgets/shell/account_details_dialog.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace {

// "account:userId:demo|real[:realName[:email]]"
SavedSession sessionOf(const QString &fields)
{
    const QStringList parts = fields.split(QLatin1Char(':'));
    SavedSession session;
    session.accountNumber = parts.value(0);
    session.userId = parts.value(1).toLongLong();
    session.token = QStringLiteral("t-") + parts.value(1);
    // Whatever is not exactly "demo" becomes a real login.
    session.isDemo = parts.value(2) == QLatin1String("demo");
    session.realName = parts.value(3);
    session.email = parts.value(4);
    return session;
}

// A login store on the double with the trader's demo and real logins saved, the real one current.
struct TwoLogins {
    TwoLogins() : auth(nullptr, nullptr, &heartbeat) {}
    // Stops the beats before the members are destroyed. They go in reverse order, so auth is gone
    // before the heartbeat it was given a pointer to.
    ~TwoLogins() { heartbeat.stop(); }
    // Waits for the restore to end, then logs in to demo and real in turn. The later login stays
    // current, which is why tests start on R-1001. Returns false on a timeout or a refused login.
    bool signIn()
    {
        // The spy exists before isRestored() is asked, so a signal sent later cannot be missed.
        QSignalSpy restored(&auth, &AuthService::restored);
        if (!auth.isRestored() && !restored.wait(10000))
            return false;
        for (const bool demo : {true, false}) {
            // Two layers: an empty outer value means that no answer came within 15 seconds, and a
            // set inner one is treated as a failed login.
            const auto answer = waitWithin(auth.login("trader", "trader-pass", demo, false), 15000);
            if (!answer || *answer)
                return false;
            tokens << *auth.token();
        }
        return true;
    }

    // Declared first, so the temporary folder is in place before the services are built and
    // outlasts them.
    TempAppData appData;
    HeartbeatService heartbeat;
    AuthService auth;
    QStringList tokens; // demo, real
    WsService ws;
};

} // namespace

// Drives the panel through mouse clicks on rows found by object name, and reads the outcome from
// the rows, the dialogs and the session. Tests of the panel alone use a FakeSession, which records
// the calls made on it; tests of switching and restoring use TwoLogins with a real AppSession
// against the service double. The double, the secret backend and one data folder serve the whole
// run, while language, fake session and window are made anew for each test.
class TestNavigatorPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void accountTree_data();
    void accountTree();
    void placeholderOpensTheLoginDialog();
    void groupsOpenAndClose();
    void loggingOutClearsOnlyItsOwnHighlight();
    void unsavedLoginIsLoggedOut();
    void restoredLoginWithoutItsSavedListIsListed();
    void tappingAnAccountSwitchesAndShowsItsFigures();
    void tappingARejectedAccountDropsIt();
    void loadingDialogClosesWhenThePanelHasGone();
    void accountFigures_data();
    void accountFigures();
    void indicatorIsHighlightedAndHandedOn();
    void mainWindowHandsTheIndicatorToTheChart();
    void rowsFollowTheWritingDirection_data();
    void rowsFollowTheWritingDirection();

private:
    NavigatorPanel *_makePanel(ShellSession &session);
    QWidget *_row(const QString &key) const;
    QStringList _accountRows() const;
    void _click(const QString &key, Qt::MouseButton button = Qt::LeftButton);
    QWidget *_dialog(const QString &name) const;
    void _chooseMenuItem(const QString &menuName);

    ServiceDouble _double;
    std::unique_ptr<TempAppData> _appData;
    std::unique_ptr<LanguageService> _language;
    std::unique_ptr<FakeSession> _fake;
    std::unique_ptr<QWidget> _window;
    // Not owned: it belongs to _window, or to the shell in the main window test, and has to be
    // cleared when its owner goes.
    NavigatorPanel *_panel = nullptr;
    // Indicator codes in the order in which the panel handed them to its callback.
    QStringList _picked;
};

void TestNavigatorPanel::initTestCase()
{
    QVERIFY(_double.start());
    // The store is one instance for the whole process, so the fake backend is put in before a test
    // builds its first AuthService.
    SecretStore::instance().setBackend(std::make_unique<FakeSecretBackend>());
    _appData = std::make_unique<TempAppData>();
}

void TestNavigatorPanel::init()
{
    _language = std::make_unique<LanguageService>();
    // Labels and error texts are compared in English, so the locale must not depend on the
    // machine.
    _language->setLocale(QStringLiteral("en"));
    _fake = std::make_unique<FakeSession>();
    _picked.clear();
}

// Closes dialogs and menus a failed test may have left open, then destroys the window before the
// session and the language, because the panel was built on references to both. Faults are cleared
// last, so that a stalled route does not reach the next test.
void TestNavigatorPanel::cleanup()
{
    for (QWidget *top : QApplication::topLevelWidgets())
        if (qobject_cast<QDialog *>(top) || qobject_cast<QMenu *>(top))
            top->close();
    _window.reset();
    _panel = nullptr;
    _fake.reset();
    _language.reset();
    QVERIFY(_double.clearFaults());
}

// Builds the panel in a bare window as wide as the panel is in the shell. The panel holds on to
// the session it is given, so a test with a session of its own has to mind which of the two goes
// first.
NavigatorPanel *TestNavigatorPanel::_makePanel(ShellSession &session)
{
    _window = std::make_unique<QWidget>();
    _window->resize(200, 700);
    auto *column = new QVBoxLayout(_window.get());
    column->setContentsMargins(0, 0, 0, 0);
    _panel = new NavigatorPanel(
        session, *_language, [this](const QString &code) { _picked << code; }, _window.get());
    // As the main window answers it.
    connect(_panel, &NavigatorPanel::loginDialogRequested, _panel,
            [this, &session] { showLoginDialog(_panel, session, *_language, 380); });
    column->addWidget(_panel);
    _window->show();
    // A warning and not QVERIFY: the macro returns without a value, which a function returning a
    // pointer does not allow.
    if (!QTest::qWaitForWindowExposed(_window.get()))
        qWarning("the panel's window was not exposed");
    return _panel;
}

// Looks the row up anew on each call because the panel rebuilds its rows, and a pointer kept
// across a click may be stale. Null means that the row does not exist, which is how the tests
// recognise a closed group.
QWidget *TestNavigatorPanel::_row(const QString &key) const
{
    return _panel->findChild<QWidget *>(QStringLiteral("row_") + key);
}

// The visible rows of the account tree, top to bottom: "key label [sublabel] [active] [selected]".
QStringList TestNavigatorPanel::_accountRows() const
{
    QList<QWidget *> rows;
    // The prefix row_acc takes in the group rows (accounts, accounts_real) as well as the logins
    // (acct_...), and leaves out the indicator tree.
    for (QWidget *row : _panel->findChildren<QWidget *>())
        if (row->objectName().startsWith(QLatin1String("row_acc")) && row->isVisible())
            rows << row;
    // findChildren returns rows in object order, which need not be the order on screen, so they
    // are sorted by position.
    std::sort(rows.begin(), rows.end(), [](QWidget *a, QWidget *b) { return a->y() < b->y(); });
    QStringList lines;
    for (QWidget *row : rows) {
        // mid(4) cuts "row_" off, so row_acct_D-1 with a name and the active mark reads "acct_D-1
        // D-1 Alice Wu [active]".
        QStringList parts{row->objectName().mid(4), row->accessibleName()};
        if (!row->accessibleDescription().isEmpty())
            parts << row->accessibleDescription();
        if (row->property("active").toBool())
            parts << QStringLiteral("[active]");
        if (row->property("selected").toBool())
            parts << QStringLiteral("[selected]");
        lines << parts.join(QLatin1Char(' '));
    }
    return lines;
}

void TestNavigatorPanel::_click(const QString &key, Qt::MouseButton button)
{
    QWidget *row = _row(key);
    // A failure here leaves this helper alone: the test is marked as failed, but its remaining
    // lines still run.
    QVERIFY2(row, qPrintable(QStringLiteral("no row ") + key));
    QTest::mouseClick(row, button, {}, QPoint(40, row->height() / 2));
}

// Visible top-level windows come first, then children of the test window by name. The second
// search does not ask for visibility, so a closed dialog that is still a child counts until it is
// deleted.
QWidget *TestNavigatorPanel::_dialog(const QString &name) const
{
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->objectName() == name && top->isVisible())
            return top;
    return _window ? _window->findChild<QWidget *>(name) : nullptr;
}

// Expects the menu to be open already, after a right click through _click(). That click returns
// while the menu is showing, so the menu must not block the caller.
void TestNavigatorPanel::_chooseMenuItem(const QString &menuName)
{
    QMenu *menu = nullptr; // a menu chosen before waits for its deletion, hidden
    for (QMenu *candidate : _panel->findChildren<QMenu *>(menuName))
        if (candidate->isVisible())
            menu = candidate;
    QVERIFY2(menu, qPrintable(menuName));
    // One entry is the rule for both menus used here, which makes clicking the first action
    // unambiguous.
    QCOMPARE(menu->actions().size(), 1);
    QTest::mouseClick(menu, Qt::LeftButton, {},
                      menu->actionGeometry(menu->actions().first()).center());
}

void TestNavigatorPanel::accountTree_data()
{
    QTest::addColumn<QStringList>("sessions");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("no login: both placeholders")
        << QStringList() << QString()
        << QStringList{"accounts Account", "accounts_real Real accounts",
                       "accounts_real_empty Not logged in", "accounts_demo Demo accounts",
                       "accounts_demo_empty Not logged in"};
    // The store's order stays even though the second login is the active one. The line beside the
    // number is the real name, or the email where the name is empty: Alice Wu hides her address,
    // and D-2 shows its own.
    QTest::newRow("only demo logins, in the store's order")
        << QStringList{"D-2:7:demo::second@x.io", "D-1:7:demo:Alice Wu:alice@x.io"} << "D-1"
        << QStringList{"accounts Account",
                       "accounts_real Real accounts",
                       "accounts_real_empty Not logged in",
                       "accounts_demo Demo accounts",
                       "acct_D-2 D-2 second@x.io",
                       "acct_D-1 D-1 Alice Wu [active]"};
    // The label falls back to the user id, but the row key is still built from the empty number
    // and reads "acct_". The demo group has no login and keeps its placeholder.
    QTest::newRow("an empty account number shows the user id")
        << QStringList{":4401:real", "R-9:9:real"} << QString()
        << QStringList{"accounts Account",
                       "accounts_real Real accounts",
                       "acct_ 4401",
                       "acct_R-9 R-9",
                       "accounts_demo Demo accounts",
                       "accounts_demo_empty Not logged in"};
    // Restored without its saved list, or answered without one: still the login signed in.
    QTest::newRow("a signed-in login without a saved entry")
        << QStringList{"D-2:8:demo"} << "D-5"
        << QStringList{"accounts Account",
                       "accounts_real Real accounts",
                       "accounts_real_empty Not logged in",
                       "accounts_demo Demo accounts",
                       "acct_D-2 D-2",
                       "acct_D-5 D-5 [active]"};
}

void TestNavigatorPanel::accountTree()
{
    QFETCH(QStringList, sessions);
    QFETCH(QString, current);
    QFETCH(QStringList, rows);
    for (const QString &fields : sessions)
        _fake->saved << sessionOf(fields);
    // The saved list and the login are set before the panel is built, so this checks the first
    // build of the tree and not a later update.
    if (!current.isEmpty())
        _fake->setSignedIn(7, current, true);
    _makePanel(*_fake);
    QCOMPARE(_accountRows(), rows);
    saveShot(_window.get(), QStringLiteral("navigator_") + QTest::currentDataTag());
}

void TestNavigatorPanel::placeholderOpensTheLoginDialog()
{
    _makePanel(*_fake);
    _click(QStringLiteral("accounts_demo_empty"));
    QWidget *dialog = _dialog(QStringLiteral("loginDialog"));
    QVERIFY(dialog && dialog->findChild<LoginScreen *>());
    // The 380 passed to showLoginDialog in _makePanel must arrive as the dialog's width.
    QCOMPARE(dialog->width(), 380);
    dialog->close();
    // Retried, because _dialog() can still find a closed dialog until the event loop has deleted
    // it. Otherwise the check after the menu could be met by the old one.
    QTRY_VERIFY(!_dialog(QStringLiteral("loginDialog")));

    _click(QStringLiteral("accounts_real"), Qt::RightButton); // the group's add-account menu
    _chooseMenuItem(QStringLiteral("addAccountMenu"));
    QVERIFY(_dialog(QStringLiteral("loginDialog")));
}

// Closing a group removes its rows instead of hiding them, so the checks ask whether a row exists.
// Groups close separately: folding the accounts leaves the open indicator tree as it was.
void TestNavigatorPanel::groupsOpenAndClose()
{
    _makePanel(*_fake);
    _click(QStringLiteral("accounts_real"));
    QVERIFY(!_panel->isExpanded(QStringLiteral("accounts_real")));
    QVERIFY(!_row(QStringLiteral("accounts_real_empty")));
    QVERIFY(_row(QStringLiteral("accounts_demo_empty")));
    _click(QStringLiteral("accounts_real"));
    QVERIFY(_row(QStringLiteral("accounts_real_empty")));

    QVERIFY(!_row(QStringLiteral("cat_trend"))); // the indicator tree starts closed
    _click(QStringLiteral("indicators"));
    QVERIFY(_row(QStringLiteral("cat_volume")));
    // Opening the tree shows the categories, which themselves start closed.
    QVERIFY(!_row(QStringLiteral("ind_MA")));
    _click(QStringLiteral("accounts"));
    QVERIFY(!_row(QStringLiteral("accounts_demo")));
    QVERIFY(_row(QStringLiteral("cat_volume")));
}

void TestNavigatorPanel::loggingOutClearsOnlyItsOwnHighlight()
{
    _fake->saved << sessionOf("D-1:7:demo") << sessionOf("D-2:8:demo");
    _fake->setSignedIn(7, QStringLiteral("D-1"), true);
    _makePanel(*_fake);
    _click(QStringLiteral("acct_D-2"));
    QCOMPARE(_panel->selectedKey(), std::optional<QString>("acct_D-2"));
    _click(QStringLiteral("acct_D-1"), Qt::RightButton);
    // Clicking D-2 may already have left calls in the log; counting from here on checks what the
    // menu entry caused.
    const qsizetype called = _fake->calls.size();
    _chooseMenuItem(QStringLiteral("accountMenu"));
    QCOMPARE(_fake->calls.mid(called).count(QStringLiteral("removeSession:D-1")), 1);
    // Logging out D-1 must leave the highlight on D-2, since it belongs to another row.
    QCOMPARE(_panel->selectedKey(), std::optional<QString>("acct_D-2"));
    QVERIFY(!_row(QStringLiteral("acct_D-1")));

    _click(QStringLiteral("acct_D-2"), Qt::RightButton);
    _chooseMenuItem(QStringLiteral("accountMenu"));
    // After the highlighted row itself is logged out, the key is set but empty, which is not the
    // same as no value.
    QCOMPARE(_panel->selectedKey(), std::optional<QString>(""));
    QVERIFY(_row(QStringLiteral("accounts_demo_empty")));
}

// The login is not in the saved list, so there is no entry to remove: the panel must call signOut,
// and the comparison with the whole log rules out a removeSession beside it.
void TestNavigatorPanel::unsavedLoginIsLoggedOut()
{
    _fake->setSignedIn(7, QStringLiteral("D-5"), true);
    _makePanel(*_fake);
    _click(QStringLiteral("acct_D-5"), Qt::RightButton);
    _chooseMenuItem(QStringLiteral("accountMenu"));
    QCOMPARE(_fake->calls, QStringList{"signOut"});
    QVERIFY(!_row(QStringLiteral("acct_D-5")));
    QVERIFY(_row(QStringLiteral("accounts_demo_empty")));
}

// The saved list set aside (or never written) while auth.json holds a login the service confirms.
void TestNavigatorPanel::restoredLoginWithoutItsSavedListIsListed()
{
    TwoLogins logins;
    QVERIFY(logins.signIn());
    // signIn() has written both files; taking away the list leaves the login itself for the second
    // AuthService to restore from the same folder.
    QVERIFY(QFile::remove(logins.appData.zolnFile(QStringLiteral("sessions.json"))));
    // The second service gets its own heartbeat, which TwoLogins does not know of and which is
    // therefore stopped by hand at the end.
    HeartbeatService heartbeat;
    AuthService restored(nullptr, nullptr, &heartbeat);
    QSignalSpy done(&restored, &AuthService::restored);
    QVERIFY(restored.isRestored() || done.wait(10000));
    QVERIFY(restored.isLoggedIn());
    QVERIFY(restored.sessions().isEmpty());
    AppSession session(restored, logins.ws);
    _makePanel(session);
    // R-1001 because signIn() logs in to the real account last.
    QWidget *row = _row(QStringLiteral("acct_R-1001"));
    QVERIFY(row);
    QVERIFY(row->property("active").toBool());
    QVERIFY(!_row(QStringLiteral("accounts_real_empty")));
    heartbeat.stop();
}

void TestNavigatorPanel::tappingAnAccountSwitchesAndShowsItsFigures()
{
    TwoLogins logins;
    QVERIFY(logins.signIn());
    AuthService &auth = logins.auth;
    AppSession session(auth, logins.ws);
    _makePanel(session);
    QVERIFY(_row(QStringLiteral("acct_R-1001"))->property("active").toBool());
    QVERIFY(!_row(QStringLiteral("acct_D-1001"))->property("active").toBool());

    _click(QStringLiteral("acct_D-1001"));
    QCOMPARE(auth.accountNumber(), std::optional<QString>("D-1001")); // at once
    QVERIFY(auth.isDemo());
    QVERIFY(_row(QStringLiteral("acct_D-1001"))->property("active").toBool());
    QVERIFY(_row(QStringLiteral("acct_D-1001"))->property("selected").toBool());
    // The loading dialog has to be up as soon as the click returns, and must be gone once the
    // details are shown.
    QVERIFY(_dialog(QStringLiteral("accountLoading")));
    QTRY_VERIFY_WITH_TIMEOUT(_dialog(QStringLiteral("accountDetails")), 10000);
    QWidget *details = _dialog(QStringLiteral("accountDetails"));
    QVERIFY(!_dialog(QStringLiteral("accountLoading")));
    saveShot(details, QStringLiteral("navigator_details"));
    const auto value = [details](const char *name) {
        auto *label = details->findChild<QLabel *>(QString::fromLatin1(name));
        return label ? label->text() : QStringLiteral("<none>");
    };
    QCOMPARE(value("type"), QStringLiteral("Demo account"));
    QCOMPARE(value("balance"), QStringLiteral("$10000.0 USD"));
    QCOMPARE(value("equity"), QStringLiteral("$10000.0 USD"));
    // No money is frozen in this account, and without it there is no margin level to work out.
    QCOMPARE(value("margin_level"), QStringLiteral("---"));
    QCOMPARE(details->findChild<QPushButton *>("closeButton")->text(), QStringLiteral("Close"));
    details->close();

    // Tapping the active account does not switch again, but shows its figures. The heartbeat
    // the switch started asks for the same user: its beats are answered before the log is read.
    const HeartbeatService &heartbeat = logins.heartbeat;
    QTRY_COMPARE(heartbeat.okCount + heartbeat.failCount, heartbeat.beatCount);
    _double.clearRequests();
    _click(QStringLiteral("acct_D-1001"));
    QTRY_VERIFY_WITH_TIMEOUT(_dialog(QStringLiteral("accountDetails")), 10000);
    // A switch asks for the user itself, at a path ending in /users/1001. The figures come from
    // /users/1001/accounts, which this test of the ending lets through.
    for (const Json &request : _double.requests())
        QVERIFY(!JsonText::textOf(request["path"]).endsWith(QLatin1String("/users/1001")));
    _dialog(QStringLiteral("accountDetails"))->close();

    // Logging out the active login removes it from the list and makes the remaining R-1001
    // current. The highlight is cleared at once; the other effects come later and are waited for.
    _click(QStringLiteral("acct_D-1001"), Qt::RightButton);
    _chooseMenuItem(QStringLiteral("accountMenu"));
    QCOMPARE(_panel->selectedKey(), std::optional<QString>(""));
    QTRY_COMPARE_WITH_TIMEOUT(auth.sessions().size(), 1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!_row(QStringLiteral("acct_D-1001")), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(auth.accountNumber(), std::optional<QString>("R-1001"), 10000);
    QVERIFY(_row(QStringLiteral("acct_R-1001"))->property("active").toBool());
    // The session and the logins end with this function while _window would live on until
    // cleanup(), so the panel is destroyed first.
    _window.reset();
}

void TestNavigatorPanel::tappingARejectedAccountDropsIt()
{
    TwoLogins logins;
    QVERIFY(logins.signIn());
    // The service withdraws the demo token (the first of the two) while the app still has it
    // saved, so the refusal comes when the login is checked after the tap.
    QVERIFY(_double
                .control("POST", "/_double/auth/revoke",
                         {{"token", JsonText::toStd(logins.tokens.first())}})
                .value("success", false));
    AppSession session(logins.auth, logins.ws);
    _makePanel(session);

    // The row that was clicked is rebuilt at once; the check of its token ends after that.
    _click(QStringLiteral("acct_D-1001"));
    QTRY_VERIFY_WITH_TIMEOUT(!_row(QStringLiteral("acct_D-1001")), 10000);
    // The rejected login is dropped without falling back to the other one: R-1001 stays in the
    // saved list, but nobody is signed in and the beats have stopped.
    QVERIFY(!logins.auth.isLoggedIn());
    QCOMPARE(logins.auth.sessions().size(), 1);
    QCOMPARE(logins.auth.sessions().first().accountNumber, QStringLiteral("R-1001"));
    QVERIFY(!logins.heartbeat.isRunning());
    _window.reset();
}

void TestNavigatorPanel::loadingDialogClosesWhenThePanelHasGone()
{
    const QString token = doubleToken(_double);
    QVERIFY(!token.isEmpty());
    _fake->saved << sessionOf("D-1001:1001:demo");
    _fake->setSignedIn(1001, QStringLiteral("D-1001"), true);
    // The fake session needs a token the double has issued, because the account request really
    // goes out to it.
    _fake->state.token = token;
    // Holds the one answer back for 400 ms, which leaves time to delete the panel while the
    // request is under way.
    QVERIFY(_double.setFault(QStringLiteral("/api/v1/users/{userId}/accounts"), "stall",
                             Json{{"delay_ms", 400}, {"count", 1}}));
    _makePanel(*_fake);
    // Created before the click, so that the answer to this request is counted.
    AnswersHandled answered(QStringLiteral("/api/v1/users/1001/accounts"));
    _click(QStringLiteral("acct_D-1001"));
    // A QPointer turns null when the dialog is destroyed, so the wait below proves that it was
    // deleted and not merely hidden.
    QPointer<QWidget> loading = _dialog(QStringLiteral("accountLoading"));
    QVERIFY(loading);
    delete _panel;
    _panel = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(!loading, 10000);
    // Without this wait the last check would pass simply because the answer had not arrived yet.
    QTRY_COMPARE(answered.count, 1); // the stalled answer came and was handled
    QVERIFY(!_dialog(QStringLiteral("accountDetails")));
}

// Equity is available plus frozen, 150 + 50 = 200, and the margin level is equity over frozen, 200
// / 50 = 400 %; the balance of 1000 enters neither. A shown list with a single entry is the
// expected error text instead of figures.
void TestNavigatorPanel::accountFigures_data()
{
    QTest::addColumn<QByteArray>("envelope");
    QTest::addColumn<QStringList>("shown"); // account, balance, equity, used, free, margin level
    const QByteArray demo = R"({"account_type":"simulated","account_number":"D-7","balance":1000,
        "available":150,"frozen":50})";
    const QStringList demoShown{"D-7",       "$1000.0 USD", "$200.0 USD",
                                "$50.0 USD", "$150.0 USD",  "400.00%"};
    // The real account comes first, so taking the first entry instead of the one of the wanted
    // type would show a balance of 5.
    QTest::newRow("data is a list")
        << QByteArray(R"({"success":true,"data":[{"account_type":"real","balance":5},)" + demo +
                      "]}")
        << demoShown;
    QTest::newRow("data is one account map")
        << QByteArray(R"({"success":true,"data":)" + demo + "}") << demoShown;
    QTest::newRow("data holds an accounts list")
        << QByteArray(R"({"success":true,"data":{"accounts":[)" + demo + "]}}") << demoShown;
    // A missing account number becomes "-". The currency replaces the default USD behind the
    // amount, while the dollar sign in front stays.
    QTest::newRow("no frozen money: no margin level")
        << QByteArray(R"({"success":true,"data":[{"account_type":"simulated","balance":1000,
                      "available":1000.5,"frozen":0,"currency":"EUR"}]})")
        << QStringList{"-", "$1000.0 EUR", "$1000.5 EUR", "$0.0 EUR", "$1000.5 EUR", "---"};
    // A failed read or a missing account is said as such, not shown as an empty account.
    QTest::newRow("failed request")
        << QByteArray(R"j({"success":false,"error":"Server error (500)"})j")
        << QStringList{"Server error (500)"};
    // An account of the other type must not stand in: a demo login with nothing but a real account
    // gets an error.
    QTest::newRow("no account of the login's type")
        << QByteArray(R"({"success":true,"data":[{"account_type":"real","balance":5}]})")
        << QStringList{"No account of this type was found"};
}

void TestNavigatorPanel::accountFigures()
{
    QFETCH(QByteArray, envelope);
    QFETCH(QStringList, shown);
    const AccountFigures figures =
        AccountDetails::figuresFrom(JsonText::parse(envelope), QStringLiteral("simulated"));
    // One entry means an error is expected, and the figures are then not looked at.
    if (shown.size() == 1) {
        QCOMPARE(figures.error, shown.first());
        return;
    }
    QVERIFY(figures.error.isEmpty());
    using AccountDetails::amountText;
    const QStringList texts{figures.accountNumber,
                            amountText(figures.balance, figures.currency),
                            amountText(figures.equity(), figures.currency),
                            amountText(figures.frozen, figures.currency),
                            amountText(figures.available, figures.currency),
                            figures.marginLevel()};
    QCOMPARE(texts, shown);
}

void TestNavigatorPanel::indicatorIsHighlightedAndHandedOn()
{
    _makePanel(*_fake);
    // Lower than the open list, so that there is something to scroll; the position check at the
    // end would otherwise compare 0 with 0.
    _window->resize(200, 300); // the list scrolls
    _click(QStringLiteral("indicators"));
    _click(QStringLiteral("cat_oscillator"));
    QCOMPARE(_row(QStringLiteral("ind_Williams%R"))->accessibleName(),
             QStringLiteral("Williams %R"));
    QScrollBar *scroll = _panel->findChild<QScrollArea *>()->verticalScrollBar();
    // The scroll range is updated with the layout, which may happen after the clicks, hence the
    // wait.
    QTRY_VERIFY(scroll->maximum() > 0);
    scroll->setValue(scroll->maximum());
    const int scrolled = scroll->value();

    _click(QStringLiteral("ind_Williams%R"));
    // Exactly one code: opening the tree and the category handed nothing on. The code is passed as
    // it stands, without the space the label has.
    QCOMPARE(_picked, QStringList{"Williams%R"});
    QCOMPARE(_panel->selectedKey(), std::optional<QString>("ind_Williams%R"));
    QVERIFY(_row(QStringLiteral("ind_Williams%R"))->property("selected").toBool());
    QVERIFY(!_row(QStringLiteral("ind_RSI"))->property("selected").toBool());
    QCOMPARE(scroll->value(), scrolled); // the rebuild keeps the list where the user left it
    saveShot(_window.get(), QStringLiteral("navigator_indicators"));
}

// Goes the whole way from a click in the real shell to the chart. Theme and chart are declared
// before the shell and so outlive it.
void TestNavigatorPanel::mainWindowHandsTheIndicatorToTheChart()
{
    ThemeService theme;
    FakeChart chart;
    AppShell shell(*_fake, *_language, theme);
    shell.chartKey().attach(&chart, &chart);
    shell.resize(1280, 720);
    shell.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shell));
    // _row() and _click() work on _panel, so pointing it at the shell's own panel lets them serve
    // here too.
    _panel = shell.findChild<NavigatorPanel *>();
    QVERIFY(_panel);
    QCOMPARE(_panel->width(), 200);
    _click(QStringLiteral("indicators"));
    _click(QStringLiteral("cat_trend"));
    _click(QStringLiteral("ind_BOLL"));
    QCOMPARE(chart.calls, QStringList{"showIndicatorByCode:BOLL"});
    saveShot(&shell, QStringLiteral("navigator_in_window"), true);
    // The shell takes its panel with it when the function ends, and the pointer must not be left
    // dangling.
    _panel = nullptr;
}

void TestNavigatorPanel::rowsFollowTheWritingDirection_data()
{
    QTest::addColumn<Qt::LayoutDirection>("direction");
    QTest::newRow("left to right") << Qt::LeftToRight;
    QTest::newRow("right to left") << Qt::RightToLeft;
}

void TestNavigatorPanel::rowsFollowTheWritingDirection()
{
    QFETCH(Qt::LayoutDirection, direction);
    _makePanel(*_fake);
    // Set on the window and passed down to the row, as Qt does for children without a direction of
    // their own.
    _window->setLayoutDirection(direction);
    QWidget *row = _row(QStringLiteral("accounts"));
    QVERIFY(row);
    const QImage image = row->grab().toImage();
    saveShot(_window.get(), QStringLiteral("navigator_direction_%1").arg(int(direction)));
    // The columns where the chevron, the icon and the short label were drawn.
    const QRgb background = image.pixel(image.width() / 2, 1);
    // Start values beyond either edge: if no pixel differs from the background, last stays -1 and
    // the check below catches it.
    int first = image.width(), last = -1;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (image.pixel(x, y) != background) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    QVERIFY(last >= 0);
    // Left to right, the drawing has to begin within 12 pixels of the left edge and end in the
    // left half. Right to left the same limits are mirrored, so a row that ignores the direction
    // fails.
    if (direction == Qt::LeftToRight)
        QVERIFY2(first < 12 && last < image.width() / 2, qPrintable(QString::number(last)));
    else
        QVERIFY2(last >= image.width() - 12 && first > image.width() / 2,
                 qPrintable(QString::number(first)));
}

// Widgets are shown, clicked and grabbed here, so a full QApplication is needed.
QTEST_MAIN(TestNavigatorPanel)
#include "tst_navigator_panel.moc"
