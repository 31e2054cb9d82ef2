// EmbeddedBrowserWebView.dll of a fake runtime: the real loader of Plenora.exe
// finds it through the registry of a test prefix and creates the environment
// through its export. The fake engine then plays a short session against the
// main window, as a page and a user would, and writes what it saw, one line
// per fact, to the file PLENORA_FAKE_ENGINE_LOG names:
//   the environment's options, the settings and scripts before the first
//   navigation, the page shown once the navigation gate let the first page
//   through, the launch screen as served by the local origin (written to
//   PLENORA_FAKE_ENGINE_PAGE), a mailto: and an ms-msdt: navigation (the
//   recorder of PLENORA_RECORD_FILE serves both), a pop-up request for
//   PLENORA_FAKE_POPUP_URL, a download of PLENORA_FAKE_DOWNLOAD_URL with its
//   progress and who listened to it (meanwhile another program tries to make
//   a file at its destination, and a second download of its name in upper
//   case starts and ends), and at last window.close() in the pop-up and in the
//   main window.
// Downloads are proposed as the engine does: in the profile's default
// download folder, else in the folder of PLENORA_FAKE_DOWNLOAD_PROPOSAL, with
// a taken name numbered the engine's way.
// With PLENORA_FAKE_ENGINE_SESSION=hold the session stops after the launch
// screen, and the window stays for the test to drive; with
// PLENORA_FAKE_ENGINE_SESSION=short the session is only the last step;
// with PLENORA_FAKE_ENGINE_FAILURES=n the first n creations complete with
// E_FAIL, as a runtime does while an earlier browser process is ending.
#include <windows.h>

#include <cstdio>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <string>

#include "../fake_engine.hpp"
#include "host/win32_webview2/wide.hpp"

using namespace plenora::testing::fake_webview2;
using plenora::host::win32::narrow;

