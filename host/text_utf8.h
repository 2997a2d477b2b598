// UTF-16 ↔ UTF-8 for the texts the host hands to the engine and takes from it.
#pragma once

#include <string>

namespace vantric {

// Strict: null, empty or a text with an unpaired surrogate gives "".
std::string utf8FromUtf16(const wchar_t *text);

// Not strict: ill-formed UTF-8 is converted the way the system's non-strict conversion does.
std::wstring utf16FromUtf8(const std::string &text);

} // namespace vantric
