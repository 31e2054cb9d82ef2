#include "host/win32_webview2/single_instance.hpp"

#include <windows.h>

#include <memory>
#include <string>
#include <utility>

#include "host/command_line.hpp"
#include "host/handover.hpp"
#include "host/unicode.hpp"
#include "host/win32_webview2/unique_handle.hpp"
#include "host/win32_webview2/wide.hpp"

namespace plenora::host {

std::unique_ptr<InstanceTransport> make_instance_transport() {
    return std::make_unique<win32::WindowInstanceTransport>();
}

}  // namespace plenora::host

namespace plenora::host::win32 {
namespace {

constexpr DWORD hidden_window_ex_style =
    WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT;
static_assert(hidden_window_ex_style == 0x080800A0);
static_assert(sizeof(WNDCLASSEXW) == 80);

constexpr int find_attempts = 40;
constexpr DWORD find_interval_ms = 25;
constexpr UINT send_timeout_ms = 10'000;

std::u16string_view utf16(const wchar_t* text, std::size_t size) {
    return {reinterpret_cast<const char16_t*>(text), size};
}

// Empty when it cannot be read.
std::wstring current_directory() {
    for (DWORD capacity = MAX_PATH;;) {
        std::wstring buffer(capacity, L'\0');
        const DWORD length = GetCurrentDirectoryW(capacity, buffer.data());
        if (length == 0) return {};
        if (length < capacity) {
            buffer.resize(length);
            return buffer;
        }
        capacity = length;  // too small: length is the size needed, NUL included
    }
}

// What the hidden window owns from WM_CREATE to WM_DESTROY.
struct HandoverRecord {
    App app;
    SecondLaunchSink sink;
};

LRESULT on_copy_data(HWND window, const COPYDATASTRUCT* data) {
    // Too large to be a launch of ours: dropped unread, like any unknown kind.
    if (!data || data->cbData > handover::max_payload) return TRUE;
    const std::string_view bytes =
        data->lpData ? std::string_view(static_cast<const char*>(data->lpData), data->cbData)
                     : std::string_view();
    const auto launch = handover::decode(data->dwData, bytes);
    if (!launch) return TRUE;
    // The sender waits in SendMessageTimeoutW until the handler has returned.
    auto* record = reinterpret_cast<HandoverRecord*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (record && record->sink) record->sink(record->app, *launch);
    return TRUE;
}

// noexcept: an exception must not unwind through Windows' frames; it ends
// the process instead.
LRESULT CALLBACK hidden_window_proc(HWND window, UINT message, WPARAM wparam,
                                    LPARAM lparam) noexcept {
    switch (message) {
        case WM_CREATE: {
            const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
            SetWindowLongPtrW(window, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(create->lpCreateParams));
            return 0;
        }
        case WM_DESTROY: {
            auto* record =
                reinterpret_cast<HandoverRecord*>(GetWindowLongPtrW(window, GWLP_USERDATA));
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            delete record;
            return 0;
        }
        case WM_COPYDATA:
            return on_copy_data(window, reinterpret_cast<const COPYDATASTRUCT*>(lparam));
        default:
            return DefWindowProcW(window, message, wparam, lparam);
    }
}

// The first copy's mutex and hidden window, released at exit.
class GuardResource final : public Resource {
public:
    GuardResource(unique_handle mutex, HWND window) : mutex_(std::move(mutex)), window_(window) {}
    GuardResource(const GuardResource&) = delete;
    GuardResource& operator=(const GuardResource&) = delete;

    ~GuardResource() override {
        // In this order: the next launch may become the first copy as soon
        // as the mutex is gone, and the window takes the record with it.
        if (mutex_) {
            ReleaseMutex(mutex_.get());
            mutex_.reset();
        }
        if (window_) DestroyWindow(window_);
    }

private:
    unique_handle mutex_;
    HWND window_;
};

void hand_over(const std::wstring& class_name, const std::wstring& title) {
    HWND first = nullptr;
    for (int attempt = 1; attempt <= find_attempts; ++attempt) {
        first = FindWindowW(class_name.c_str(), title.c_str());
        if (first) break;
        if (attempt < find_attempts) Sleep(find_interval_ms);
    }
    if (!first) return;

    // Lets the first copy bring its window to the foreground.
    DWORD process = 0;
    GetWindowThreadProcessId(first, &process);
    if (process != 0) AllowSetForegroundWindow(process);

    SecondLaunch launch;
    const std::wstring directory = current_directory();
    launch.working_directory = unicode::utf8_from_utf16(utf16(directory.data(), directory.size()));
    const wchar_t* line = GetCommandLineW();
    for (const auto& argument :
         split_command_line(line ? utf16(line, wcslen(line)) : std::u16string_view()))
        launch.arguments.push_back(unicode::utf8_from_utf16(argument));
    std::string payload = handover::encode_within_limit(launch);

    COPYDATASTRUCT data{};
    data.dwData = handover::kind_arguments;
    data.cbData = static_cast<DWORD>(payload.size());
    data.lpData = payload.empty() ? nullptr : payload.data();
    // Whatever comes back (an answer, a failure, the timeout), this copy ends.
    SendMessageTimeoutW(first, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_NORMAL,
                        send_timeout_ms, nullptr);
}

}  // namespace

InstanceClaim WindowInstanceTransport::claim(const App& app, std::string_view identifier,
                                             SecondLaunchSink on_launch) {
    const handover::Names names = handover::names(identifier);
    const std::wstring mutex_name = wide(names.mutex);
    const std::wstring class_name = wide(names.window_class);
    const std::wstring title = wide(names.window_title);

    unique_handle mutex(CreateMutexW(nullptr, TRUE, mutex_name.c_str()));
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        // Let go at once: the hand-over can take seconds, and a launch after
        // the first copy has ended meanwhile must find no claim of ours.
        mutex.reset();
        hand_over(class_name, title);
        return {InstanceRole::Later, std::nullopt};
    }
    // Any other outcome, a failure included, makes this the first copy; a
    // null mutex simply guards nothing.

    auto record = std::make_unique<HandoverRecord>(HandoverRecord{app, std::move(on_launch)});
    const HINSTANCE instance = GetModuleHandleW(nullptr);

    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(WNDCLASSEXW);
    window_class.style = 0;
    window_class.lpfnWndProc = hidden_window_proc;
    window_class.hInstance = instance;
    window_class.lpszClassName = class_name.c_str();
    RegisterClassExW(&window_class);  // a failure shows as no window below

    // An ordinary top-level window: FindWindowW does not see message-only ones.
    const HWND window = CreateWindowExW(hidden_window_ex_style, class_name.c_str(), title.c_str(),
                                        0, 0, 0, 0, 0, nullptr, nullptr, instance, record.get());
    if (window) {
        record.release();  // the window owns it now, until WM_DESTROY
        // Never shown on the screen, visible or not: a layered window is not
        // drawn until it is given layered attributes, and this one never is.
        SetWindowLongPtrW(window, GWL_STYLE,
                          static_cast<LONG_PTR>(static_cast<LONG>(WS_POPUP | WS_VISIBLE)));
    }

    const ResourceId id =
        app.resources().add(std::make_unique<GuardResource>(std::move(mutex), window));
    return {InstanceRole::First, id};
}

}  // namespace plenora::host::win32
