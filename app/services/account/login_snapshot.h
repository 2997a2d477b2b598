// One look at the current login, taken when it is needed and passed by value: who is signed in,
// to which account, with which token. It never carries the remembered password.
#pragma once

#include <QString>

#include <functional>
#include <optional>

struct LoginSnapshot {
    bool isLoggedIn = false;
    std::optional<qint64> userId;
    QString token;
    QString email; // the login name kept from the last login
    QString accountNumber;
    QString accountType; // "demo" or "real", as the login store keeps it
    bool isDemo = true;
    bool rememberPassword = true;
    std::optional<QString> marginType; // the account's margin mode ("tier" …), none when unknown

    // The user id of a signed-in login; none while signed out, also for a restored login whose
    // token the service has not confirmed yet.
    std::optional<qint64> signedInUser() const { return isLoggedIn ? userId : std::nullopt; }
    // Signed in with a user id and a token: requests can be sent.
    bool canTrade() const { return isLoggedIn && userId && !token.isEmpty(); }
    // The account type the service's requests name: "simulated" or "real".
    QString wireAccountType() const { return wireAccountTypeOf(isDemo); }
    static QString wireAccountTypeOf(bool isDemo)
    {
        return isDemo ? QStringLiteral("simulated") : QStringLiteral("real");
    }
};

// Reads the login at the moment a request goes out.
using LoginSource = std::function<LoginSnapshot()>;
