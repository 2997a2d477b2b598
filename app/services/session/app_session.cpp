/*
 * Forwards the shell's requests to the login store and the signal stream without keeping a copy,
 * so a read shows what those services hold at the time of the call. Notices travel the other way:
 * a change signal of either service is passed on as the session's own signal, and listeners then
 * read the session again. Both services are held by reference and must outlive this object.
 */
#include "services/session/app_session.h"

#include "services/account/auth_service.h"
#include "services/account/ws_service.h"

AppSession::AppSession(AuthService &auth, WsService &ws, QObject *parent)
    : ShellSession(parent), _auth(auth), _ws(ws)
{
    connect(&_auth, &AuthService::changed, this, &ShellSession::loginChanged);
    connect(&_ws, &WsService::changed, this, &ShellSession::streamChanged);
}

LoginSnapshot AppSession::login() const
{
    // Texts the store does not have become empty strings, so a reader of the snapshot tests for
    // empty; the user id is passed on as the store gives it.
    LoginSnapshot snapshot;
    snapshot.isLoggedIn = _auth.isLoggedIn();
    snapshot.userId = _auth.userId();
    snapshot.token = _auth.token().value_or(QString());
    snapshot.email = _auth.email().value_or(QString());
    snapshot.accountNumber = _auth.accountNumber().value_or(QString());
    snapshot.accountType = _auth.accountType().value_or(QString());
    snapshot.isDemo = _auth.isDemo();
    snapshot.rememberPassword = _auth.rememberPassword();
    snapshot.marginType = _auth.marginType();
    return snapshot;
}

QString AppSession::rememberedPassword() const
{
    return _auth.password().value_or(QString());
}

QCoro::Task<std::optional<QString>> AppSession::signIn(QString username, QString password,
                                                       bool isDemo, bool rememberPassword)
{
    return _auth.login(std::move(username), std::move(password), isDemo, rememberPassword);
}

void AppSession::signOut()
{
    _auth.logout(); // not awaited: the shell follows the change notifications
}

QList<SavedSession> AppSession::sessions() const
{
    return _auth.sessions();
}

void AppSession::switchSession(const QString &accountNumber)
{
    _auth.switchSession(accountNumber);
}

void AppSession::removeSession(const QString &accountNumber)
{
    _auth.removeSession(accountNumber);
}

bool AppSession::streamConnected() const
{
    return _ws.connected();
}

void AppSession::connectStream(std::optional<qint64> userId)
{
    // The user id comes from the caller but the token from the store at this moment, so pass the
    // id of the login that is current now, or the two would belong to different logins.
    _ws.connect(userId, _auth.token().value_or(QString()));
}

void AppSession::disconnectStream()
{
    _ws.disconnect();
}

std::function<void()> AppSession::onStreamEvent(const QString &type,
                                                std::function<void(const Json &data)> handler)
{
    return _ws.on(type, std::move(handler));
}
