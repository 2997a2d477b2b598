// Reads of single registry values, for the User-Agent text and the host's title bar.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace Win32Registry {

// Nothing when the key or the value is missing or has another type.
std::optional<DWORD> dword(HKEY root, const std::wstring &key, const std::wstring &name);
std::optional<std::wstring> text(HKEY root, const std::wstring &key, const std::wstring &name);

} // namespace Win32Registry
