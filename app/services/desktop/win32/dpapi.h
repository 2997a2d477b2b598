// DPAPI for the current user: only the same user on the same machine can unseal.
#pragma once

#include <optional>
#include <string>

namespace Win32Dpapi {

// Bytes in, bytes out; nothing when the system refuses.
std::optional<std::string> seal(const std::string &plain);
// Nothing for a blob that was not sealed for this user, or that was changed.
std::optional<std::string> unseal(const std::string &sealed);

} // namespace Win32Dpapi