namespace {

std::wstring variable(const wchar_t* name) {
    wchar_t value[2048];
    const DWORD length = GetEnvironmentVariableW(name, value, 2048);
    return length > 0 && length < 2048 ? std::wstring(value, length) : std::wstring();
}

void log_line(const std::string& line) {
    static std::FILE* file = [] {
        const std::wstring path = variable(L"PLENORA_FAKE_ENGINE_LOG");
        return path.empty() ? nullptr : _wfopen(path.c_str(), L"a");
    }();
    if (!file) return;
    for (char c : line) {
        if (c == '\n') {
            std::fputs("\\n", file);
        } else {
            std::fputc(c, file);
        }
    }
    std::fputc('\n', file);
    std::fflush(file);
}

std::string option(ICoreWebView2EnvironmentOptions* options,
                   HRESULT (STDMETHODCALLTYPE ICoreWebView2EnvironmentOptions::*get)(LPWSTR*)) {
    LPWSTR value = nullptr;
    if (FAILED((options->*get)(&value))) return "<failed>";
    if (!value) return "<none>";
    std::string text = narrow(value);
    CoTaskMemFree(value);
    return text;
}

std::string downloads_listened(const DownloadOperation& operation) {
    return "download listened bytes " + std::to_string(operation.bytes_handlers.size()) +
           " state " + std::to_string(operation.handlers.size());
}

bool taken(const std::filesystem::path& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The engine numbers a name taken in its folder before the extension, or
// before an archive's two ("archive (1).tar.gz").
std::wstring engine_proposal(const std::filesystem::path& folder, const std::wstring& name) {
    if (!taken(folder / name)) return (folder / name).native();
    std::size_t dot = name.rfind(L'.');
    if (dot != std::wstring::npos && dot > 0 && name.substr(dot) == L".gz") {
        const std::size_t inner = name.rfind(L'.', dot - 1);
        if (inner != std::wstring::npos && inner > 0) dot = inner;
    }
    if (dot == 0) dot = std::wstring::npos;
    const std::wstring stem = name.substr(0, dot),
                       extension = dot == std::wstring::npos ? L"" : name.substr(dot);
    for (int n = 1;; ++n) {
        const auto candidate = folder / (stem + L" (" + std::to_wstring(n) + L")" + extension);
        if (!taken(candidate)) return candidate.native();
    }
}

// What the engine does at a download's end: what it wrote beside the
// destination replaces whatever the destination holds.
void replace_with(const std::wstring& destination, const std::wstring& written) {
    MoveFileExW(written.c_str(), destination.c_str(), MOVEFILE_REPLACE_EXISTING);
}

// The session, one step per posted job, so that each step's consequences
// (posted completions, the window's own messages) come before the next.
class Session {
public:
    explicit Session(Engine& engine, com_ptr<Environment> environment)
        : engine_(engine), environment_(std::move(environment)) {}

    void step() {
        engine_.complete([this] { run(); });
    }

private:
    Controller* main() {
        return environment_->controllers.empty() ? nullptr : environment_->controllers[0].get();
    }

    void run() {
        Controller* controller = main();
        if (!controller || !controller->view()) return log_line("no main window");
        WebView& view = *controller->view();
        if (stage_ == 0 && variable(L"PLENORA_FAKE_ENGINE_SESSION") == L"short") stage_ = 7;
        switch (stage_++) {
            case 0: {
                // The first page's NavigationStarting has come and gone.
                log_line("showing " + narrow(view.source));
                auto page = view.resource_requested(view.source);
                if (!page) {
                    log_line("launch screen unanswered");
                    break;
                }
                log_line("launch screen " + std::to_string(page->status) + " " + page->headers);
                const std::wstring out = variable(L"PLENORA_FAKE_ENGINE_PAGE");
                if (!out.empty()) std::ofstream(out.c_str(), std::ios::binary) << page->body;
                if (variable(L"PLENORA_FAKE_ENGINE_SESSION") == L"hold") return log_line("holding");
                break;
            }
            case 1:
                log_line(
                    std::string("mailto cancelled ") +
                    (view.navigation_starting(L"mailto:plenora-test@example.com") ? "1" : "0"));
                break;
            case 2: {
                // Once the mailto: hand-off has reached its recorder, a scheme
                // that must never reach the system (the recorder also serves it).
                const std::wstring recorded = variable(L"PLENORA_RECORD_FILE");
                if (!recorded.empty() &&
                    GetFileAttributesW(recorded.c_str()) == INVALID_FILE_ATTRIBUTES &&
                    ++waits_ < 600) {
                    --stage_;
                    Sleep(50);
                    break;
                }
                log_line(std::string("ms-msdt cancelled ") +
                         (view.navigation_starting(L"ms-msdt:/id PCWDiagnostic /skip force")
                              ? "1"
                              : "0"));
                // A page of another site, without the user's gesture: nothing either.
                const std::wstring shown = view.source;
                view.source = L"https://example.org/page";
                log_line(std::string("another site's mailto cancelled ") +
                         (view.navigation_starting(L"mailto:from-another-site@example.org", false,
                                                   /*user=*/false)
                              ? "1"
                              : "0"));
                view.source = shown;
                break;
            }
            case 3: {
                Features features;
                features.has_size = true;
                features.width = 500;
                features.height = 400;
                popup_ = view.new_window_requested(variable(L"PLENORA_FAKE_POPUP_URL"), features);
                log_line(std::string("popup handled ") + (popup_.handled ? "1" : "0"));
                break;
            }
            case 4: {
                // The deferral has been completed by now, the controller posted.
                auto& args = *popup_.args;
                log_line("popup deferral " +
                         std::to_string(args.deferral ? args.deferral->completed : -1) +
                         " new window " + std::to_string(args.new_window_puts));
                if (environment_->controllers.size() > 1) {
                    RECT client{};
                    GetClientRect(environment_->controllers.back()->parent, &client);
                    log_line("popup client " + std::to_string(client.right) + "x" +
                             std::to_string(client.bottom));
                }
                popup_ = {};
                break;
            }
            case 5: {
                const std::filesystem::path asked = variable(L"PLENORA_FAKE_DOWNLOAD_PROPOSAL");
                const std::wstring& profile_folder = environment_->profile->default_download_folder;
                const std::filesystem::path folder = profile_folder.empty()
                                                         ? asked.parent_path()
                                                         : std::filesystem::path(profile_folder);
                const std::wstring url = variable(L"PLENORA_FAKE_DOWNLOAD_URL");
                com_ptr<DownloadOperation> operation;
                const std::string body = "downloaded";
                auto args =
                    view.download_starting(url, engine_proposal(folder, asked.filename().native()),
                                           &operation, static_cast<INT64>(body.size()));
                log_line(std::string("download handled ") + (args->handled ? "1" : "0") +
                         " cancelled " + (args->cancel ? "1" : "0") + " to " +
                         narrow(args->result_path));
                if (!args->cancel) {
                    // Meanwhile another program makes a file of that name
                    // where there is none, and a second download of the name
                    // in upper case starts and ends.
                    const HANDLE other =
                        CreateFileW(args->result_path.c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
                    log_line(std::string("other program made the file ") +
                             (other != INVALID_HANDLE_VALUE ? "1" : "0"));
                    if (other != INVALID_HANDLE_VALUE) {
                        DWORD put = 0;
                        WriteFile(other, "other program's", 15, &put, nullptr);
                        CloseHandle(other);
                    }
                    std::wstring upper = asked.filename().native();
                    for (wchar_t& c : upper) c = static_cast<wchar_t>(towupper(c));
                    com_ptr<DownloadOperation> second;
                    auto second_args =
                        view.download_starting(url, engine_proposal(folder, upper), &second, 6);
                    log_line("second download to " + narrow(second_args->result_path));
                    if (!second_args->cancel) second->complete_with("second");
                    // Written in two halves beside the destination, each
                    // announced as the engine does, then put in its place.
                    const std::wstring partial = args->result_path + L".crdownload";
                    std::ofstream file(partial.c_str(), std::ios::binary);
                    std::size_t written = 0;
                    for (const std::size_t upto : {body.size() / 2, body.size()}) {
                        file << body.substr(written, upto - written) << std::flush;
                        written = upto;
                        operation->receive(static_cast<INT64>(written));
                    }
                    file.close();
                    replace_with(args->result_path, partial);
                    log_line(downloads_listened(*operation));
                    operation->change_state(COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED);
                    log_line(downloads_listened(*operation));
                }
                break;
            }
            case 6:
                // The pop-up first: the program runs until its last window goes.
                if (environment_->controllers.size() > 1 &&
                    environment_->controllers.back()->view()) {
                    log_line("popup window.close()");
                    environment_->controllers.back()->view()->window_close_requested();
                }
                break;
            case 7:
                log_line("window.close()");
                view.window_close_requested();
                return;  // the session ends with the window
        }
        step();
    }

    Engine& engine_;
    com_ptr<Environment> environment_;
    int stage_ = 0;
    int waits_ = 0;
    WebView::NewWindowResult popup_;
};

// Where the program's loader loaded this DLL from.
std::wstring own_path() {
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&own_path), &self);
    wchar_t path[MAX_PATH] = L"";
    GetModuleFileNameW(self, path, MAX_PATH);
    return path;
}

}  // namespace

extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE
    CreateWebViewEnvironmentWithOptionsInternal(
        bool first, int runtime_type, PCWSTR user_data_folder, IUnknown* options_object,
        ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    // Lives for the process: the program never unloads the runtime.
    static Engine* engine = new Engine;
    Engine::current() = engine;
    engine->sink = [](const std::string& call) { log_line(call); };
    static int creations = 0;
    ++creations;
    log_line("loaded from " + narrow(own_path()));
    log_line(std::string("create first ") + (first ? "1" : "0") + " runtime " +
             std::to_string(runtime_type) + " data " +
             (user_data_folder ? narrow(user_data_folder) : "<none>"));
    if (options_object) {
        ICoreWebView2EnvironmentOptions* options = nullptr;
        if (SUCCEEDED(options_object->QueryInterface(ICoreWebView2EnvironmentOptions::uuid,
                                                     reinterpret_cast<void**>(&options)))) {
            log_line(
                "arguments " +
                option(options, &ICoreWebView2EnvironmentOptions::get_AdditionalBrowserArguments));
            log_line("target " +
                     option(options,
                            &ICoreWebView2EnvironmentOptions::get_TargetCompatibleBrowserVersion));
            options->Release();
        } else {
            log_line("options without ICoreWebView2EnvironmentOptions");
        }
    }
    if (creations <= _wtoi(variable(L"PLENORA_FAKE_ENGINE_FAILURES").c_str())) {
        auto failed = std::make_shared<com_ptr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>>(
            com_ptr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::retain(handler));
        engine->complete([failed] { (*failed)->Invoke(E_FAIL, nullptr); });
        return S_OK;
    }
    // The engine keeps its profile in EBWebView\Default of the data folder.
    if (user_data_folder) {
        const auto profile = std::filesystem::path(user_data_folder) / L"EBWebView" / L"Default";
        std::error_code ignored;
        std::filesystem::create_directories(profile, ignored);
        engine->profile_path = profile.native();
    }
    auto environment = make<Environment>();
    static Session* session = nullptr;
    session = new Session(*engine, environment.share());
    engine->sink = [](const std::string& call) {
        log_line(call);
        // The session starts once the main window has begun its first page.
        if (call.rfind("Navigate ", 0) == 0 && session) {
            Session* starting = std::exchange(session, nullptr);
            starting->step();
        }
    };
    auto done =
        com_ptr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::retain(handler);
    auto shared = std::make_shared<decltype(done)>(std::move(done));
    auto made = std::make_shared<com_ptr<Environment>>(std::move(environment));
    engine->complete([shared, made] { (*shared)->Invoke(S_OK, made->get()); });
    return S_OK;
}
