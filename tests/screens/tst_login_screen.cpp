// The sign-in form: what it prefills, what it refuses to send, and how it ends its dialog.
#include "base/app_globals.h"
#include "fake_secret_backend.h"
#include "fake_shell.h"
#include "screens/login_screen.h"
#include "services/desktop/desktop_theme.h"
#include "services/desktop/language_service.h"
#include "shot_probes.h"
#include "test_env.h"
#include "ui/colors.h"
#include "ui/font_coverage.h"
#include "ui/modal_dialog.h"
#include "ui/notice.h"
#include "view_shot.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <qcoro/qcorotimer.h>

namespace {

// Counts the sign-in answers handed back to the form.
class AnsweringSession : public FakeSession {
public:
    int answered = 0;

    // The arguments are taken by value, so they live in the coroutine's frame and stay valid while
    // the answer is awaited.
    QCoro::Task<std::optional<QString>> signIn(QString username, QString password, bool isDemo,
                                               bool rememberPassword) override
    {
        const std::optional<QString> answer = co_await FakeSession::signIn(
            std::move(username), std::move(password), isDemo, rememberPassword);
        // Counted after the base answer has arrived and before it is handed on, so a count of 1
        // means the sign-in was resumed, not merely called.
        ++answered;
        co_return answer;
    }
};

// A keyring that answers whether it keeps secrets only when the test lets it.
class LateSecretBackend : public FakeSecretBackend {
public:
    LateSecretBackend(QTimer &gate, bool available) : FakeSecretBackend(available), _gate(gate) {}
    // QCoro treats an inactive timer as ready at once, so the gate must already be running when
    // this is called, or there is no wait at all.
    QCoro::Task<bool> open() override
    {
        co_await _gate; // resumes on the gate's timeout
        co_return co_await FakeSecretBackend::open();
    }

private:
    QTimer &_gate;
};

} // namespace

// Each test sets the session's state first, opens the dialog with _open(), then drives the widgets
// by object name. What the form sent is read back from the session's calls, written as
// "signIn:account|password|demo or real|remember or forget".
class TestLoginScreen : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void prefill_data();
    void prefill();
    void validation_data();
    void validation();
    void successClosesTheDialogAndClearsTheFlag();
    void refusedLoginKeepsTheFormOpen_data();
    void refusedLoginKeepsTheFormOpen();
    void enterTwiceSendsOneLogin();
    void closingWhileSigningInShowsNothingLater();
    void framedAndMaskedOnTheDarkWindow();
    void rememberFollowsTheProtectedStore_data();
    void rememberFollowsTheProtectedStore();
    void rememberWaitsForALateKeyring();
    void riskWarningDrawsInEveryLanguage_data();
    void riskWarningDrawsInEveryLanguage();

private:
    LoginScreen *_open();
    QLineEdit *_field(const char *name) const;

    std::unique_ptr<TempAppData> _appData;
    std::unique_ptr<LanguageService> _language;
    std::unique_ptr<AnsweringSession> _session;
    QWidget *_window = nullptr;
    // Set by _open() and not cleared by cleanup(), so it may be used only after _open() in the
    // same test and only while the dialog lives.
    ModalDialog *_dialog = nullptr;
};

// Qt Test runs this before every data row as well as every plain test, so no row sees the session,
// window or language of the one before.
void TestLoginScreen::init()
{
    // Made once and kept for the whole run; cleanup() leaves it alone.
    if (!_appData)
        _appData = std::make_unique<TempAppData>();
    _language = std::make_unique<LanguageService>();
    _language->setLocale(QStringLiteral("en"));
    _session = std::make_unique<AnsweringSession>();
    // Replaces whatever backend the previous test installed, since the store is a singleton that
    // outlives the test.
    SecretStore::instance().setBackend(std::make_unique<FakeSecretBackend>());
    _window = new QWidget;
    _window->resize(900, 700);
    _window->show();
    // A global that successClosesTheDialogAndClearsTheFlag() raises; a failure there must not
    // carry over.
    authDialogOpen = false;
}

