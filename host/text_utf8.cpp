/*
 * Converts between UTF-16 and UTF-8 with the system's calls, measuring first and then filling a
 * string of the measured size; a failed measurement gives an empty string.
 */
#include "text_utf8.h"

#include <windows.h>

#include <cwchar>

namespace vantric {

std::string utf8FromUtf16(const wchar_t *text)
{
    if (!text)
        return {};
    const int withZero =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0, nullptr, nullptr);
    // A failed conversion measures 0 and an empty text 1, its zero alone, so both end at the next
    // check. "é" measures 3, leaving 2 bytes.
    const int length = withZero - 1;
    if (length <= 0)
        return {};
    const int inputLength = int(std::wcslen(text));
    std::string out(std::size_t(length), '\0');
    const int written = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, inputLength,
                                            out.data(), length, nullptr, nullptr);
    if (written == 0)
        return {};
    return out;
}

std::wstring utf16FromUtf8(const std::string &text)
{
    const int withZero = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    if (withZero <= 0)
        return {};
    std::wstring out(std::size_t(withZero), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), withZero);
    out.resize(std::size_t(withZero - 1)); // without the terminating zero
    return out;
}

} // namespace vantric
