/*
 * Wraps the two DPAPI calls so that callers handle plain byte strings. The system allocates each
 * output block, which is copied into a string and released with LocalFree.
 */
#include "services/desktop/win32/dpapi.h"

#include <windows.h>

#include <dpapi.h>

namespace Win32Dpapi {

namespace {

DATA_BLOB blobOf(const std::string &bytes)
{
    // The blob borrows the string's memory, so the string must outlive it. The cast is there
    // because DATA_BLOB has no const pointer.
    return {DWORD(bytes.size()), reinterpret_cast<BYTE *>(const_cast<char *>(bytes.data()))};
}

} // namespace

std::optional<std::string> seal(const std::string &plain)
{
    DATA_BLOB in = blobOf(plain);
    DATA_BLOB out{};
    if (!CryptProtectData(&in, L"ZOLN", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return std::nullopt;
    std::string sealed(reinterpret_cast<const char *>(out.pbData), out.cbData);
    LocalFree(out.pbData);
    return sealed;
}

std::optional<std::string> unseal(const std::string &sealed)
{
    DATA_BLOB in = blobOf(sealed);
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                            &out))
        return std::nullopt;
    std::string plain(reinterpret_cast<const char *>(out.pbData), out.cbData);
    // The clear text is wiped before the block is freed; the returned copy is left to the caller.
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return plain;
}

} // namespace Win32Dpapi
