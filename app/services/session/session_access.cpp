/*
 * Answers questions about the login for callers that hold no session. Each call picks the override
 * if one is set, else the installed session, and reads it afresh. With neither, the answers are
 * those of a signed-out user and logout() does nothing.
 */
#include "services/session/session_access.h"

#include "services/session/shell_session.h"

#include <QPointer>

namespace {
QPointer<ShellSession> &applicationSession()
{
    static QPointer<ShellSession> installed;
    return installed;
}

ShellSession *session()
{
    // The override is a plain pointer, unlike the guarded one below, so reset it before its
    // session is destroyed.
    if (SessionAccess::sessionOverride)
        return SessionAccess::sessionOverride;
    return applicationSession().data();
}
} // namespace

namespace SessionAccess {

void useApplicationSession(ShellSession *session)
{
    applicationSession() = session;
}

std::optional<LoginSnapshot> currentLogin()
{
    ShellSession *shared = session();
    if (!shared)
        return std::nullopt;
    LoginSnapshot login = shared->login();
    if (!login.canTrade())
        return std::nullopt;
    return login;
}

bool isLoggedIn()
{
    ShellSession *shared = session();
    return shared && shared->login().isLoggedIn;
}

bool streamConnected()
{
    ShellSession *shared = session();
    return shared && shared->streamConnected();
}

void logout()
{
    if (ShellSession *shared = session())
        shared->signOut();
}

} // namespace SessionAccess
