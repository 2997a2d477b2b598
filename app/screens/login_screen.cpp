/*
 * Builds the sign-in form and runs one sign-in at a time through the session. The constructor lays
 * out the widgets without their texts; `_render` fills in every translated text and derives the
 * look from three flags: the demo choice, the remember choice and the running sign-in. Handlers
 * therefore change a flag and call `_render` again, as do a language change and the secret store's
 * opening. A deferred prefill puts the remembered details into the fields once the event loop
 * runs. The coroutines can outlive the form, so they hold a guarded pointer across each wait.
 */
#include "screens/login_screen.h"

#include "base/app_globals.h"
#include "services/account/secret_store.h"
#include "services/desktop/language_service.h"
#include "services/desktop/web_bridge_service.h"
#include "services/session/shell_session.h"
#include "ui/colors.h"
#include "ui/font_coverage.h"
#include "ui/modal_dialog.h"
#include "ui/notice.h"
#include "widgets/shell/pimo_logo.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The small white circle that stands in for the login button's label while signing in.
class Spinner : public QWidget {
public:
    explicit Spinner(QWidget *parent) : QWidget(parent)
    {
        setFixedSize(16, 16);
        _timer.setInterval(50);
        QObject::connect(&_timer, &QTimer::timeout, this, [this] {
            // Each 50 ms tick adds 30 degrees, so 12 ticks make a full turn in 600 ms; the modulo
            // keeps the angle between 0 and 330.
            _angle = (_angle + 30) % 360;
            update();
        });
        // Runs for the widget's whole life. `_render` only shows or hides the spinner, and
        // `update` on a hidden widget paints nothing.
        _timer.start();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
        // Qt takes arc angles in sixteenths of a degree and counts them counter-clockwise, so the
        // negated start makes the 270 degree arc turn clockwise. The 2 px inset leaves room for
        // the 2 px pen, which reaches 1 px beyond the rectangle.
        p.drawArc(QRectF(2, 2, 12, 12), -_angle * 16, 270 * 16);
    }

private:
    QTimer _timer;
    int _angle = 0;
};

// The two account buttons are not checkable; the choice lives in `_isDemo`, and this style is all
// that shows it. `_render` gives the two buttons opposite values, so exactly one looks chosen.
QString toggleStyle(bool chosen)
{
    return chosen
               ? QStringLiteral("QPushButton { color: #7B68EE; font-weight: 600;"
                                " border: 1px solid #7B68EE; border-radius: 4px; padding: 6px; }")
               : QStringLiteral("QPushButton { color: grey; border: 1px solid #55556A;"
                                " border-radius: 4px; padding: 6px; }");
}

} // namespace

