// The trade client's expired-login hook: one login dialog however many 401 answers arrive, one
// sign-out and one stream disconnection, nothing before the main window exists, and nothing for
// the late refusal of an earlier login's token.
#include "async_wait.h"
#include "base/app_globals.h"
#include "double_session.h"
#include "fake_secret_backend.h"
#include "fake_shell.h"
#include "main.h"
#include "service_double.h"
#include "services/trade/trade_api_service.h"
#include "test_env.h"
#include "ui/modal_dialog.h"
#include "zoln_desktop_app.h"

#include <QFloat16> // QCOMPARE of a Json weighs qfloat16 overloads
#include <QTest>

class TestExpiredLogin : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void beforeTheMainWindowOnlyWritesALine();
    void lateRefusalOfAnEarlierLoginIsIgnored();
    void manyExpiredAnswersOpenOneDialog();

private:
    int _dialogs(QWidget *window) const;
    // Starts the root on a session signed in as the double's user 1001 and waits for the wiring
    // after the first frame; answers the main window, or null when it did not come up.
    QWidget *_startSignedIn(ZolnDesktopApp &root, FakeSession &session);

    std::unique_ptr<TempAppData> _appData;
    std::unique_ptr<ServiceDouble> _double;
};

void TestExpiredLogin::initTestCase()
{
    _appData = std::make_unique<TempAppData>();
    // A machine that keeps passwords: the login form may send "remember".
    SecretStore::instance().setBackend(std::make_unique<FakeSecretBackend>());
    _double = std::make_unique<ServiceDouble>();
    QVERIFY(_double->start());
    TradeApiService::onAuthExpired = zoln::handleAuthExpired;
    QVERIFY(_double->setFault(QStringLiteral("/api/v1/echo"), QStringLiteral("status"),
                              JsonText::parse(R"({"status": 401})")));
}

QWidget *TestExpiredLogin::_startSignedIn(ZolnDesktopApp &root, FakeSession &session)
{
    // The panels poll the double from the first frame on: the login needs a token it issued.
    session.setSignedIn(1001, QStringLiteral("D-1001"), true, doubleToken(*_double));
    root.start();
    QWidget *window = root.mainWindow();
    if (!QTest::qWaitForWindowExposed(window) ||
        !QTest::qWaitFor([&session] { return session.calls == QStringList{"connect:1001"}; }))
        return nullptr;
    session.calls.clear();
    return window;
}

int TestExpiredLogin::_dialogs(QWidget *window) const
{
    int open = 0;
    for (auto *dialog : window->findChildren<ModalDialog *>(QStringLiteral("loginDialog")))
        open += dialog->isVisible() ? 1 : 0;
    return open;
}

void TestExpiredLogin::beforeTheMainWindowOnlyWritesALine()
{
    QVERIFY(!navigatorKey);
    QTest::ignoreMessage(QtDebugMsg, "[main] 401 global handler — logout + login dialog");
    QTest::ignoreMessage(QtDebugMsg, "[main] navigatorKey not ready yet — 401 handler skipped");
    const auto answer =
        waitWithin(TradeApiService::instance()._request(QStringLiteral("GET"), "/echo", "t"));
    QVERIFY(answer);
    QCOMPARE((*answer)["token_expired"], Json(true));
    QVERIFY(!authDialogOpen);
}

void TestExpiredLogin::lateRefusalOfAnEarlierLoginIsIgnored()
{
    auto *session = new FakeSession;
    ZolnDesktopApp root(nullptr, session);
    QWidget *window = _startSignedIn(root, *session);
    QVERIFY(window);

    // Sent under the first login; the switch happens before its 401 comes back. (The second
    // login's token is fetched first: that request waits, and would let the 401 in early.)
    const QString second = doubleToken(*_double, QStringLiteral("realonly"));
    auto late =
        TradeApiService::instance()._request(QStringLiteral("GET"), "/echo", session->state.token);
    session->setSignedIn(1002, QStringLiteral("R-1002"), false, second);
    QVERIFY(waitWithin(std::move(late)).has_value());
    QVERIFY(!session->calls.contains("signOut"));
    QVERIFY(session->state.isLoggedIn);
    QCOMPARE(_dialogs(window), 0);
    QVERIFY(!authDialogOpen);

    // The refusal of the token now current still ends the login.
    QVERIFY(waitWithin(TradeApiService::instance()._request(QStringLiteral("GET"), "/echo",
                                                            session->state.token)));
    QVERIFY(session->calls.contains("signOut"));
    QTRY_COMPARE(_dialogs(window), 1);
    window->findChild<ModalDialog *>(QStringLiteral("loginDialog"))->reject();
    QTRY_VERIFY(!authDialogOpen);
}

void TestExpiredLogin::manyExpiredAnswersOpenOneDialog()
{
    auto *session = new FakeSession;
    ZolnDesktopApp root(nullptr, session);
    QWidget *window = _startSignedIn(root, *session);
    QVERIFY(window);

    auto burst = [session] {
        std::vector<QCoro::Task<Json>> tasks;
        for (int i = 0; i < 4; ++i)
            tasks.push_back(TradeApiService::instance()._request(QStringLiteral("GET"), "/echo",
                                                                 session->state.token));
        for (auto &task : tasks)
            QVERIFY(waitWithin(std::move(task)).has_value());
    };
    burst();
    QTRY_COMPARE(_dialogs(window), 1);
    QCOMPARE(session->calls, (QStringList{"signOut", "disconnect"}));
    QVERIFY(authDialogOpen);
    auto *dialog = window->findChild<ModalDialog *>(QStringLiteral("loginDialog"));
    QCOMPARE(dialog->width(), 400);
    QVERIFY(!dialog->closesOnOutsideClick());

    // Signing in from it brings the stream back for the rest of the run.
    QTest::keyClicks(dialog->findChild<QWidget *>(QStringLiteral("loginAccount")), "6009");
    QTest::keyClicks(dialog->findChild<QWidget *>(QStringLiteral("loginPassword")), "pw");
    QTest::keyClick(dialog->findChild<QWidget *>(QStringLiteral("loginPassword")), Qt::Key_Return);
    QTRY_COMPARE(_dialogs(window), 0);
    QVERIFY(!authDialogOpen);
    QCOMPARE(session->calls.mid(2), (QStringList{"signIn:6009|pw|real|remember", "connect:7"}));

    burst(); // after the dialog has closed, the next 401 opens a new one
    QTRY_COMPARE(_dialogs(window), 1);
    window->findChild<ModalDialog *>(QStringLiteral("loginDialog"))->reject();
    QTRY_VERIFY(!authDialogOpen);
}

QTEST_MAIN(TestExpiredLogin)
#include "tst_expired_login.moc"
