/*
 * Each operation first notes itself in `calls`, then changes the state that the getters return and
 * emits the matching signal, so a view under test can follow. Login changes run through
 * setSignedIn() and setSignedOut(), which emit loginChanged.
 */
#include "fake_shell.h"

#include <qcoro/qcorosignal.h>

QCoro::Task<std::optional<QString>> FakeSession::signIn(QString username, QString password,
                                                        bool isDemo, bool rememberPassword)
{
    calls << QStringLiteral("signIn:%1|%2|%3|%4")
                 .arg(username, password, isDemo ? "demo" : "real",
                      rememberPassword ? "remember" : "forget");
    // The call is noted before this wait, so a test can see the pending sign-in. The answer and
    // grantsToken are read after it and may still be changed meanwhile.
    if (holdSignIn)
        co_await qCoro(this, &FakeSession::released);
    // A set answer is returned with the login untouched; without one, user 7 is signed in, or
    // nobody when grantsToken is false.
    if (!signInAnswer && grantsToken)
        setSignedIn(7, QStringLiteral("5001234"), isDemo);
    co_return std::optional<QString>(signInAnswer); // a copy: QCoro moves from a named value
}

void FakeSession::signOut()
{
    calls << QStringLiteral("signOut");
    setSignedOut();
}

void FakeSession::switchSession(const QString &accountNumber)
{
    calls << QStringLiteral("switchSession:") + accountNumber;
    // An account that is not in `saved` leaves the login as it is and emits nothing.
    for (const SavedSession &session : saved)
        if (session.accountNumber == accountNumber)
            return setSignedIn(session.userId, accountNumber, session.isDemo);
}

void FakeSession::removeSession(const QString &accountNumber)
{
    calls << QStringLiteral("removeSession:") + accountNumber;
    saved.removeIf([&](const SavedSession &s) { return s.accountNumber == accountNumber; });
    // setSignedOut() emits loginChanged itself; returning here keeps it to one signal per removal.
    if (state.isLoggedIn && state.accountNumber == accountNumber)
        return setSignedOut();
    emit loginChanged();
}

void FakeSession::connectStream(std::optional<qint64> userId)
{
    calls << QStringLiteral("connect:%1").arg(userId ? QString::number(*userId) : "none");
    connected = true;
    emit streamChanged();
}

void FakeSession::disconnectStream()
{
    calls << QStringLiteral("disconnect");
    connected = false;
    emit streamChanged();
}

void FakeSession::setSignedIn(qint64 userId, const QString &account, bool demo,
                              const QString &token)
{
    state.isLoggedIn = true;
    state.userId = userId;
    state.accountNumber = account;
    state.isDemo = demo;
    state.token = token.isEmpty() ? QStringLiteral("t-%1").arg(userId) : token;
    emit loginChanged();
}

void FakeSession::setSignedOut()
{
    state.isLoggedIn = false;
    state.userId.reset();
    state.accountNumber.clear();
    state.token.clear();
    emit loginChanged();
}
