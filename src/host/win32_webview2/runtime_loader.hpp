// Finding the installed WebView2 runtime and starting its environment,
// without Microsoft's loader DLL, but reading the machine the way it does.
#pragma once

#include <unknwn.h>
#include <windows.h>

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace plenora::host::win32 {

namespace webview2 {
struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler;
}

using RuntimeVersion = std::array<unsigned, 4>;

// The oldest runtime with every interface the engine glue uses
// (ICoreWebView2_4's downloads came with 92.0.902.49): an older one counts
// as missing.
inline constexpr wchar_t kTargetBrowserVersion[] = L"92.0.902.49";
inline constexpr RuntimeVersion kTargetRuntimeVersion{92, 0, 902, 49};

enum class Hive { Machine, User };
// The registry view: the process's own, or the 32-bit one (WOW6432Node),
// where the runtime's installer writes its machine-wide keys.
enum class RegistryView { Native, Wow32 };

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
    virtual bool file_exists(const std::filesystem::path& path) const = 0;
    // The product version in a file's version resource; none without one.
    virtual std::optional<RuntimeVersion> file_version(const std::filesystem::path& path) const = 0;
    // The process's explicit AppUserModelID, if it has one.
    virtual std::optional<std::wstring> app_user_model_id() const = 0;
    virtual std::filesystem::path executable() const = 0;
};

const RuntimeSearchSystem& system_runtime_search();

// Release channels in the default order, with their EdgeUpdate client ids.
struct Channel {
    const wchar_t* name;
    const wchar_t* client_id;
};
inline constexpr std::array<Channel, 5> kChannels{{
    {L"stable", L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"},
    {L"beta", L"{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}"},
    {L"dev", L"{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}"},
    {L"canary", L"{65C35B14-6C1D-4122-AC46-7148CC9D6497}"},
    {L"internal", L"{BE59E8FD-089A-411B-A3B0-051D9E417818}"},
}};

// How the export is told which runtime it belongs to.
enum class RuntimeKind : int { Installed = 0, FixedFolder = 1 };

struct FoundRuntime {
    std::filesystem::path client_dll;  // ...\EBWebView\x64\EmbeddedBrowserWebView.dll
    RuntimeKind kind = RuntimeKind::Installed;
    bool operator==(const FoundRuntime&) const = default;
};

// "a.b.c.d" with four decimal numbers, or none.
std::optional<RuntimeVersion> parse_runtime_version(std::wstring_view text);

// An administrators' override, Software\Policies\Microsoft\Edge\WebView2\<policy>:
// the user's key before the machine's, in each the value named after the
// AppUserModelID, else after the executable's file name, else "*".
std::optional<std::wstring> loader_policy(const RuntimeSearchSystem& system,
                                          const wchar_t* policy);

// The runtime Microsoft's loader would pick, when it is at least the target:
// 1. A fixed runtime folder, when WEBVIEW2_BROWSER_EXECUTABLE_FOLDER or else
//    the BrowserExecutableFolder policy names one (relative to the
//    executable's folder): that folder's runtime or nothing.
// 2. Each channel, stable to internal (the other way round when
//    WEBVIEW2_RELEASE_CHANNEL_PREFERENCE, or else the ReleaseChannelPreference
//    policy, is 1): the version folder in EdgeUpdate\ClientState\{id}, value
//    EBWebView, machine-wide before the user's, both in the 32-bit view.
//    Nothing else counts: no Clients\{id} pv, no folder on disk.
std::optional<FoundRuntime> find_runtime(const RuntimeSearchSystem& system);

using EnvironmentExport = std::function<HRESULT(
    const FoundRuntime& runtime, PCWSTR user_data_folder, IUnknown* options,
    webview2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler)>;

// Loads the runtime's client DLL (kept for the process) and calls its
// environment-creation export. The export and its first argument are not
// documented by Microsoft; this is the one place that knows them.
HRESULT call_environment_export(
    const FoundRuntime& runtime, PCWSTR user_data_folder, IUnknown* options,
    webview2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

// No runtime to create the environment with, as the loader or the runtime's
// completion says it (0x80070002, Microsoft's loader's own answer).
inline constexpr HRESULT kRuntimeMissing = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);

// find_runtime, then the export with WEBVIEW2_USER_DATA_FOLDER in place of
// our data folder and the options as given; no runtime is kRuntimeMissing.
HRESULT create_environment(
    const RuntimeSearchSystem& system, const EnvironmentExport& call, PCWSTR user_data_folder,
    IUnknown* options,
    webview2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

// create_environment over the system and the real export.
HRESULT create_environment_with_installed_runtime(
    PCWSTR user_data_folder, IUnknown* options,
    webview2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

}  // namespace plenora::host::win32
