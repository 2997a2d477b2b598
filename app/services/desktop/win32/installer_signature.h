// The Authenticode check of a downloaded installer through WinVerifyTrust, and the name of the
// signer it found (wintrust and crypt32).
#pragma once

#include <string>

namespace InstallerIntegrity {

struct WindowsSignature {
    bool valid = false;     // a signature whose chain is trusted and not revoked
    std::wstring publisher; // the signing certificate's simple display name; empty when unknown
};

WindowsSignature windowsSignatureOf(const std::wstring &path);

} // namespace InstallerIntegrity