// Members are initialised in the order the header declares them: `_loginButton` must stay declared
// before `_spinner`, which takes it as its parent. The widgets start as children of the form and
// move under the card when its layout takes them.
LoginScreen::LoginScreen(ShellSession &session, LanguageService &language, QWidget *parent)
    : QWidget(parent), _session(session), _language(language),
      _accountController(new QLineEdit(this)), _passwordController(new QLineEdit(this)),
      _realButton(new QPushButton(this)), _demoButton(new QPushButton(this)),
      _rememberBox(new QCheckBox(this)), _rememberNote(new QLabel(this)),
      _loginButton(new QPushButton(this)), _spinner(new Spinner(_loginButton)),
      _cancelButton(new QPushButton(this))
{
    setObjectName(QStringLiteral("loginScreen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto *card = new QWidget(scroll);
    // Kept for `sizeHint`, which asks the card and not the scroll area for its height.
    _card = card;
    card->setObjectName(QStringLiteral("loginCard"));
    card->setMaximumWidth(380);
    scroll->setWidget(card);
    // The dialog's own rounded surface and edge show through: nothing here paints a background.
    card->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(24, 8, 24, 20);
    column->setSpacing(10);

    auto *closeRow = new QHBoxLayout;
    closeRow->addStretch();
    auto *closeMark = new QToolButton(card);
    closeMark->setObjectName(QStringLiteral("loginClose"));
    closeMark->setText(QStringLiteral("✕"));
    closeMark->setAutoRaise(true);
    closeRow->addWidget(closeMark);
    column->addLayout(closeRow);

    column->addWidget(new PimoLogo(64, true, 24, card), 0, Qt::AlignHCenter);
    auto *title = new QLabel(card);
    title->setObjectName(QStringLiteral("loginTitle"));
    title->setStyleSheet(QStringLiteral("color: grey; font-size: 12px;"));
    column->addWidget(title, 0, Qt::AlignHCenter);

    _accountController->setObjectName(QStringLiteral("loginAccount"));
    _passwordController->setObjectName(QStringLiteral("loginPassword"));
    _passwordController->setEchoMode(QLineEdit::Password);
    // The style's own mask character is a large dot; the form masks with "•".
    _passwordController->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
    for (QLineEdit *field : {_accountController, _passwordController}) {
        field->setMinimumHeight(34);
        column->addWidget(field);
        // The fields stay enabled during a sign-in, so Enter can call `_login` again; the check at
        // its top stops a second run.
        connect(field, &QLineEdit::returnPressed, this, [this] { _login(); });
    }

    auto *toggles = new QHBoxLayout;
    _realButton->setObjectName(QStringLiteral("loginReal"));
    _demoButton->setObjectName(QStringLiteral("loginDemo"));
    toggles->addWidget(_realButton, 1);
    toggles->addWidget(_demoButton, 1);
    column->addLayout(toggles);
    connect(_realButton, &QPushButton::clicked, this, [this] { _setDemo(false); });
    connect(_demoButton, &QPushButton::clicked, this, [this] { _setDemo(true); });

    auto *rememberRow = new QHBoxLayout;
    _rememberBox->setObjectName(QStringLiteral("loginRemember"));
    rememberRow->addWidget(_rememberBox);
    rememberRow->addStretch();
    auto *forgot = new QPushButton(card);
    forgot->setObjectName(QStringLiteral("loginForgot"));
    forgot->setFlat(true);
    forgot->setStyleSheet(QStringLiteral("color: #7B68EE; border: none;"));
    rememberRow->addWidget(forgot);
    column->addLayout(rememberRow);
    _rememberNote->setObjectName(QStringLiteral("loginRememberNote"));
    _rememberNote->setWordWrap(true);
    _rememberNote->setStyleSheet(QStringLiteral("color: grey; font-size: 11px;"));
    column->addWidget(_rememberNote);
    // `clicked` comes only from the user, not from `setChecked`. So when `_render` unticks the box
    // because nothing can be kept, the user's own choice in `_rememberPassword` survives; with
    // `toggled` it would be overwritten.
    connect(_rememberBox, &QCheckBox::clicked, this,
            [this](bool checked) { _rememberPassword = checked; });
    connect(forgot, &QPushButton::clicked, this, [this] { _openForgotPassword(); });

    _loginButton->setObjectName(QStringLiteral("loginButton"));
    _loginButton->setMinimumHeight(36);
    _loginButton->setStyleSheet(
        QStringLiteral("QPushButton { background: #7B68EE; color: white; border: none;"
                       " border-radius: 4px; font-weight: 600; }"
                       " QPushButton:disabled { background: #5A4DB0; }"));
    // The layout sits inside the button, centring the spinner where the label stands; `_render`
    // blanks the label while the spinner shows.
    auto *spinnerRow = new QHBoxLayout(_loginButton);
    spinnerRow->addWidget(_spinner, 0, Qt::AlignCenter);
    column->addWidget(_loginButton);
    connect(_loginButton, &QPushButton::clicked, this, [this] { _login(); });

    _cancelButton->setObjectName(QStringLiteral("loginCancel"));
    _cancelButton->setFlat(true);
    column->addWidget(_cancelButton);
    connect(_cancelButton, &QPushButton::clicked, this, &LoginScreen::_closeDialog);
    connect(closeMark, &QToolButton::clicked, this, &LoginScreen::_closeDialog);

    auto *registerButton = new QPushButton(card);
    registerButton->setObjectName(QStringLiteral("loginRegister"));
    registerButton->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid #7B68EE;"
                                                 " color: #7B68EE; border-radius: 4px;"
                                                 " padding: 6px; }"));
    column->addWidget(registerButton);
    connect(registerButton, &QPushButton::clicked, this, [this] { _openRegister(); });

    auto *risk = new QLabel(card);
    risk->setObjectName(QStringLiteral("loginRisk"));
    risk->setWordWrap(true);
    risk->setAlignment(Qt::AlignCenter);
    column->addWidget(risk);

    // All translated texts are set in `_render`, so running it again is enough to switch the
    // language of an open form.
    connect(&_language, &LanguageService::changed, this, &LoginScreen::_render);
    SecretStore &secrets = SecretStore::instance();
    // Connected before `open` is called, so that an answer given during that call is not missed.
    connect(&secrets, &SecretStore::opened, this, &LoginScreen::_render);
    secrets.open(); // answers at once once the store has answered
    // `_render` looks up several labels by object name without a null check, so it may first run
    // only here, after all of them exist.
    _render();
    // Once, after the first frame, as the form becomes visible.
    QTimer::singleShot(0, this, &LoginScreen::_prefill);
}

