// A console helper for the Wine tests of the single-instance guard. Texts on
// its command line are hex (UTF-16LE code units for command lines and
// folders, bytes for payloads), so that anything, unpaired surrogates too,
// gets through Wine's own command-line handling. Commands:
// - spawn <dir> <command line>: starts a process there and waits for it;
//   prints "exit=<code> ms=<elapsed>".
// - send <kind> [<payload> [<size>]]: WM_COPYDATA to the guard window, the
//   payload repeated to <size> bytes when given (larger than a command line
//   can carry); prints "found=<0|1> sent=<0|1> result=<n>".
// - hold <ms>: owns the guard mutex, without a window, for that long; prints
//   "held" once it owns it.
// - inspect: the guard window's styles, place and size; prints "found=<0|1>"
//   and, when found, "exstyle=... style=... toplevel=... x=... y=... width=... height=...".
// - mutex: whether the guard mutex exists; prints "exists=<0|1>".
// - stall <ms>: a first copy that owns the mutex and the guard window; when
//   a later copy's WM_COPYDATA arrives it lets go of the mutex, prints
//   "released", and answers only after that many milliseconds.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/handover.hpp"

namespace {

using namespace plenora::host;

std::wstring wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

std::vector<unsigned char> from_hex(const char* text) {
    std::vector<unsigned char> out;
    for (const char* p = text; p[0] && p[1]; p += 2)
        out.push_back(
            static_cast<unsigned char>(std::strtoul(std::string(p, 2).c_str(), nullptr, 16)));
    return out;
}

std::wstring utf16_from_hex(const char* text) {
    const auto bytes = from_hex(text);
    std::wstring out;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        out += static_cast<wchar_t>(bytes[i] | (bytes[i + 1] << 8));
    return out;
}

HWND find_guard_window() {
    const auto names = handover::names(PLENORA_APP_IDENTIFIER);
    return FindWindowW(wide(names.window_class).c_str(), wide(names.window_title).c_str());
}

int spawn(const char* directory_hex, const char* line_hex) {
    const std::wstring directory = utf16_from_hex(directory_hex);
    std::wstring line = utf16_from_hex(line_hex);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    const auto start = std::chrono::steady_clock::now();
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        directory.empty() ? nullptr : directory.c_str(), &startup, &process)) {
        std::printf("error=%lu\n", GetLastError());
        return 2;
    }
    WaitForSingleObject(process.hProcess, 60'000);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    std::printf("exit=%lu ms=%lld\n", code,
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
    return 0;
}

int send(const char* kind, const char* payload_hex, const char* size = nullptr) {
    auto payload = from_hex(payload_hex);
    if (size && !payload.empty()) {
        const std::size_t wanted = std::strtoul(size, nullptr, 10);
        for (std::size_t i = payload.size(); i < wanted; ++i)
            payload.push_back(payload[i % payload.size()]);
        payload.resize(wanted);
    }
    const HWND window = find_guard_window();
    COPYDATASTRUCT data{};
    data.dwData = std::strtoull(kind, nullptr, 0);
    data.cbData = static_cast<DWORD>(payload.size());
    data.lpData = payload.empty() ? nullptr : payload.data();
    DWORD_PTR result = 0;
    const LRESULT sent =
        window ? SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                                     SMTO_NORMAL, 10'000, &result)
               : 0;
    std::printf("found=%d sent=%d result=%llu\n", window ? 1 : 0, sent ? 1 : 0,
                static_cast<unsigned long long>(result));
    return 0;
}

int hold(const char* milliseconds) {
    const auto names = handover::names(PLENORA_APP_IDENTIFIER);
    HANDLE mutex = CreateMutexW(nullptr, TRUE, wide(names.mutex).c_str());
    std::printf("held\n");
    std::fflush(stdout);
    Sleep(static_cast<DWORD>(std::strtoul(milliseconds, nullptr, 10)));
    if (mutex) {
        ReleaseMutex(mutex);
        CloseHandle(mutex);
    }
    return 0;
}

HANDLE stalled_mutex = nullptr;
DWORD stall_ms = 0;

LRESULT CALLBACK stall_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message != WM_COPYDATA) return DefWindowProcW(window, message, wparam, lparam);
    ReleaseMutex(stalled_mutex);
    CloseHandle(stalled_mutex);
    std::printf("released\n");
    std::fflush(stdout);
    Sleep(stall_ms);
    PostQuitMessage(0);
    return TRUE;
}

int stall(const char* milliseconds) {
    stall_ms = static_cast<DWORD>(std::strtoul(milliseconds, nullptr, 10));
    const auto names = handover::names(PLENORA_APP_IDENTIFIER);
    stalled_mutex = CreateMutexW(nullptr, TRUE, wide(names.mutex).c_str());
    const std::wstring class_name = wide(names.window_class);
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = stall_proc;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = class_name.c_str();
    RegisterClassW(&window_class);
    const HWND window = CreateWindowExW(0, class_name.c_str(), wide(names.window_title).c_str(), 0,
                                        0, 0, 0, 0, nullptr, nullptr, window_class.hInstance,
                                        nullptr);
    if (!stalled_mutex || !window) return 2;
    std::printf("held\n");
    std::fflush(stdout);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    return 0;
}

int mutex_exists() {
    const auto names = handover::names(PLENORA_APP_IDENTIFIER);
    HANDLE mutex = CreateMutexW(nullptr, FALSE, wide(names.mutex).c_str());
    const bool exists = GetLastError() == ERROR_ALREADY_EXISTS;
    if (mutex) CloseHandle(mutex);
    std::printf("exists=%d\n", exists ? 1 : 0);
    return 0;
}

int inspect() {
    const HWND window = find_guard_window();
    if (!window) {
        std::printf("found=0\n");
        return 0;
    }
    RECT rect{};
    GetWindowRect(window, &rect);
    const HWND parent = GetAncestor(window, GA_PARENT);
    std::printf("found=1 exstyle=%08lx style=%08lx toplevel=%d x=%ld y=%ld width=%ld height=%ld\n",
                static_cast<unsigned long>(GetWindowLongW(window, GWL_EXSTYLE)),
                static_cast<unsigned long>(GetWindowLongW(window, GWL_STYLE)),
                parent == GetDesktopWindow() ? 1 : 0, rect.left, rect.top, rect.right - rect.left,
                rect.bottom - rect.top);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "spawn" && argc == 4) return spawn(argv[2], argv[3]);
    if (command == "send" && argc == 5) return send(argv[2], argv[3], argv[4]);
    if (command == "send" && argc == 4) return send(argv[2], argv[3]);
    if (command == "send" && argc == 3) return send(argv[2], "");
    if (command == "hold" && argc == 3) return hold(argv[2]);
    if (command == "inspect") return inspect();
    if (command == "mutex") return mutex_exists();
    if (command == "stall" && argc == 3) return stall(argv[2]);
    std::fprintf(stderr, "usage: guard_tool spawn|send|hold|inspect|mutex|stall ...\n");
    return 2;
}
