/*
 * Asks WinVerifyTrust, with no window shown, whether a file's embedded signature and its chain
 * hold.
 */
#include "services/desktop/installer_signature_win.h"

#ifdef _WIN32
#include <windows.h>

#include <softpub.h>
#include <wintrust.h>

namespace InstallerIntegrity {

bool hasValidSignature(const std::wstring &path)
{
    WINTRUST_FILE_INFO file = {};
    file.cbStruct = sizeof(file);
    // Borrowed pointer: `path` must outlive both calls below.
    file.pcwszFilePath = path.c_str();

    WINTRUST_DATA data = {};
    data.cbStruct = sizeof(data);
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file;
    data.dwStateAction = WTD_STATEACTION_VERIFY;

    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    // Kept apart from the closing call below, whose result says nothing of the signature. Any
    // status but ERROR_SUCCESS counts as not valid.
    const LONG status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    data.dwStateAction = WTD_STATEACTION_CLOSE; // frees what the check kept
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    return status == ERROR_SUCCESS;
}

} // namespace InstallerIntegrity
#endif
