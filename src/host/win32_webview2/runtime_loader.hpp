// Finding the installed WebView2 runtime and starting its environment,
// without Microsoft's loader DLL.
#pragma once

#include <unknwn.h>
#include <windows.h>

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace plenora::host::win32 {

namespace webview2 {
struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler;
}

enum class Hive { Machine, User };
// The registry view: the process's own, or the 32-bit one (WOW6432Node),
// where the runtime's installer writes its machine-wide keys.
enum class RegistryView { Native, Wow32 };
enum class RootFolder { ProgramFilesX86, ProgramFiles, LocalAppData };

// What the search reads; the system's by default, a table in tests.
class RuntimeSearchSystem {
public:
    virtual ~RuntimeSearchSystem() = default;
    // None when unset (an empty value counts as unset).
    virtual std::optional<std::wstring> environment(const wchar_t* name) const = 0;
    // A string value; none when the key or the value is missing.
    virtual std::optional<std::wstring> registry_string(Hive hive, RegistryView view,
                                                        const std::wstring& key,
                                                        const wchar_t* value) const = 0;
    virtual std::optional<std::filesystem::path> folder(RootFolder root) const = 0;
    virtual bool file_exists(const std::filesystem::path& path) const = 0;
    // The names of the folders directly inside path.
    virtual std::vector<std::wstring> subfolders(const std::filesystem::path& path) const = 0;
};

const RuntimeSearchSystem& system_runtime_search();

// Release channels in the default order, with their EdgeUpdate client ids.
struct Channel {
    const wchar_t* name;
    const wchar_t* client_id;
};
inline constexpr std::array<Channel, 4> kChannels{{
    {L"stable", L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"},
    {L"beta", L"{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}"},
    {L"dev", L"{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}"},
    {L"canary", L"{65C35B14-6C1D-4122-AC46-7148CC9D6497}"},
}};

// The oldest runtime the environment-creation export is known to take.
inline constexpr std::array<unsigned, 4> kMinimumRuntimeVersion{86, 0, 616, 0};

// How the export is told which runtime it belongs to.
enum class RuntimeKind : int { Installed = 0, FixedFolder = 1 };

struct FoundRuntime {
    std::filesystem::path client_dll;  // ...\EBWebView\x64\EmbeddedBrowserWebView.dll
    RuntimeKind kind = RuntimeKind::Installed;
    bool operator==(const FoundRuntime&) const = default;
};

// "a.b.c.d" with four decimal numbers, or none.
std::optional<std::array<unsigned, 4>> parse_runtime_version(std::wstring_view text);

// In this order:
// 1. WEBVIEW2_BROWSER_EXECUTABLE_FOLDER, when set: that folder's runtime or
//    nothing (a folder named on purpose is not second-guessed).
// 2. Each channel, stable to canary (canary to stable when
//    WEBVIEW2_RELEASE_CHANNEL_PREFERENCE is 1), taking the first of:
//    a. the version folder in EdgeUpdate\ClientState\{id}, value EBWebView,
//       machine-wide (32-bit view) before the user's, as Microsoft orders
//       machine before user;
//    b. stable only: the version in EdgeUpdate\Clients\{id}, value pv,
//       machine-wide (32-bit view, then native) under Program Files (x86)
//       and Program Files, then the user's under the local application data,
//       each in Microsoft\EdgeWebView\Application\<version>;
//    c. stable only: the newest version folder found there on disk.
// A version folder counts when its version is at least the minimum and it
// holds the client DLL.
std::optional<FoundRuntime> find_runtime(const RuntimeSearchSystem& system);

// Loads the runtime's client DLL (kept for the process) and calls its
// environment-creation export. The export and its first argument are not
// documented by Microsoft; this is the one place that knows them.
HRESULT call_environment_export(
    const FoundRuntime& runtime, PCWSTR user_data_folder, IUnknown* options,
    webview2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

// find_runtime over the system, then call_environment_export; no runtime
// is HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), as Microsoft's loader says it.
HRESULT create_environment_with_installed_runtime(
    PCWSTR user_data_folder, IUnknown* options,
    webview2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

}  // namespace plenora::host::win32
