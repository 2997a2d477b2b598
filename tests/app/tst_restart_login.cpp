// A restart with the saved login, against the service double: the main window and its panels send
// nothing that needs the login before the service has confirmed the restored token, and a token
// the service refuses, or none at all (a machine without a keyring keeps none), leaves the account
// and its saved login on disk.
#include "base/app_globals.h"
#include "double_session.h"
#include "fake_secret_backend.h"
#include "main.h"
#include "request_lines.h"
#include "service_double.h"
#include "services/account/auth_service.h"
#include "services/account/heartbeat_service.h"
#include "services/account/secret_store.h"
#include "services/trade/trade_api_service.h"
#include "test_env.h"
#include "ui/modal_dialog.h"
#include "zoln_desktop_app.h"

#include <QFloat16> // QCOMPARE of a Json weighs qfloat16 overloads
#include <QSignalSpy>
#include <QTest>

namespace {

const QString tokenCheck = QStringLiteral("/api/v1/users/1001");

// A request of the views that only a signed-in user may send: it carries a token, or names the
// user. The token check and the heartbeat (the same route) belong to the login store.
bool needsTheLogin(const Json &entry)
{
    const QString path = JsonText::textOf(entry.value("path", Json("")));
    if (path == tokenCheck)
        return false;
    return entry.value("headers", Json::object()).contains("authorization") ||
           path.contains(QStringLiteral("/users/"));
}

QString firstNeedingTheLogin(const Json &log)
{
    for (const Json &entry : log)
        if (needsTheLogin(entry))
            return requestLine(entry);
    return {};
}

} // namespace

class TestRestartLogin : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init() { QVERIFY(_double.clearFaults()); }
    void restartWithTheSavedLogin_data();
    void restartWithTheSavedLogin();

private:
    ServiceDouble _double;
};

void TestRestartLogin::initTestCase()
{
    QVERIFY(_double.start());
    TradeApiService::onAuthExpired = zoln::handleAuthExpired;
}

void TestRestartLogin::restartWithTheSavedLogin_data()
{
    QTest::addColumn<bool>("keyring");  // the machine keeps secrets
    QTest::addColumn<bool>("refused");  // the service refuses the saved token after the restart
    QTest::addColumn<bool>("signedIn"); // what the restart ends in
    QTest::newRow("saved token accepted") << true << false << true;
    QTest::newRow("saved token refused") << true << true << false;
    QTest::newRow("no token kept, no keyring") << false << false << false;
}

void TestRestartLogin::restartWithTheSavedLogin()
{
    QFETCH(bool, keyring);
    QFETCH(bool, refused);
    QFETCH(bool, signedIn);
    TempAppData appData;
    SecretStore::instance().setBackend(std::make_unique<FakeSecretBackend>(keyring));
    QVERIFY(saveDoubleLogin());
    if (refused)
        QVERIFY(_double.control("POST", "/_double/auth/revoke", Json::object()).is_object());
    QVERIFY(_double.clearRequests());

    // The token check (and the heartbeat on the same route, also a beat of the first login still
    // on its way) is held back, so the panels start while the restored login waits for it.
    QVERIFY(_double.setFault(QStringLiteral("/api/v1/users/{id}"), QStringLiteral("hold"),
                             {{"method", "GET"}}));
    SecretStore::instance().setBackend(std::make_unique<FakeSecretBackend>(keyring));
    ZolnDesktopApp root;
    root.start();
    QWidget *window = root.mainWindow();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // The panels' first loads went out: the terminal's (the signals among them) and the quote
    // list's, whose favourites come right after its first poll.
    QTRY_VERIFY_WITH_TIMEOUT(_double.requestCount("GET", "/api/v1/signals") >= 1 &&
                                 _double.requestCount("GET", "/api/v1/market/prices") >= 1,
                             15000);
    const Json early = requestsUpToNow(_double);
    if (keyring)
        QVERIFY(!root.auth().isRestored()); // the token check is still held
    QCOMPARE(firstNeedingTheLogin(early), QString());

    QSignalSpy restored(&root.auth(), &AuthService::restored);
    QVERIFY(_double.clearFaults()); // the held answers go out
    QVERIFY(root.auth().isRestored() || restored.wait(20000));
    QCOMPARE(root.auth().isLoggedIn(), signedIn);
    // The quote list's second poll, 5 s on: the panels' refresh has had its chance too.
    QTRY_VERIFY_WITH_TIMEOUT(_double.requestCount("GET", "/api/v1/market/prices") >= 2, 20000);
    if (signedIn) // once the token is confirmed, the views load
        QTRY_VERIFY_WITH_TIMEOUT(_double.requestCount("GET", tokenCheck + "/favorites") >= 1,
                                 10000);
    else
        QCOMPARE(firstNeedingTheLogin(requestsUpToNow(_double)), QString());
    QVERIFY(!authDialogOpen);
    QVERIFY(!window->findChild<ModalDialog *>(QStringLiteral("loginDialog")));

    // The account and its saved login stay; a refused token is dropped with its user id.
    const Json auth = JsonText::parse(readFile(root.auth().authFilePath()));
    QCOMPARE(auth.value("accountNumber", Json()), Json("D-1001"));
    QCOMPARE(auth.value("accountType", Json()), Json("demo"));
    QCOMPARE(auth.value("userId", Json()), refused ? Json() : Json(1001));
    QCOMPARE(auth.value("token", Json()).is_string(), signedIn);
    const Json sessions = JsonText::parse(readFile(root.auth().sessionsFilePath()));
    QVERIFY(sessions.is_array());
    QCOMPARE(sessions.size(), size_t(1));
    QCOMPARE(sessions[0].value("accountNumber", Json()), Json("D-1001"));
    HeartbeatService::instance().stop();
}

QTEST_MAIN(TestRestartLogin)
#include "tst_restart_login.moc"
