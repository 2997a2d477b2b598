#include "main.h"

#include "base/app_globals.h"
#include "base/diagnostics.h"
#include "screens/login_screen.h"
#include "services/desktop/language_service.h"
#include "services/desktop/settings_service.h"
#include "services/desktop/single_instance.h"
#include "services/desktop/zoln_window_manager.h"
#include "services/session/shell_session.h"
#include "services/trade/trade_api_service.h"
#include "ui/modal_dialog.h"
#include "zoln_desktop_app.h"

#include <QApplication>
#include <QIcon>
#include <QTimer>

namespace zoln {

namespace {

void ensureSingleInstance()
{
    if (SingleInstance::check() == SingleInstance::Decision::Exit)
        std::exit(0);
}

// Runs after start-up has moved on, from the settings the start has read: the file is read once
// (a large one would otherwise stall the start a second time).
void restoreCandleColor()
{
    QTimer::singleShot(0, [] {
        const SettingsService &settings = SettingsService::instance();
        if (!settings.map().empty())
            upIsRed = settings.candleUpRed();
    });
}

void debugLine(const QString &text)
{
    Diagnostics::debugLine(QStringLiteral("main"), text);
}

} // namespace

void handleAuthExpired(const QString &rejectedToken)
{
    if (authDialogOpen)
        return;
    authDialogOpen = true;
    debugLine(QStringLiteral("401 global handler — logout + login dialog"));
    QWidget *context = navigatorKey.data();
    ZolnDesktopApp *root = ZolnDesktopApp::instance();
    if (!context || !root) {
        debugLine(QStringLiteral("navigatorKey not ready yet — 401 handler skipped"));
        authDialogOpen = false;
        return;
    }
    ShellSession &session = root->session();
    const LoginSnapshot login = session.login();
    // A request without a token, or with a restored token the service has not confirmed yet, is
    // no sign that a login expired: the token check decides about a restored login, and keeps the
    // account and its saved sessions when it refuses.
    if (rejectedToken.isEmpty() || !login.isLoggedIn) {
        debugLine(QStringLiteral("401 without a confirmed login — ignored"));
        authDialogOpen = false;
        return;
    }
    // A request sent before a switch of account may answer after it: its refusal says nothing
    // about the login now current, which must keep its saved session.
    if (rejectedToken != login.token) {
        debugLine(QStringLiteral("401 for an earlier login — ignored"));
        authDialogOpen = false;
        return;
    }
    try {
        session.signOut();
    } catch (const std::exception &error) {
        debugLine(QStringLiteral("logout err: ") + QString::fromUtf8(error.what()));
    }
    try {
        // The main window follows the sign-out and may have closed the stream already.
        if (session.streamConnected())
            session.disconnectStream();
    } catch (const std::exception &error) {
        debugLine(QStringLiteral("ws disconnect err: ") + QString::fromUtf8(error.what()));
    }
    ModalDialog *dialog = showLoginDialog(context, session, root->language(), 400);
    QObject::connect(dialog, &QDialog::finished, [] { authDialogOpen = false; });
    QObject::connect(dialog, &QObject::destroyed, [] { authDialogOpen = false; });
}

int runApplication(int argc, char *argv[])
{
    QApplication application(argc, argv);
    // The terminal brings its own icons. Searched for the few standard ones (a line edit's clear
    // button, the menu bar's overflow), the desktop's icon themes would cost the start the
    // reading of their large index files: only the application's resources are searched (an
    // empty list would mean the desktop's folders), and Qt's own standard icons are used, as on
    // Windows.
    QIcon::setThemeSearchPaths({QStringLiteral(":/icons")});

    SettingsService &settings = SettingsService::instance();
    settings.load();
    const Json multi = settings.get("allow_multi_instance", false);
    if (!(multi.is_boolean() && multi.get<bool>()))
        ensureSingleInstance();

    restoreCandleColor();

    TradeApiService::onAuthExpired = handleAuthExpired;

    // The saved bounds; the root hands the window over once it has built it.
    ZolnWindowManager::instance().init();

    ZolnDesktopApp root;
    root.start();
    return application.exec();
}

} // namespace zoln
