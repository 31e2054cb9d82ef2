/*
 * Finds a WebView2 client DLL and calls its environment-creation export. The search in
 * find_runtime reads the outside world through RuntimeSearchSystem alone, and SystemSearch
 * implements that with the real environment, registry and disk. Candidate folders come from the
 * environment variable, the registry or a directory listing, and runtime_in accepts one only if it
 * holds the DLL. Installed runtimes must also meet the minimum version, while a folder named in
 * the environment variable is taken without a version check.
 * create_environment_with_installed_runtime joins the search and the call.
 */
#include "host/win32_webview2/runtime_loader.hpp"

#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>
#include <system_error>

#include "host/win32_webview2/folders.hpp"

namespace plenora::host::win32 {

namespace {

namespace fs = std::filesystem;

constexpr wchar_t kClientDll[] = L"EBWebView\\x64\\EmbeddedBrowserWebView.dll";
constexpr wchar_t kStandardFolder[] = L"Microsoft\\EdgeWebView\\Application";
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

    std::optional<fs::path> folder(RootFolder root) const override {
        switch (root) {
            case RootFolder::ProgramFilesX86: return known_folder(FOLDERID_ProgramFilesX86);
            case RootFolder::ProgramFiles: return known_folder(FOLDERID_ProgramFiles);
            case RootFolder::LocalAppData: return known_folder(FOLDERID_LocalAppData);
        }
        return std::nullopt;
    }

    bool file_exists(const fs::path& path) const override {
        const DWORD attributes = GetFileAttributesW(path.c_str());
        // A directory that happens to have the DLL's name does not count.
        return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    }

    std::vector<std::wstring> subfolders(const fs::path& path) const override {
        std::vector<std::wstring> names;
        std::error_code error;
        // If the folder cannot be opened, the iterator starts at its end and the list comes back
        // empty.
        for (const auto& entry : fs::directory_iterator(path, error)) {
            if (entry.is_directory(error)) names.push_back(entry.path().filename().wstring());
        }
        return names;
    }
};

using Version = std::array<unsigned, 4>;

bool recent_enough(const std::optional<Version>& version) {
    return version && *version >= kMinimumRuntimeVersion;
}

// Checks only that the DLL is there; callers that care about the version test it first.
std::optional<FoundRuntime> runtime_in(const RuntimeSearchSystem& system, const fs::path& folder,
                                       RuntimeKind kind) {
    fs::path dll = folder / kClientDll;
    if (!system.file_exists(dll)) return std::nullopt;
    return FoundRuntime{std::move(dll), kind};
}

// A version folder from the registry: its last component is the version.
std::optional<FoundRuntime> runtime_at_version_folder(const RuntimeSearchSystem& system,
                                                      const std::wstring& text) {
    fs::path folder(text);
    while (!folder.empty() && !folder.has_filename() && folder.has_parent_path() &&
           folder.parent_path() != folder)
        folder = folder.parent_path();  // a trailing separator
    if (!recent_enough(parse_runtime_version(folder.filename().wstring()))) return std::nullopt;
    return runtime_in(system, folder, RuntimeKind::Installed);
}

// Per-user installations live under the local application data, machine-wide ones under either
// Program Files folder.
std::vector<RootFolder> roots_of(Hive hive) {
    if (hive == Hive::User) return {RootFolder::LocalAppData};
    return {RootFolder::ProgramFilesX86, RootFolder::ProgramFiles};
}

std::optional<FoundRuntime> stable_by_documented_key(const RuntimeSearchSystem& system,
                                                     const Channel& channel) {
    const std::wstring key = std::wstring(L"Software\\Microsoft\\EdgeUpdate\\Clients\\") +
                             channel.client_id;
    const std::pair<Hive, RegistryView> places[] = {{Hive::Machine, RegistryView::Wow32},
                                                    {Hive::Machine, RegistryView::Native},
                                                    {Hive::User, RegistryView::Native}};
    for (const auto& [hive, view] : places) {
        const auto version = system.registry_string(hive, view, key, L"pv");
        // A missing, malformed or too old version only rules out this place; the next one is still
        // tried.
        if (!version || !recent_enough(parse_runtime_version(*version))) continue;
        for (const RootFolder root : roots_of(hive)) {
            const auto base = system.folder(root);
            if (!base) continue;
            // The registry text serves as the folder name unchanged. An entry whose files are gone
            // finds no DLL, and the search goes on.
            if (auto found = runtime_in(system, *base / kStandardFolder / *version,
                                        RuntimeKind::Installed))
                return found;
        }
    }
    return std::nullopt;
}

// Needs no registry entry: the folder names themselves are the versions. The order of the roots
// comes before the version, so a usable 120 under Program Files (x86) wins over a 121 under the
// local application data.
std::optional<FoundRuntime> stable_on_disk(const RuntimeSearchSystem& system) {
    for (const RootFolder root : {RootFolder::ProgramFilesX86, RootFolder::ProgramFiles,
                                  RootFolder::LocalAppData}) {
        const auto base = system.folder(root);
        if (!base) continue;
        const fs::path application = *base / kStandardFolder;
        std::vector<std::pair<Version, std::wstring>> versions;
        for (auto& name : system.subfolders(application)) {
            const auto version = parse_runtime_version(name);
            if (recent_enough(version)) versions.emplace_back(*version, std::move(name));
        }
        // Newest first, compared as numbers; as text, "99" would sort above "120". If the newest
        // folder lacks the DLL, the next one gets its turn.
        std::sort(versions.begin(), versions.end(), [](const auto& a, const auto& b) {
            return a.first > b.first;
        });
        for (const auto& [version, name] : versions)
            if (auto found = runtime_in(system, application / name, RuntimeKind::Installed))
                return found;
    }
    return std::nullopt;
}

}  // namespace

