/*
 * Answers login questions and signs out through one shell session, looked up again on each call.
 */
#include "widgets/shell/session_access.h"

#include "screens/shell_session.h"
#include "zoln_desktop_app.h"

namespace {
ShellSession *session()
{
    // The override goes first; without it or an application instance the result is null, which the
    // callers accept.
    if (SessionAccess::sessionOverride)
        return SessionAccess::sessionOverride;
    ZolnDesktopApp *root = ZolnDesktopApp::instance();
    return root ? &root->session() : nullptr;
}
} // namespace

namespace SessionAccess {

std::optional<Login> currentLogin()
{
    ShellSession *shared = session();
    if (!shared)
        return std::nullopt;
    const LoginSnapshot login = shared->login();
    // Stricter than isLoggedIn(), which tests the flag alone.
    if (!login.isLoggedIn || !login.userId || login.token.isEmpty())
        return std::nullopt;
    return Login{*login.userId, login.token, login.isDemo};
}

bool isLoggedIn()
{
    ShellSession *shared = session();
    return shared && shared->login().isLoggedIn;
}

void logout()
{
    if (ShellSession *shared = session())
        shared->signOut();
}

} // namespace SessionAccess