QSize LoginScreen::sizeHint() const
{
    return QSize(380, _card->sizeHint().height());
}

bool LoginScreen::rememberPassword() const
{
    // Combines the user's choice with what the store can do now. A ticked choice counts as false
    // while the store keeps nothing and as true again once it does, without another click.
    return _rememberPassword && SecretStore::instance().isKept();
}

QString LoginScreen::_t(const QString &key) const
{
    return _language.t(key);
}

QString LoginScreen::_buildUsername() const
{
    return _accountController->text().trimmed();
}

void LoginScreen::_prefill()
{
    // When a user is already signed in, the fields and the account type stay as they are; only the
    // render and the signal follow.
    const LoginSnapshot login = _session.login();
    if (!login.isLoggedIn) {
        _rememberPassword = login.rememberPassword;
        if (_rememberPassword) {
            if (const QString password = _session.rememberedPassword(); !password.isEmpty())
                _passwordController->setText(password);
        }
        // Text already in the account field wins over the stored address.
        if (!login.email.isEmpty() && _accountController->text().isEmpty())
            _accountController->setText(login.email);
        // Reads the field and not the stored value, so typed text counts too. A first digit of 6
        // selects demo and another digit real: "612" gives demo, "512" real. An e-mail address
        // starting with a letter leaves the choice alone. The check below 128 is needed because
        // `isDigit` also accepts digits of other scripts.
        const QString account = _buildUsername();
        if (!account.isEmpty() && account.at(0).isDigit() && account.at(0).unicode() < 128)
            _isDemo = account.startsWith(QLatin1Char('6'));
    }
    _render();
    emit prefilled();
}

void LoginScreen::_setDemo(bool demo)
{
    _isDemo = demo;
    _render();
}

void LoginScreen::_render()
{
    // Found by the object name the constructor gave it; renaming it in one place only would make
    // this a null dereference. The same holds for the other lookups below.
    findChild<QLabel *>(QStringLiteral("loginTitle"))->setText(_t(QStringLiteral("app_title")));
    _accountController->setPlaceholderText(_t(QStringLiteral("email_or_trading_account")));
    _passwordController->setPlaceholderText(_t(QStringLiteral("password")));
    _realButton->setText(_t(QStringLiteral("real_account")));
    _demoButton->setText(_t(QStringLiteral("demo_account")));
    _realButton->setStyleSheet(toggleStyle(!_isDemo));
    _demoButton->setStyleSheet(toggleStyle(_isDemo));
    _rememberBox->setText(_t(QStringLiteral("remember_password")));
    const SecretStore &secrets = SecretStore::instance();
    _rememberBox->setEnabled(secrets.isKept());
    _rememberBox->setChecked(rememberPassword());
    _rememberNote->setText(_t(QStringLiteral("remember_password_unavailable")));
    // The note waits for the store's answer, so it does not claim that passwords cannot be kept
    // while that is still open.
    _rememberNote->setVisible(secrets.hasAnswered() && !secrets.isKept());
    findChild<QPushButton *>(QStringLiteral("loginForgot"))
        ->setText(_t(QStringLiteral("forgot_password")));
    _loginButton->setText(_loading ? QString() : _t(QStringLiteral("login")));
    _loginButton->setEnabled(!_loading);
    _spinner->setVisible(_loading);
    _cancelButton->setText(_t(QStringLiteral("cancel")));
    _cancelButton->setEnabled(!_loading);
    findChild<QPushButton *>(QStringLiteral("loginRegister"))
        ->setText(_t(QStringLiteral("register")));
    auto *risk = findChild<QLabel *>(QStringLiteral("loginRisk"));
    const QString warning = _t(QStringLiteral("risk_warning"));
    // The warning is slanted only if `italicDraws` approves this very text in the label's font, so
    // the answer can change with the language.
    const bool italic = FontCoverage::italicDraws(risk->font(), warning);
    risk->setStyleSheet(QStringLiteral("color: grey; font-size: 10px; font-style: %1;")
                            .arg(italic ? QStringLiteral("italic") : QStringLiteral("normal")));
    risk->setText(warning);
}