const RuntimeSearchSystem& system_runtime_search() {
    // Built on the first call and kept for the process, so the reference stays valid.
    static const SystemSearch search;
    return search;
}

// Each dot stores the number before it and the end of the text stores the last: "120.0.2210.91"
// puts 120, 0 and 2210 in place at the dots and 91 after the loop. A dot without digits before it,
// a fourth dot or any other character rejects the text.
std::optional<Version> parse_runtime_version(std::wstring_view text) {
    Version version{};
    std::size_t part = 0;
    bool digits = false;
    // Wider than the result, so a number too large is seen before it can wrap: 4294967296 is
    // rejected.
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
    // Turns away "1.2.3", which has too few dots, and "1.2.3.", which has no last number.
    if (!digits || part != 3) return std::nullopt;
    version[3] = static_cast<unsigned>(value);
    return version;
}

std::optional<FoundRuntime> find_runtime(const RuntimeSearchSystem& system) {
    if (const auto folder = system.environment(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"))
        return runtime_in(system, fs::path(*folder), RuntimeKind::FixedFolder);

    // A copy, because the preference below may reverse the order and kChannels is constant.
    std::vector<Channel> channels(kChannels.begin(), kChannels.end());
    if (system.environment(L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE") == L"1")
        std::reverse(channels.begin(), channels.end());

    for (const Channel& channel : channels) {
        const std::wstring key =
            std::wstring(L"Software\\Microsoft\\EdgeUpdate\\ClientState\\") + channel.client_id;
        for (const auto& [hive, view] : {std::pair{Hive::Machine, RegistryView::Wow32},
                                         std::pair{Hive::User, RegistryView::Native}}) {
            // A registered folder that is too old or lacks the DLL does not end the search; the
            // next hive or channel follows.
            if (const auto folder = system.registry_string(hive, view, key, L"EBWebView"))
                if (auto found = runtime_at_version_folder(system, *folder)) return found;
        }
        // The other channels have no further fallback. In reversed order stable comes last, so its
        // fallbacks run only after every other channel has failed.
        if (std::wstring_view(channel.name) != L"stable") continue;
        if (auto found = stable_by_documented_key(system, channel)) return found;
        if (auto found = stable_on_disk(system)) return found;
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

HRESULT create_environment_with_installed_runtime(
    PCWSTR user_data_folder, IUnknown* options,
    webview2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    const auto runtime = find_runtime(system_runtime_search());
    if (!runtime) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    return call_environment_export(*runtime, user_data_folder, options, handler);
}

}  // namespace plenora::host::win32
