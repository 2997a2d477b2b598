/*
 * Signs in against a local service double with the password marked as remembered, then checks that
 * the login snapshot carries the password in none of its texts while the session still returns it
 * on request. The auth service, secret store and session are real objects over a fake secret
 * backend, and the auth service must finish restoring before the session is built on it.
 */
#include "async_wait.h"
#include "fake_secret_backend.h"
#include "service_double.h"
#include "services/account/auth_service.h"
#include "services/account/heartbeat_service.h"
#include "services/account/secret_store.h"
#include "services/account/ws_service.h"
#include "services/session/app_session.h"
#include "test_env.h"

#include <QSignalSpy>
#include <QTest>

namespace {

const QString kTraderPassword = QStringLiteral("trader-pass");

// Every text a snapshot hands to its readers.
QStringList textsOf(const LoginSnapshot &login)
{
    // A text field added to the snapshot has to be added here too, or the password check passes
    // over it. An absent margin type counts as an empty text.
    return {login.token, login.email, login.accountNumber, login.accountType,
            login.marginType.value_or(QString())};
}

} // namespace

class TestAppSession : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(_double.start()); }

    void snapshotCarriesNoRememberedPassword();

private:
    ServiceDouble _double;
};

void TestAppSession::snapshotCarriesNoRememberedPassword()
{
    TempAppData appData;
    SecretStore secrets(std::make_unique<FakeSecretBackend>(true));
    HeartbeatService heartbeat;
    AuthService auth(nullptr, &secrets, &heartbeat);
    QSignalSpy restored(&auth, &AuthService::restored);
    // The signal may have gone out before the spy was attached, so the flag is read first and the
    // wait is entered only while it is still false.
    QVERIFY(auth.isRestored() || restored.wait(15000));
    WsService ws;
    AppSession session(auth, ws);

    const auto answer =
        waitWithin(session.signIn(QStringLiteral("trader"), kTraderPassword, false, true), 15000);
    QVERIFY(answer);
    // An answer in time is not enough: the value inside it must be empty as well.
    QCOMPARE(*answer, std::nullopt);
    heartbeat.stop();

    const LoginSnapshot login = session.login();
    QVERIFY(login.isLoggedIn);
    QVERIFY(login.rememberPassword);
    for (const QString &text : textsOf(login))
        QVERIFY2(!text.contains(kTraderPassword), qPrintable(text));
    // The form still finds it, from the login store itself.
    QCOMPARE(session.rememberedPassword(), kTraderPassword);
}

QTEST_GUILESS_MAIN(TestAppSession)
#include "tst_app_session.moc"
