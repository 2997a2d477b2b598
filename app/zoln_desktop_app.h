// The application root: owns the shared services for the whole run, builds the main window and
// re-applies the frame (theme, text direction, locale, title) whenever the language or the theme
// changes.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

class AuthService;
class LanguageService;
class ShellSession;
class ThemeService;
class WsService;

class ZolnDesktopApp : public QObject {
    Q_OBJECT
public:
    // `session` null: the program's own login store and stream; the root owns what it is given.
    explicit ZolnDesktopApp(QObject *parent = nullptr, ShellSession *session = nullptr);
    ~ZolnDesktopApp() override;

    static ZolnDesktopApp *instance();

    // Shared services
    LanguageService &language() const { return *_language; }
    ThemeService &theme() const { return *_theme; }
    AuthService &auth() const { return *_auth; }
    WsService &ws() const { return *_ws; }
    // What the main window shell uses of the two above.
    ShellSession &session() const { return *_session; }

    // Builds and shows the main window.
    void start();
    QWidget *mainWindow() const { return _mainWindow; }

signals:
    // After every re-application of the frame, once isDarkUi and the theme are in force.
    void frameRebuilt();

private:
    void _applyFrame();
    void _applyTitle();

    LanguageService *_language = nullptr;
    ThemeService *_theme = nullptr;
    AuthService *_auth = nullptr; // restores the saved login as it is created
    WsService *_ws = nullptr;
    ShellSession *_session = nullptr;
    QPointer<QWidget> _mainWindow;
};