QCoro::Task<> LoginScreen::_login()
{
    if (_loading)
        co_return;
    const QString username = _buildUsername();
    const QString password = _passwordController->text(); // blanks count: not trimmed
    if (username.isEmpty() || password.isEmpty()) {
        showNotice(this, _t(QStringLiteral("enter_account_password")), NoticeKind::Failure, 2);
        co_return;
    }
    // Set before the first suspension, so that a second click or Enter during the sign-in returns
    // at the check above.
    _loading = true;
    _render();
    // The close mark stays enabled during the sign-in, so the form may be gone when the wait ends.
    // `self` is tested before any member is touched again.
    QPointer<LoginScreen> self(this);
    const std::optional<QString> answer =
        co_await _session.signIn(username, password, _isDemo, rememberPassword());
    if (!self)
        co_return; // the dialog was closed while the sign-in ran
    // No text means no error to show, but not yet success: the dialog closes only if the session
    // really reports a login. Otherwise the form becomes usable again below, without a notice.
    if (!answer) {
        if (_session.login().isLoggedIn) {
            authDialogOpen = false;
            if (auto *dialog = qobject_cast<QDialog *>(window()))
                dialog->accept();
            co_return;
        }
    } else {
        showNotice(this, *answer, NoticeKind::Failure, 0);
    }
    // Reached after every attempt that did not sign in. The typed fields are left alone, so the
    // user can correct them and retry.
    _loading = false;
    _render();
}

QCoro::Task<> LoginScreen::_openRegister()
{
    // The form can be closed while the browser is being opened; the notice needs it as its parent
    // and is dropped then.
    QPointer<LoginScreen> self(this);
    const bool opened = co_await WebBridgeService::openRegister();
    if (self && !opened)
        showNotice(this, _t(QStringLiteral("cannot_open_browser_register")), NoticeKind::Plain, 2);
}

QCoro::Task<> LoginScreen::_openForgotPassword()
{
    QPointer<LoginScreen> self(this);
    const bool opened = co_await WebBridgeService::openForgotPassword();
    // The address itself, so that the user can type it into a browser.
    if (self && !opened)
        showNotice(
            this,
            QUrl(WebBridgeService::forgotPasswordUrl()).adjusted(QUrl::RemoveQuery).toString(),
            NoticeKind::Plain, 3);
}

void LoginScreen::_closeDialog()
{
    // `window()` is the top-level widget; if the form stands in something other than a dialog, the
    // cast gives null and nothing happens.
    if (auto *dialog = qobject_cast<QDialog *>(window()))
        dialog->reject();
}

ModalDialog *showLoginDialog(QWidget *context, ShellSession &session, LanguageService &language,
                             int width)
{
    auto *dialog = new ModalDialog(context, ModalDialog::Outside::Stays);
    dialog->setObjectName(QStringLiteral("loginDialog"));
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(1, 1, 1, 1); // clear of the edge
    // The dialog owns the form, so the form dies with it. A width of 400 leaves 398 inside the
    // margins, more than the card's limit of 380.
    layout->addWidget(new LoginScreen(session, language, dialog));
    dialog->setRoundedEdge(12);
    dialog->setFixedWidth(width);
    dialog->present();
    return dialog;
}
