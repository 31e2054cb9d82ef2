#include "host/win32_webview2/runtime_loader.hpp"

#include <shobjidl.h>

#include <algorithm>
#include <vector>

#include "host/win32_webview2/com_ptr.hpp"

namespace plenora::host::win32 {

namespace {

namespace fs = std::filesystem;

constexpr wchar_t kClientDll[] = L"EBWebView\\x64\\EmbeddedBrowserWebView.dll";
constexpr wchar_t kClientState[] = L"Software\\Microsoft\\EdgeUpdate\\ClientState\\";
constexpr wchar_t kPolicies[] = L"Software\\Policies\\Microsoft\\Edge\\WebView2\\";
constexpr char kCreateExport[] = "CreateWebViewEnvironmentWithOptionsInternal";

class SystemSearch final : public RuntimeSearchSystem {
public:
    std::optional<std::wstring> environment(const wchar_t* name) const override {
        wchar_t buffer[32768];
        const DWORD length = GetEnvironmentVariableW(name, buffer, 32768);
        // A length of 0 covers both an unset and an empty variable. A length of the buffer size or
        // more means that the value did not fit and the buffer holds nothing usable.
        if (length == 0 || length >= 32768) return std::nullopt;
        return std::wstring(buffer, length);
    }

    std::optional<std::wstring> registry_string(Hive hive, RegistryView view,
                                                const std::wstring& key,
                                                const wchar_t* value) const override {
        const HKEY root = hive == Hive::Machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
        // Only plain string values are accepted; a value of another type makes the call fail and
        // reads as missing.
        const DWORD flags = RRF_RT_REG_SZ | (view == RegistryView::Wow32 ? RRF_SUBKEY_WOW6432KEY : 0);
        DWORD size = 0;
        // The first call only measures. The size is in bytes and includes the terminating null:
        // "1.2" gives 8.
        if (RegGetValueW(root, key.c_str(), value, flags, nullptr, nullptr, &size) !=
                ERROR_SUCCESS ||
            size < sizeof(wchar_t))
            return std::nullopt;
        std::wstring text(size / sizeof(wchar_t), L'\0');
        if (RegGetValueW(root, key.c_str(), value, flags, nullptr, text.data(), &size) !=
            ERROR_SUCCESS)
            return std::nullopt;
        // Drops the terminator that the size counted. Left in, it would be part of the string, and
        // parse_runtime_version would reject the text.
        text.resize(wcsnlen(text.c_str(), text.size()));
        return text;
    }

    bool file_exists(const fs::path& path) const override {
        const DWORD attributes = GetFileAttributesW(path.c_str());
        // A directory that happens to have the DLL's name does not count.
        return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    }

    std::optional<RuntimeVersion> file_version(const fs::path& path) const override {
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
        if (size == 0) return std::nullopt;
        std::vector<unsigned char> block(size);
        if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data())) return std::nullopt;
        VS_FIXEDFILEINFO* info = nullptr;
        UINT length = 0;
        if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&info), &length) ||
            !info || length < sizeof(VS_FIXEDFILEINFO) || info->dwSignature != 0xFEEF04BD)
            return std::nullopt;
        return RuntimeVersion{HIWORD(info->dwProductVersionMS), LOWORD(info->dwProductVersionMS),
                              HIWORD(info->dwProductVersionLS), LOWORD(info->dwProductVersionLS)};
    }

    std::optional<std::wstring> app_user_model_id() const override {
        task_string id;
        if (FAILED(GetCurrentProcessExplicitAppUserModelID(id.put())) || !id || !*id.get())
            return std::nullopt;
        return std::wstring(id.get());
    }

    fs::path executable() const override {
        std::wstring path(MAX_PATH, L'\0');
        for (;;) {
            const DWORD length =
                GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
            if (length == 0) return {};
            if (length < path.size()) {
                path.resize(length);
                return path;
            }
            path.resize(path.size() * 2);
        }
    }
};

bool recent_enough(const std::optional<RuntimeVersion>& version) {
    return version && *version >= kTargetRuntimeVersion;
}

// A runtime folder that an override names: taken as it is, when new enough.
std::optional<FoundRuntime> fixed_runtime(const RuntimeSearchSystem& system,
                                          const std::wstring& text) {
    fs::path folder(text);
    if (folder.is_relative()) folder = system.executable().parent_path() / folder;
    fs::path dll = folder / kClientDll;
    if (!system.file_exists(dll) || !recent_enough(system.file_version(dll))) return std::nullopt;
    return FoundRuntime{std::move(dll), RuntimeKind::FixedFolder};
}

// A version folder from the registry: its last component is the version.
std::optional<FoundRuntime> runtime_at_version_folder(const RuntimeSearchSystem& system,
                                                      const std::wstring& text) {
    fs::path folder(text);
    while (!folder.empty() && !folder.has_filename() && folder.has_parent_path() &&
           folder.parent_path() != folder)
        folder = folder.parent_path();  // a trailing separator
    if (!recent_enough(parse_runtime_version(folder.filename().wstring()))) return std::nullopt;
    fs::path dll = folder / kClientDll;
    if (!system.file_exists(dll)) return std::nullopt;
    return FoundRuntime{std::move(dll), RuntimeKind::Installed};
}

