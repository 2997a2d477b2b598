// Windows only: the Authenticode check of a downloaded installer through WinVerifyTrust. The
// application links wintrust on Windows.
#pragma once

#include <string>

namespace InstallerIntegrity {

// True when the file carries a valid signature whose chain is trusted and not revoked.
bool hasValidSignature(const std::wstring &path);

} // namespace InstallerIntegrity
