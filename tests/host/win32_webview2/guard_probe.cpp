// A GUI program that runs the single-instance guard over a minimal Win32 host:
// the host's message loop, the tracked-resource table and the exit path. It writes what
// happens to the file named by PLENORA_PROBE_LOG, one line per event, every
// text as "x" followed by its UTF-8 bytes in hex:
//   first <pid>            set up as the first copy
//   later <pid>            handed over; ending with status 0
//   launch <dir> <arg>...  a later launch received
//   exit <pid>             normal end, after the resources were released
// A received launch with the argument "--quit" ends the message loop. With
// PLENORA_PROBE_LINGER_MS set, the process stays that long after "exit", so
// that a test sees what the release did while the process still lives.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "desktop/single_instance.hpp"
#include "host/win32_webview2/message_loop.hpp"

namespace {

using namespace plenora;

std::filesystem::path log_path() {
    wchar_t buffer[4096];
    const DWORD n = GetEnvironmentVariableW(L"PLENORA_PROBE_LOG", buffer, 4096);
    return n > 0 && n < 4096 ? std::filesystem::path(std::wstring(buffer, n))
                             : std::filesystem::path();
}

std::string hex(const std::string& text) {
    static const char digits[] = "0123456789abcdef";
    std::string out = "x";
    for (const unsigned char c : text) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

void log_line(const std::string& line) {
    const auto path = log_path();
    if (path.empty()) return;
    std::ofstream out(path, std::ios::app | std::ios::binary);
    out << line << '\n';
}

std::string pid() { return std::to_string(GetCurrentProcessId()); }

class ProbeApp final : public host::AppCore {
public:
    ProbeApp() { config_.identifier = PLENORA_APP_IDENTIFIER; }

    const host::Config& config() const override { return config_; }
    std::optional<host::Window> window(std::string_view) const override { return std::nullopt; }
    std::vector<host::Window> windows() const override { return {}; }
    host::Result<std::vector<host::Monitor>> monitors() const override {
        return std::vector<host::Monitor>{};
    }
    host::Result<host::Window> build_window(host::WindowOptions) override {
        return host::fail("no windows in the probe");
    }
    host::ResourceTable& resources() override { return resources_; }
    const std::vector<std::unique_ptr<host::Module>>& modules() const override { return modules_; }
    [[noreturn]] void exit_process(int status) override {
        log_line("later " + pid());
        resources_.clear();
        ExitProcess(static_cast<UINT>(status));
    }

private:
    host::Config config_;
    host::ResourceTable resources_;
    std::vector<std::unique_ptr<host::Module>> modules_;
};

void on_second_launch(const host::App& app, const std::vector<std::string>& arguments,
                      const std::string& directory) {
    std::string line = "launch " + hex(directory);
    bool quit = false;
    for (const auto& argument : arguments) {
        line += " " + hex(argument);
        if (argument == "--quit") quit = true;
    }
    log_line(line);
    desktop::bring_main_window_forward(app, arguments, directory);
    if (quit) PostQuitMessage(0);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    const auto core = std::make_shared<ProbeApp>();
    const host::App app(core);
    desktop::SingleInstanceGuard guard(on_second_launch, host::make_instance_transport());
    if (!guard.setup(app)) return 1;  // a later copy never comes back from here
    log_line("first " + pid());

    (void)host::win32::run_message_loop();
    guard.on_exit(app);
    core->resources().clear();
    log_line("exit " + pid());
    wchar_t linger[32];
    if (GetEnvironmentVariableW(L"PLENORA_PROBE_LINGER_MS", linger, 32) > 0)
        Sleep(std::wcstoul(linger, nullptr, 10));
    return 0;
}
