// The user's road through the main window against the service double: signed out at first, signs
// in from the File menu, sees the account in the status bar, and is signed in again after a
// restart.
#include "fake_secret_backend.h"
#include "menu_clicks.h"
#include "service_double.h"
#include "services/account/heartbeat_service.h"
#include "services/account/secret_store.h"
#include "services/desktop/language_service.h"
#include "test_env.h"
#include "ui/modal_dialog.h"
#include "view_shot.h"
#include "zoln_desktop_app.h"

#include <QLabel>
#include <QPointer>
#include <QTest>

class TestSignInRoad : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void signInFromTheMenuAndStaySignedInAcrossARestart();

private:
    static QString accountLine(QWidget *window);
    ServiceDouble _double;
};

void TestSignInRoad::initTestCase()
{
    QVERIFY(_double.start());
    SecretStore::instance().setBackend(std::make_unique<FakeSecretBackend>());
}

QString TestSignInRoad::accountLine(QWidget *window)
{
    auto *label = window->findChild<QLabel *>(QStringLiteral("accountText"));
    return label ? label->text() : QString();
}

void TestSignInRoad::signInFromTheMenuAndStaySignedInAcrossARestart()
{
    TempAppData appData;
    {
        ZolnDesktopApp root;
        root.start();
        QWidget *window = root.mainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_VERIFY(!accountLine(window).isEmpty());
        QVERIFY(!accountLine(window).contains("1001"));

        QVERIFY(clickMenuItem(window, "file", "login"));
        // The dialog deletes itself once the sign-in succeeds.
        QPointer<ModalDialog> dialog;
        QTRY_VERIFY((dialog = window->findChild<ModalDialog *>("loginDialog")) &&
                    dialog->isVisible());
        QTest::keyClicks(dialog->findChild<QWidget *>("loginAccount"), "trader");
        QTest::keyClicks(dialog->findChild<QWidget *>("loginPassword"), "trader-pass");
        QTest::mouseClick(dialog->findChild<QWidget *>("loginButton"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog || !dialog->isVisible(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(accountLine(window).contains("1001"), 10000);
        auto *status = window->findChild<QLabel *>(QStringLiteral("statusText"));
        QVERIFY(status);
        // Quotes arrive from the double, so the connection shows as up.
        QTRY_COMPARE_WITH_TIMEOUT(status->text(), LanguageService::tt("connected"), 10000);
        saveShot(window, QStringLiteral("signed_in"), true);
    }
    HeartbeatService::instance().stop();

    ZolnDesktopApp restarted;
    restarted.start();
    QVERIFY(QTest::qWaitForWindowExposed(restarted.mainWindow()));
    QTRY_VERIFY_WITH_TIMEOUT(accountLine(restarted.mainWindow()).contains("1001"), 15000);
}

QTEST_MAIN(TestSignInRoad)
#include "tst_sign_in_road.moc"
