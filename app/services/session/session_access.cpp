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

std::optional<Login> currentLogin()
{
    ShellSession *shared = session();
    if (!shared)
        return std::nullopt;
    const LoginSnapshot login = shared->login();
    if (!login.isLoggedIn || !login.userId || login.token.isEmpty())
        return std::nullopt;
    return Login{*login.userId, login.token, login.isDemo};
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
