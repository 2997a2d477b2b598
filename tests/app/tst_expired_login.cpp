// The trade client's expired-login hook: one login dialog however many 401 answers arrive, one
// sign-out and one stream disconnection, and nothing before the main window exists.
#include "app_globals.h"
#include "async_wait.h"
#include "fake_shell.h"
#include "main.h"
#include "service_double.h"
#include "services/trade/trade_api_service.h"
#include "test_env.h"
#include "ui/modal_dialog.h"
#include "zoln_desktop_app.h"

#include <QtTest>

class TestExpiredLogin : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void beforeTheMainWindowOnlyWritesALine();
    void manyExpiredAnswersOpenOneDialog();

private:
    int _dialogs(QWidget *window) const;

    std::unique_ptr<TempAppData> _appData;
    std::unique_ptr<ServiceDouble> _double;
};

void TestExpiredLogin::initTestCase()
{
    _appData = std::make_unique<TempAppData>();
    _double = std::make_unique<ServiceDouble>();
    QVERIFY(_double->start());
    TradeApiService::onAuthExpired = zoln::handleAuthExpired;
    QVERIFY(_double->setFault(QStringLiteral("/api/v1/echo"), QStringLiteral("status"),
                              JsonText::parse(R"({"status": 401})")));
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

void TestExpiredLogin::manyExpiredAnswersOpenOneDialog()
{
    auto *session = new FakeSession;
    session->setSignedIn(9, QStringLiteral("6009"));
    ZolnDesktopApp root(nullptr, session);
    root.start();
    QWidget *window = root.mainWindow();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTRY_COMPARE(session->calls, QStringList{"connect:9"}); // the wiring after the first frame
    session->calls.clear();

    auto burst = [] {
        std::vector<QCoro::Task<Json>> tasks;
        for (int i = 0; i < 4; ++i)
            tasks.push_back(
                TradeApiService::instance()._request(QStringLiteral("GET"), "/echo", "t"));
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