void TestLoginScreen::cleanup()
{
    // The window goes first: the form was given references to the session and the language, so
    // both must outlive it.
    delete _window;
    _window = nullptr;
    _session.reset();
    _language.reset();
}

// Opens the dialog and returns its form once the prefill is done, or null if that takes more than
// a second. State the prefill reads has to be set before the call, and text typed earlier could be
// overwritten.
LoginScreen *TestLoginScreen::_open()
{
    _dialog = showLoginDialog(_window, *_session, *_language, 400);
    auto *form = _dialog->findChild<LoginScreen *>();
    // The spy is attached after the dialog is built, so this relies on the signal coming later,
    // from the event loop.
    QSignalSpy prefilled(form, &LoginScreen::prefilled);
    if (!prefilled.wait(1000))
        return nullptr;
    return form;
}

QLineEdit *TestLoginScreen::_field(const char *name) const
{
    return _dialog->findChild<QLineEdit *>(QLatin1String(name));
}

// The first four columns are what the session holds, the last four what the form must show.
void TestLoginScreen::prefill_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QString>("email");
    QTest::addColumn<bool>("remember");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("passwordShown");
    QTest::addColumn<bool>("demo");
    QTest::addColumn<bool>("boxTicked");

    QTest::newRow("digits from 6: demo") << false << "60012345" << true << "pw"
                                         << "60012345"
                                         << "pw" << true << true;
    QTest::newRow("digits from 5: real") << false << "50012345" << true << "pw"
                                         << "50012345"
                                         << "pw" << false << true;
    // The account is shown with its blanks, yet the mode is judged by the first character after
    // them: "  6001 " still selects demo.
    QTest::newRow("blanks then 6: demo") << false << "  6001 " << true << ""
                                         << "  6001 "
                                         << "" << true << true;
    QTest::newRow("e-mail: real") << false << "a@b.c" << true << "pw"
                                  << "a@b.c"
                                  << "pw" << false << true;
    QTest::newRow("remember off: no password") << false << "6001" << false << ""
                                               << "6001"
                                               << "" << true << false;
    // Nothing kept is applied for a signed-in session: the box stays ticked although remember is
    // false, and the mode stays real although the account starts with 6.
    QTest::newRow("signed in: nothing") << true << "6001" << false << "pw"
                                        << ""
                                        << "" << false << true;
}

void TestLoginScreen::prefill()
{
    QFETCH(bool, signedIn);
    QFETCH(QString, email);
    QFETCH(bool, remember);
    QFETCH(QString, password);
    QFETCH(QString, account);
    QFETCH(QString, passwordShown);
    QFETCH(bool, demo);
    QFETCH(bool, boxTicked);
    _session->state.isLoggedIn = signedIn;
    _session->state.email = email;
    _session->state.rememberPassword = remember;
    _session->keptPassword = password;
    LoginScreen *form = _open();
    QVERIFY(form);
    QCOMPARE(_field("loginAccount")->text(), account);
    QCOMPARE(_field("loginPassword")->text(), passwordShown);
    QCOMPARE(form->isDemo(), demo);
    QCOMPARE(_dialog->findChild<QCheckBox *>("loginRemember")->isChecked(), boxTicked);
    QCOMPARE(_field("loginPassword")->echoMode(), QLineEdit::Password);
}

void TestLoginScreen::validation_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("sent"); // "" when nothing may be sent
    QTest::newRow("blank account") << "   "
                                   << "pw"
                                   << "";
    QTest::newRow("empty password") << "6001"
                                    << ""
                                    << "";
    // A typed account does not choose the mode: 6001 goes out as real here, while the same account
    // prefilled selects demo.
    QTest::newRow("account trimmed, password not") << "  6001  "
                                                   << " pw "
                                                   << "signIn:6001| pw |real|remember";
    QTest::newRow("password of blanks counts") << "a@b.c"
                                               << "   "
                                               << "signIn:a@b.c|   |real|remember";
}

