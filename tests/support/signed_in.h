// A signed-in demo login for the cases that need one without signing in.
#pragma once

#include "services/account/login_snapshot.h"

inline LoginSnapshot signedInDemo(QString token, std::optional<qint64> userId = std::nullopt,
                                  QString accountNumber = {})
{
    LoginSnapshot login;
    login.isLoggedIn = true;
    login.userId = userId;
    login.token = std::move(token);
    login.accountNumber = std::move(accountNumber);
    login.isDemo = true;
    return login;
}
