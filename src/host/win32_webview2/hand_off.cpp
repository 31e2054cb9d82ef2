#include "host/hand_off.hpp"

#include <windows.h>
#include <shellapi.h>

#include <memory>
#include <string>

#include "host/shell_escape.hpp"
#include "host/win32_webview2/application.hpp"
#include "host/win32_webview2/callback.hpp"
#include "host/win32_webview2/hand_off_prompt.hpp"
#include "host/win32_webview2/shell_execute.hpp"
#include "host/win32_webview2/wide.hpp"
#include "host/win32_webview2/window.hpp"

namespace plenora::host {

namespace {

std::string system_message(DWORD code) {
    wchar_t* text = nullptr;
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

// The default verb the system has registered for the URL's scheme, with no
// parameters, folder, owner or flags. Returns once the shell has taken it.
Result<void> shell_execute(const std::string& text) {
    const std::wstring file = win32::wide(text);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = 0;
    info.hwnd = nullptr;
    info.lpVerb = nullptr;
    info.lpFile = file.c_str();
    info.lpParameters = nullptr;
    info.lpDirectory = nullptr;
    info.nShow = SW_SHOWNORMAL;
    if (!win32::shell_execute_call()(&info)) return fail(system_message(GetLastError()));
    return {};
}

}  // namespace

win32::ShellExecuteCall& win32::shell_execute_call() {
    static ShellExecuteCall call = ShellExecuteExW;
    return call;
}

// The shell pastes the text into the handler's command line as it is, so it
// gets only what cannot end the argument or add another. Starting a handler
// can pump messages (a packaged one does), which must not happen inside an
// engine callback: from there the call goes after the callback.
Result<void> SystemHandOff::pass(std::string_view url) const {
    auto text = escape_for_shell(url);
    if (!text) return fail("not a URL the shell can be given safely");
    if (win32::in_engine_callback()) {
        auto app = std::dynamic_pointer_cast<win32::Win32App>(app_.lock());
        if (!app) return fail("no application to hand the URL over after the engine's callback");
        app->post([text = std::move(*text)] { (void)shell_execute(text); });
        return {};
    }
    return shell_execute(*text);
}

// The task dialog runs a modal loop, so it always waits for the current
// message (an engine callback, often) to end.
void SystemHandOff::ask(const Window& over, HandOffQuestion question,
                        std::function<void(HandOffAnswer)> answer) const {
    auto app = std::dynamic_pointer_cast<win32::Win32App>(app_.lock());
    if (!app) return answer(HandOffAnswer::Cancel);  // no loop: no one to ask
    std::weak_ptr<WindowCore> window = over.core();
    app->post([window, question = std::move(question), answer = std::move(answer)] {
        const auto core = std::dynamic_pointer_cast<win32::Win32WindowCore>(window.lock());
        if (!core || !core->alive()) return answer(HandOffAnswer::Cancel);
        answer(win32::ask_hand_off(core->hwnd(), question));
    });
}

}  // namespace plenora::host
