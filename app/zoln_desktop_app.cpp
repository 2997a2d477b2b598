#include "zoln_desktop_app.h"

#include "base/app_globals.h"
#include "screens/app_shell.h"
#include "services/account/auth_service.h"
#include "services/account/ws_service.h"
#include "services/desktop/language_service.h"
#include "services/desktop/theme_service.h"
#include "services/desktop/window_controller.h"
#include "services/desktop/zoln_window_manager.h"
#include "services/session/app_session.h"
#include "services/session/session_access.h"
#include "services/session/trading_services.h"

#include <QApplication>
#include <QStyleFactory>

namespace {
ZolnDesktopApp *rootInstance = nullptr;
}

ZolnDesktopApp::ZolnDesktopApp(QObject *parent, ShellSession *session)
    : QObject(parent), _language(new LanguageService(this)), _theme(new ThemeService(this)),
      _auth(new AuthService(this)), _ws(new WsService(this)),
      _session(session ? session : new AppSession(*_auth, *_ws, this))
{
    _session->setParent(this);
    TradingServices::useApplicationServices(*_session);
    SessionAccess::useApplicationSession(_session);
    ThemeService::useAsApplication(_theme);
    rootInstance = this;
    connect(_language, &LanguageService::changed, this, &ZolnDesktopApp::_applyFrame);
    connect(_theme, &ThemeService::changed, this, &ZolnDesktopApp::_applyFrame);
}

ZolnDesktopApp::~ZolnDesktopApp()
{
    delete _mainWindow;
    _ws->dispose();
    if (rootInstance == this)
        rootInstance = nullptr;
}

ZolnDesktopApp *ZolnDesktopApp::instance()
{
    return rootInstance;
}

void ZolnDesktopApp::start()
{
    // The views read the look while they are built: the frame comes first, and restyling a
    // finished window would cost a good part of the start.
    _applyFrame();
    auto *window = new AppShell(*_session, *_language, *_theme);
    window->setGeometry(10, 10, 1280, 720);
    _mainWindow = window;
    navigatorKey = window;
    // Bounds, the title "ZOLN", close interception and tray; the language's title follows.
    ZolnWindowManager::instance().attach(window);
    WindowController::setTarget(window);
    _applyTitle();
    window->show();
}

void ZolnDesktopApp::_applyFrame()
{
    // Views built or restyled after this read isDarkUi, so it must follow the choice first.
    isDarkUi = _theme->isDark();
    const AppTheme theme = _theme->currentTheme();
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance())) {
        app->setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        app->setPalette(theme.palette());
        app->setStyleSheet(theme.styleSheet());
        app->setLayoutDirection(_language->isRTL() ? Qt::RightToLeft : Qt::LeftToRight);
    }
    QLocale::setDefault(_language->locale());
    _applyTitle();
    emit frameRebuilt();
}

void ZolnDesktopApp::_applyTitle()
{
    if (_mainWindow)
        _mainWindow->setWindowTitle(_language->t(QStringLiteral("app_title")));
}
