/*
 * Asks WinVerifyTrust about a file's embedded signature and, when it holds, reads the signer's
 * name out of the state which that check leaves behind. The order is fixed: verify, read the name,
 * then close the state, since the name is reached through pointers into it.
 */
#include "services/desktop/win32/installer_signature.h"

#include <windows.h>

#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

namespace InstallerIntegrity {

namespace {

// The leaf certificate of the first signer in the state the check kept.
std::wstring signerName(HANDLE state)
{
    CRYPT_PROVIDER_DATA *provider = WTHelperProvDataFromStateData(state);
    if (!provider)
        return {};
    CRYPT_PROVIDER_SGNR *signer = WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0);
    if (!signer)
        return {};
    CRYPT_PROVIDER_CERT *certificate = WTHelperGetProvCertFromChain(signer, 0);
    if (!certificate || !certificate->pCert)
        return {};
    // The first call only measures. The length includes the terminating zero, so 1 means an empty
    // name.
    const DWORD length = CertGetNameStringW(certificate->pCert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0,
                                            nullptr, nullptr, 0);
    if (length <= 1)
        return {};
    std::wstring name(length, L'\0');
    CertGetNameStringW(certificate->pCert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name.data(),
                       length);
    name.resize(length - 1); // without the terminating zero
    return name;
}

} // namespace

WindowsSignature windowsSignatureOf(const std::wstring &path)
{
    WINTRUST_FILE_INFO file = {};
    file.cbStruct = sizeof(file);
    file.pcwszFilePath = path.c_str();

    WINTRUST_DATA data = {};
    data.cbStruct = sizeof(data);
    data.dwUIChoice = WTD_UI_NONE;
    // Revocation is checked along the chain, not just for the signer's own certificate, and this
    // may need the network.
    data.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file;
    data.dwStateAction = WTD_STATEACTION_VERIFY;

    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    WindowsSignature signature;
    // INVALID_HANDLE_VALUE in place of a window tells the check that no user is there to be asked.
    const LONG status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    signature.valid = status == ERROR_SUCCESS;
    // The name is filled in for a valid signature alone, so a publisher never appears beside valid
    // == false.
    if (signature.valid)
        signature.publisher = signerName(data.hWVTStateData);
    data.dwStateAction = WTD_STATEACTION_CLOSE; // frees what the check kept
    // This call also runs after a failed check, because the verify step can leave state behind
    // then too.
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    return signature;
}

} // namespace InstallerIntegrity
