// The sign-in form. It always stands in a dialog that a click beside it does not close, and closes
// that dialog itself after a successful sign-in.
#pragma once

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

class LanguageService;
class ModalDialog;
class ShellSession;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class LoginScreen : public QWidget {
    Q_OBJECT
public:
    LoginScreen(ShellSession &session, LanguageService &language, QWidget *parent = nullptr);

    // The sign-in action of the login button and of Enter in either field.
    QCoro::Task<> _login();
    // The account field's text without blanks at either end: the user name sent.
    QString _buildUsername() const;

    bool isDemo() const { return _isDemo; }
    // The box's value as sent: never true while this machine keeps no protected secrets.
    bool rememberPassword() const;
    bool loading() const { return _loading; }

    // The whole card, so that the dialog opens without scrolling where the window is tall enough.
    QSize sizeHint() const override;

signals:
    // After the prefill has run, for tests.
    void prefilled();

private:
    void _prefill();
    void _setDemo(bool demo);
    void _render();
    QCoro::Task<> _openRegister();
    QCoro::Task<> _openForgotPassword();
    void _closeDialog();
    QString _t(const QString &key) const;

    ShellSession &_session;
    LanguageService &_language;
    QWidget *_card = nullptr;
    QLineEdit *_accountController;
    QLineEdit *_passwordController;
    QPushButton *_realButton;
    QPushButton *_demoButton;
    QCheckBox *_rememberBox;
    QLabel *_rememberNote; // why the box is off, while no protected store keeps passwords
    QPushButton *_loginButton;
    QWidget *_spinner;
    QPushButton *_cancelButton;
    bool _rememberPassword = true; // the user's choice, also while it cannot be kept
    bool _loading = false;
    bool _isDemo = false;
};

// Shows the form in a dialog `width` logical pixels wide (400 for the main window and the
// expired-login handler, 380 for the navigator) that a click beside it does not close.
ModalDialog *showLoginDialog(QWidget *context, ShellSession &session, LanguageService &language,
                             int width = 400);