void TestLoginScreen::validation()
{
    QFETCH(QString, account);
    QFETCH(QString, password);
    QFETCH(QString, sent);
    LoginScreen *form = _open();
    QVERIFY(form);
    _session->grantsToken = false; // stay open whatever is sent
    QTest::keyClicks(_field("loginAccount"), account);
    QTest::keyClicks(_field("loginPassword"), password);
    QTest::mouseClick(_dialog->findChild<QPushButton *>("loginButton"), Qt::LeftButton);
    if (sent.isEmpty()) {
        // Checked without waiting: the refusal must happen within the click itself, so the notice
        // is there at once too.
        QVERIFY(_session->calls.isEmpty());
        QLabel *notice = currentNotice(_dialog);
        QVERIFY(notice);
        QCOMPARE(notice->text(), _language->t("enter_account_password"));
        QCOMPARE(notice->property("seconds").toInt(), 2);
        // The bound grows with the width, so a few coloured pixels are not enough: a notice 200
        // wide needs more than 800 near the falling colour.
        QVERIFY(pixelsNear(notice, Colors::falling(), 6) > notice->width() * 4);
    } else {
        // Polled, as the call may be recorded only after the click has returned.
        QTRY_COMPARE(_session->calls, QStringList{sent});
    }
}

void TestLoginScreen::successClosesTheDialogAndClearsTheFlag()
{
    // Raised by hand, since init() lowers it and the check below would otherwise prove little.
    authDialogOpen = true;
    QVERIFY(_open());
    QSignalSpy finished(_dialog, &QDialog::finished);
    QTest::keyClicks(_field("loginAccount"), "6001");
    // Demo has to be picked by hand, because typing an account that starts with 6 leaves the mode
    // at real.
    QTest::mouseClick(_dialog->findChild<QPushButton *>("loginDemo"), Qt::LeftButton);
    QTest::keyClicks(_field("loginPassword"), "pw");
    QTest::keyClick(_field("loginPassword"), Qt::Key_Return);
    QTRY_COMPARE(finished.count(), 1);
    QVERIFY(!authDialogOpen);
    QCOMPARE(_session->calls, QStringList{"signIn:6001|pw|demo|remember"});
}

// A login can fail in two ways: an answer with a text, which is shown, and an answer without error
// that brings no token, which ends silently.
void TestLoginScreen::refusedLoginKeepsTheFormOpen_data()
{
    QTest::addColumn<bool>("withText");
    QTest::newRow("refused with a text") << true;
    QTest::newRow("accepted without a token") << false;
}

void TestLoginScreen::refusedLoginKeepsTheFormOpen()
{
    QFETCH(bool, withText);
    LoginScreen *form = _open();
    if (withText)
        _session->signInAnswer = QStringLiteral("Invalid credentials");
    else
        _session->grantsToken = false;
    QTest::keyClicks(_field("loginAccount"), "6001");
    QTest::keyClicks(_field("loginPassword"), "bad");
    auto *button = _dialog->findChild<QPushButton *>("loginButton");
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_VERIFY(!form->loading());
    QVERIFY(_dialog->isVisible());
    QVERIFY(button->isEnabled());
    QLabel *notice = currentNotice(_dialog);
    if (withText) {
        QVERIFY(notice);
        QCOMPARE(notice->text(), QStringLiteral("Invalid credentials"));
    } else {
        QVERIFY(!notice);
    }
    // The typed password survives the refusal, so it can be corrected instead of entered again.
    QCOMPARE(_field("loginPassword")->text(), QStringLiteral("bad"));
}

void TestLoginScreen::enterTwiceSendsOneLogin()
{
    QVERIFY(_open());
    // Keeps the first login unanswered, so the second Return arrives while it is still running.
    _session->holdSignIn = true;
    QTest::keyClicks(_field("loginAccount"), "6001");
    QTest::keyClicks(_field("loginPassword"), "pw");
    QTest::keyClick(_field("loginPassword"), Qt::Key_Return);
    QTest::keyClick(_field("loginPassword"), Qt::Key_Return);
    // No wait is needed: the first Return must have recorded its call before the key event ended,
    // and the second must add none.
    QCOMPARE(_session->calls.size(), 1);
    QVERIFY(!_dialog->findChild<QPushButton *>("loginButton")->isEnabled());
    // Ends the hold before cleanup() destroys the session.
    _session->release();
}

