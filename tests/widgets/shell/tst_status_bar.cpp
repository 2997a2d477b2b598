// The status bar: connection state from the feed's age and the stream, and the account line.
#include "base/app_globals.h"
#include "fake_shell.h"
#include "services/desktop/language_service.h"
#include "shot_probes.h"
#include "test_env.h"
#include "ui/colors.h"
#include "widgets/shell/connection_state.h"
#include "widgets/shell/status_bar.h"

#include <QLabel>
#include <QTest>

// Checks the status bar on two levels. state() calls the plain function connectionState with a
// fixed clock, so its rows need no widget. coloursFollowUpIsRed() and account() build a real
// ZolnStatusBar over a FakeSession and read what it paints or says. The colour case also works
// through the globals lastPriceUpdate and upIsRed, which a bar reads from outside its session.
class TestStatusBar : public QObject {
    Q_OBJECT
private slots:
    void state_data();
    void state();
    void coloursFollowUpIsRed();
    void account_data();
    void account();

private:
    TempAppData _appData;
};

void TestStatusBar::state_data()
{
    QTest::addColumn<int>("ageSeconds"); // -1: no poll has completed
    QTest::addColumn<bool>("failed");
    QTest::addColumn<bool>("stream");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("suffix");
    QTest::newRow("before the first poll") << -1 << false << true << "connection_lost" << false;
    QTest::newRow("fresh, no stream") << 3 << false << false << "connected" << false;
    QTest::newRow("12 s, stream up") << 12 << false << true << "connected" << false;
    QTest::newRow("12 s, stream down") << 12 << false << false << "reconnecting" << true;
    QTest::newRow("12 s, last poll failed") << 12 << true << true << "connection_lost" << true;
    // The row runs with an age of 10.4 s, since state() adds 400 ms, and must still count as
    // fresh. While it does, neither the failed poll nor the missing stream matters.
    QTest::newRow("10 s is not stale") << 10 << true << false << "connected" << false;
    QTest::newRow("31 s, stream up") << 31 << false << true << "connection_lost" << true;
    QTest::newRow("30 s, stream up") << 30 << false << true << "connected" << false;
}

void TestStatusBar::state()
{
    QFETCH(int, ageSeconds);
    QFETCH(bool, failed);
    QFETCH(bool, stream);
    QFETCH(QString, key);
    QFETCH(bool, suffix);
    const QDateTime now(QDate(2026, 3, 2), QTime(10, 0, 0, 500));
    // The odd 400 ms test that part seconds do not tip a limit: 12 gives 12.4 s, so last is
    // 09:59:48.100 and the suffix reads " (09:59:48)". A negative age gives an invalid time, as
    // before any poll.
    const QDateTime last = ageSeconds < 0 ? QDateTime() : now.addMSecs(-ageSeconds * 1000 - 400);
    const ConnectionState s = connectionState(last, failed, stream, now);
    QCOMPARE(s.key, key);
    QCOMPARE(s.suffix, suffix ? " (" + last.toString("HH:mm:ss") + ")" : QString());
}

void TestStatusBar::coloursFollowUpIsRed()
{
    LanguageService language;
    FakeSession session;
    ZolnStatusBar bar(session, language);
    lastPriceUpdate = QDateTime::currentDateTime();
    session.connected = true;
    // With this set, the connected state must paint red and the lost one green, the reverse of the
    // usual pair.
    upIsRed = true;
    bar.refresh();
    auto *status = bar.findChild<QLabel *>("statusText");
    QVERIFY(paintsIn(status, Colors::red) && !paintsIn(status, Colors::green));
    // An invalid time means no poll has completed, which loses the connection although the session
    // still says connected.
    lastPriceUpdate = QDateTime();
    bar.refresh();
    QVERIFY(paintsIn(status, Colors::green) && !paintsIn(status, Colors::red));
    upIsRed = false;
}

void TestStatusBar::account_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QString>("accountNumber");
    QTest::addColumn<bool>("demo");
    QTest::addColumn<QString>("shown");
    QTest::newRow("signed out") << false << "" << true << "Account: Not logged in";
    QTest::newRow("demo with account") << true << "6001" << true << "Account: 6001 (Demo account)";
    QTest::newRow("real with account") << true << "5001" << false << "Account: 5001";
    QTest::newRow("no account number: user id") << true << "" << false << "Account: 42";
}

void TestStatusBar::account()
{
    QFETCH(bool, signedIn);
    QFETCH(QString, accountNumber);
    QFETCH(bool, demo);
    QFETCH(QString, shown);
    LanguageService language;
    language.setLocale("en");
    FakeSession session;
    // Built before the sign-in and never refreshed here, so the text can only come from the bar
    // following the session.
    ZolnStatusBar bar(session, language);
    if (signedIn)
        session.setSignedIn(42, accountNumber, demo); // the bar follows at once
    QCOMPARE(bar.accountText(), shown);
    QVERIFY(bar.timeText().startsWith("Local time: "));
}

QTEST_MAIN(TestStatusBar)
#include "tst_status_bar.moc"
