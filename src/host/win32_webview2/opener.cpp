/*
 * Asks the Windows shell to open a URL, and on failure returns the system's own explanation with
 * the error code.
 */
#include "host/opener.hpp"

#include <windows.h>
#include <shellapi.h>

#include <string>

#include "host/win32_webview2/wide.hpp"

namespace plenora::host {

namespace {

// Trailing line breaks, spaces and full stops are trimmed so that the code can follow: "Access is
// denied." with code 5 becomes "Access is denied (error 5)". The general sentence stays when the
// system has no text.
std::string system_message(DWORD code) {
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address in text, hence the
    // cast; LocalFree below releases it and accepts null.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = "the system could not open it (error " + std::to_string(code) + ")";
    if (length > 0 && text) {
        std::wstring_view words(text, length);
        while (!words.empty() && (words.back() == L'\r' || words.back() == L'\n' ||
                                  words.back() == L' ' || words.back() == L'.'))
            words.remove_suffix(1);
        if (!words.empty()) message = win32::narrow(words) + " (error " + std::to_string(code) + ")";
    }
    LocalFree(text);
    return message;
}

}  // namespace

// The default verb the system has registered for the URL's scheme, with no
// parameters, folder, owner or flags. Returns once the shell has taken it.
Result<void> ExternalOpener::open(std::string_view url) const {
    const std::wstring file = win32::wide(url);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = 0;
    info.hwnd = nullptr;
    info.lpVerb = nullptr;
    info.lpFile = file.c_str();
    info.lpParameters = nullptr;
    info.lpDirectory = nullptr;
    info.nShow = SW_SHOWNORMAL;
    // The error code is read straight after the failed call, before another call can replace it.
    if (!ShellExecuteExW(&info)) return fail(system_message(GetLastError()));
    return {};
}

}  // namespace plenora::host