void TestLoginScreen::closingWhileSigningInShowsNothingLater()
{
    QVERIFY(_open());
    _session->holdSignIn = true;
    _session->signInAnswer = QStringLiteral("Login failed");
    QTest::keyClicks(_field("loginAccount"), "6001");
    QTest::keyClicks(_field("loginPassword"), "pw");
    QTest::keyClick(_field("loginPassword"), Qt::Key_Return);
    // Becomes null when the dialog is deleted, which the plain _dialog pointer cannot show.
    QPointer<ModalDialog> dialog = _dialog;
    QTest::mouseClick(_dialog->findChild<QToolButton *>("loginClose"), Qt::LeftButton);
    // The dialog must be gone before the release, so that the answer finds no form to return to.
    QTRY_VERIFY(!dialog);
    _session->release();
    // Without proof that the answer came back, the missing notice below would mean nothing. The
    // dialog no longer exists, so the window is searched instead.
    QTRY_COMPARE(_session->answered, 1);
    QVERIFY(!currentNotice(_window));
}

// The tests defined further down run as well: the macro and the moc file need only the class
// declaration above.
QTEST_MAIN(TestLoginScreen)
#include "tst_login_screen.moc"

void TestLoginScreen::framedAndMaskedOnTheDarkWindow()
{
    // The dark flag and the palette are application-wide, so both are put back at the end of the
    // test.
    isDarkUi = true;
    const QPalette light = QApplication::palette();
    QApplication::setPalette(DesktopTheme::darkTheme().palette()); // the dark window's
    QVERIFY(_open());
    QVERIFY(QTest::qWaitForWindowExposed(_dialog));
    QTest::keyClicks(_field("loginPassword"), "abc");
    saveScreenShot(_window, QStringLiteral("login_dark"));
    QCOMPARE(_field("loginPassword")->displayText(), QStringLiteral("•••"));

    // Rounded: the corner itself is cut away, and an edge lighter than the card runs round it.
    QVERIFY(!_dialog->mask().isEmpty());
    // An empty region contains no point, so this check counts only after the one above has shown
    // that a mask is set. The top middle must stay inside, which tells a cut corner from a cut
    // edge.
    QVERIFY(!_dialog->mask().contains(QPoint(0, 0)));
    QVERIFY(_dialog->mask().contains(QPoint(_dialog->width() / 2, 0)));
    const QImage image = _dialog->grab().toImage();
    // Both samples are taken at half height, away from the rounded corners: column 0 lies on the
    // edge, column 6 inside the card. With a card lightness of 30, the edge must exceed 50.
    const QColor edge = image.pixelColor(0, image.height() / 2);
    const QColor card = image.pixelColor(6, image.height() / 2);
    QVERIFY2(edge.lightness() > card.lightness() + 20,
             qPrintable(edge.name() + QLatin1Char(' ') + card.name()));
    QVERIFY2(card.lightness() > 10, qPrintable(card.name())); // the card, not the black window
    QApplication::setPalette(light);
    isDarkUi = false;
}

void TestLoginScreen::rememberFollowsTheProtectedStore_data()
{
    QTest::addColumn<bool>("kept");
    QTest::addColumn<QString>("sent");
    QTest::newRow("a store keeps secrets") << true << "signIn:6001|pw|real|remember";
    QTest::newRow("no store answers") << false << "signIn:6001|pw|real|forget";
}

