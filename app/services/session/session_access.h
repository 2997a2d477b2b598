// The current login as the settings and menu dialogs need it, read from the application's session.
#pragma once

#include "services/account/login_snapshot.h"

#include <QString>

#include <optional>

class ShellSession;

namespace SessionAccess {

// The session read instead of the application's (tests only); null: the application's.
inline ShellSession *sessionOverride = nullptr;

// Installed by the application root for its life; null when no root lives.
void useApplicationSession(ShellSession *session);

// None while signed out or without a user id and a token.
std::optional<LoginSnapshot> currentLogin();

// Signed in, with or without a user id.
bool isLoggedIn();

// The signal stream is connected.
bool streamConnected();

// Drops the current login; the next saved login, if any, becomes current.
void logout();

} // namespace SessionAccess
