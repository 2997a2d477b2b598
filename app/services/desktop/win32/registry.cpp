/*
 * Reads single registry values through RegGetValueW, whose type filter makes a value of another
 * type fail like a missing one. A number is read in one call, a text in two: one for its size and
 * one for its content.
 */
#include "services/desktop/win32/registry.h"

namespace Win32Registry {

std::optional<DWORD> dword(HKEY root, const std::wstring &key, const std::wstring &name)
{
    DWORD value = 0;
    DWORD size = sizeof(value);
    if (RegGetValueW(root, key.c_str(), name.c_str(), RRF_RT_REG_DWORD, nullptr, &value, &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

std::optional<std::wstring> text(HKEY root, const std::wstring &key, const std::wstring &name)
{
    // The value may change between the size query and the read: then it is asked again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        DWORD size = 0;
        if (RegGetValueW(root, key.c_str(), name.c_str(), RRF_RT_REG_SZ, nullptr, nullptr, &size) !=
            ERROR_SUCCESS)
            return std::nullopt;
        // One character more than reported: 20 bytes give room for 11 characters, and the second
        // call is told 22 bytes.
        std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
        size = DWORD(value.size() * sizeof(wchar_t));
        const LSTATUS status = RegGetValueW(root, key.c_str(), name.c_str(), RRF_RT_REG_SZ, nullptr,
                                            value.data(), &size);
        if (status == ERROR_MORE_DATA)
            continue;
        if (status != ERROR_SUCCESS)
            return std::nullopt;
        value.resize(size / sizeof(wchar_t));
        // The reported size counts the terminating zero, which must not become part of the string.
        while (!value.empty() && value.back() == L'\0')
            value.pop_back();
        return value;
    }
    return std::nullopt;
}

} // namespace Win32Registry
