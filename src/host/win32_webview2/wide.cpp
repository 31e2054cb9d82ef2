/*
 * Converts text between UTF-8 and the wide strings the Windows API takes; one direction asks the
 * system, the other goes through the host's own converter.
 */
#include "host/win32_webview2/wide.hpp"

#include <windows.h>

#include "host/unicode.hpp"

namespace plenora::host::win32 {

// narrow() reads wchar_t data as char16_t, which needs equal unit sizes.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

std::wstring wide(std::string_view utf8) {
    if (utf8.empty()) return {};
    // This call only measures, in UTF-16 units without a terminator.
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(),
                            size);
    return out;
}

std::string narrow(std::wstring_view utf16) {
    return unicode::utf8_from_utf16(
        std::u16string_view(reinterpret_cast<const char16_t*>(utf16.data()), utf16.size()));
}

}  // namespace plenora::host::win32
