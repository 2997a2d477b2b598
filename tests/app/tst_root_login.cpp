/*
 * Runs the app root against a service double with a login already saved, and checks that the
 * session comes back without anyone signing in. The double and the fake secret backend are put in
 * place once, before the test. The login has to be saved before the root is constructed, because
 * the test never calls start() and only waits for the restore to finish.
 */
#include "double_session.h"
#include "fake_secret_backend.h"
#include "service_double.h"
#include "services/account/auth_service.h"
#include "services/account/heartbeat_service.h"
#include "services/account/secret_store.h"
#include "services/account/ws_service.h"
#include "test_env.h"
#include "zoln_desktop_app.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

class TestRootLogin : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(_double.start());
        SecretStore::instance().setBackend(std::make_unique<FakeSecretBackend>());
    }
    void rootRestoresTheSavedLogin();

private:
    ServiceDouble _double;
};

void TestRootLogin::rootRestoresTheSavedLogin()
{
    TempAppData appData;
    QVERIFY(saveDoubleLogin());

    ZolnDesktopApp root;
    QVERIFY(!root.auth().isLoggedIn()); // signed out until the token has been checked
    QSignalSpy restored(&root.auth(), &AuthService::restored);
    // A spy sees only signals emitted after it is attached, so the flag is read first: a restore
    // already finished would otherwise wait out the 10 seconds and fail.
    QVERIFY(root.auth().isRestored() || restored.wait(10000));
    QVERIFY(root.auth().isLoggedIn());
    QCOMPARE(root.auth().accountNumber(), std::optional<QString>("D-1001"));
    QVERIFY(HeartbeatService::instance().isRunning());
    QVERIFY(!root.ws().connected()); // the main window connects it after its first frame
}

QTEST_MAIN(TestRootLogin)
#include "tst_root_login.moc"
