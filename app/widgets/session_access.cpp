/*
 * Answers every request for the login with none.
 */
#include "session_access.h"

namespace SessionAccess {

std::optional<Login> currentLogin()
{
    return std::nullopt;
}

} // namespace SessionAccess