// The process's variable when set, else the administrators' policy.
std::optional<std::wstring> override_of(const RuntimeSearchSystem& system, const wchar_t* variable,
                                        const wchar_t* policy) {
    if (auto value = system.environment(variable)) return value;
    return loader_policy(system, policy);
}

}  // namespace

const RuntimeSearchSystem& system_runtime_search() {
    // Built on the first call and kept for the process, so the reference stays valid.
    static const SystemSearch search;
    return search;
}

std::optional<RuntimeVersion> parse_runtime_version(std::wstring_view text) {
    RuntimeVersion version{};
    std::size_t part = 0;
    bool digits = false;
    unsigned long long value = 0;
    for (const wchar_t c : text) {
        if (c >= L'0' && c <= L'9') {
            value = value * 10 + static_cast<unsigned>(c - L'0');
            if (value > 0xFFFFFFFFull) return std::nullopt;
            digits = true;
        } else if (c == L'.' && digits && part < 3) {
            version[part++] = static_cast<unsigned>(value);
            value = 0;
            digits = false;
        } else {
            return std::nullopt;
        }
    }
    if (!digits || part != 3) return std::nullopt;
    version[3] = static_cast<unsigned>(value);
    return version;
}

std::optional<std::wstring> loader_policy(const RuntimeSearchSystem& system,
                                          const wchar_t* policy) {
    std::vector<std::wstring> names;
    if (auto id = system.app_user_model_id()) names.push_back(std::move(*id));
    if (auto name = system.executable().filename().wstring(); !name.empty())
        names.push_back(std::move(name));
    names.emplace_back(L"*");
    const std::wstring key = std::wstring(kPolicies) + policy;
    for (const Hive hive : {Hive::User, Hive::Machine})
        for (const auto& name : names)
            if (auto value = system.registry_string(hive, RegistryView::Native, key, name.c_str());
                value && !value->empty())
                return value;
    return std::nullopt;
}

std::optional<FoundRuntime> find_runtime(const RuntimeSearchSystem& system) {
    if (const auto folder = override_of(system, L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER",
                                        L"BrowserExecutableFolder"))
        return fixed_runtime(system, *folder);

    std::vector<Channel> channels(kChannels.begin(), kChannels.end());
    if (override_of(system, L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE", L"ReleaseChannelPreference") ==
        L"1")
        std::reverse(channels.begin(), channels.end());

    for (const Channel& channel : channels) {
        const std::wstring key = kClientState + std::wstring(channel.client_id);
        for (const Hive hive : {Hive::Machine, Hive::User}) {
            if (const auto folder =
                    system.registry_string(hive, RegistryView::Wow32, key, L"EBWebView"))
                if (auto found = runtime_at_version_folder(system, *folder)) return found;
        }
    }
    return std::nullopt;
}

HRESULT call_environment_export(
    const FoundRuntime& runtime, PCWSTR user_data_folder, IUnknown* options,
    webview2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    // The DLL's own folder first for its dependencies; kept for the process.
    const HMODULE dll =
        LoadLibraryExW(runtime.client_dll.c_str(), nullptr,
                       LOAD_LIBRARY_SEARCH_DEFAULT_DIRS | LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR);
    // This load mode needs a full path in client_dll; a relative one fails here.
    if (!dll) return HRESULT_FROM_WIN32(GetLastError());
    // Undocumented: (true, runtime kind, data folder, options, handler). Both
    // loaders known to us pass true first; its meaning is not known.
    using CreateFn = HRESULT(STDMETHODCALLTYPE*)(
        bool, int, PCWSTR, IUnknown*,
        webview2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
    const auto create =
        reinterpret_cast<CreateFn>(reinterpret_cast<void*>(GetProcAddress(dll, kCreateExport)));
    // The DLL stays loaded on this path too.
    if (!create) return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
    // The result only tells whether the request was accepted; the environment itself is delivered
    // to the handler.
    return create(true, static_cast<int>(runtime.kind), user_data_folder, options, handler);
}

HRESULT create_environment(
    const RuntimeSearchSystem& system, const EnvironmentExport& call, PCWSTR user_data_folder,
    IUnknown* options,
    webview2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    const auto runtime = find_runtime(system);
    if (!runtime) return kRuntimeMissing;
    // The engine reads WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS and its policy
    // itself: the options go as they are.
    const auto folder = system.environment(L"WEBVIEW2_USER_DATA_FOLDER");
    return call(*runtime, folder ? folder->c_str() : user_data_folder, options, handler);
}

HRESULT create_environment_with_installed_runtime(
    PCWSTR user_data_folder, IUnknown* options,
    webview2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    return create_environment(system_runtime_search(), call_environment_export, user_data_folder,
                              options, handler);
}

}  // namespace plenora::host::win32
