// The current login as the shell's dialogs need it: a user id and a token while signed in.
#pragma once

#include <QString>

#include <optional>

namespace SessionAccess {

struct Login {
    qint64 userId = 0;
    QString token;
    bool isDemo = false;
};

// None while signed out or without a user id and a token.
std::optional<Login> currentLogin();

} // namespace SessionAccess