// Without a protected store nothing is remembered, so the form must not offer it.
void TestLoginScreen::rememberFollowsTheProtectedStore()
{
    QFETCH(bool, kept);
    QFETCH(QString, sent);
    // Installed before _open(), in place of the backend from init().
    SecretStore::instance().setBackend(std::make_unique<FakeSecretBackend>(kept));
    // The session asks to remember, so an unticked box can come only from the store.
    _session->state.rememberPassword = true;
    _session->grantsToken = false;
    LoginScreen *form = _open();
    QVERIFY(form);
    // isVisible() is true only when the parents are shown too, so the note can be judged only once
    // the dialog is up.
    QVERIFY(QTest::qWaitForWindowExposed(_dialog));
    auto *box = _dialog->findChild<QCheckBox *>("loginRemember");
    auto *note = _dialog->findChild<QLabel *>("loginRememberNote");
    QVERIFY(box && note);
    QCOMPARE(box->isChecked(), kept);
    QCOMPARE(box->isEnabled(), kept);
    QCOMPARE(note->isVisible(), !kept);
    if (!kept) {
        QCOMPARE(note->text(), _language->t("remember_password_unavailable"));
        // A click on the disabled box must not tick it, or the form would send "remember" after
        // all.
        QTest::mouseClick(box, Qt::LeftButton);
        QVERIFY(!box->isChecked());
    }
    QTest::keyClicks(_field("loginAccount"), "6001");
    QTest::keyClicks(_field("loginPassword"), "pw");
    QTest::keyClick(_field("loginPassword"), Qt::Key_Return);
    QTRY_COMPARE(_session->calls, QStringList{sent});
}

void TestLoginScreen::rememberWaitsForALateKeyring()
{
    QTimer gate;
    gate.setSingleShot(true);
    // Long enough not to fire by itself during the test; it only keeps the gate active, so that
    // open() really waits.
    gate.start(60000);
    SecretStore::instance().setBackend(std::make_unique<LateSecretBackend>(gate, true));
    // This succeeds while the keyring is still silent, so the prefill must not wait for it.
    QVERIFY(_open());
    QVERIFY(QTest::qWaitForWindowExposed(_dialog));
    auto *box = _dialog->findChild<QCheckBox *>("loginRemember");
    auto *note = _dialog->findChild<QLabel *>("loginRememberNote");
    QVERIFY(box && note);
    // Until the store answers, the box behaves as if nothing could be kept, though the note stays
    // hidden.
    QVERIFY(!box->isEnabled() && !box->isChecked());
    QVERIFY(!note->isVisible()); // not known yet: nothing to say
    QSignalSpy opened(&SecretStore::instance(), &SecretStore::opened);
    // Restarts the same timer, which now fires on the next pass of the event loop and lets open()
    // go on. The spy has to exist by then.
    gate.start(0);
    QVERIFY(opened.wait(5000));
    QVERIFY(box->isEnabled() && box->isChecked());
    QVERIFY(!note->isVisible());
}

void TestLoginScreen::riskWarningDrawsInEveryLanguage_data()
{
    QTest::addColumn<QString>("code");
    for (const QString &code : LanguageService::supportedLanguageCodes())
        QTest::newRow(qPrintable(code)) << code;
}

// The warning is set in italic, and no installed italic face may have the script's letters.
void TestLoginScreen::riskWarningDrawsInEveryLanguage()
{
    QFETCH(QString, code);
    // Set before _open(), so that the form is built in the language under test.
    _language->setLocale(code);
    QVERIFY(_open());
    QVERIFY(QTest::qWaitForWindowExposed(_dialog));
    auto *risk = _dialog->findChild<QLabel *>("loginRisk");
    QCOMPARE(risk->text(), _language->t("risk_warning"));
    const QFont shown = risk->font();
    QVERIFY2(FontCoverage::draws(shown, risk->text()), qPrintable(shown.toString()));
    QFont italic = shown;
    italic.setItalic(true);
    // Italic is required only where the italic face can draw the whole text; elsewhere an upright
    // font passes, as long as it has the letters, which the check above demands in both cases.
    if (FontCoverage::draws(italic, risk->text()))
        QVERIFY(shown.italic());
}
