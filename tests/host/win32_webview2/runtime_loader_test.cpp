// Finding the WebView2 runtime: the search over a table of registry values,
// variables and files, the system's own registry, and the export call.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <tuple>

#include "host/win32_webview2/runtime_loader.hpp"

namespace {

using namespace plenora::host::win32;
namespace fs = std::filesystem;

// These ids tell the release channels apart in the registry: they are the last part of the key
// names built below.
const std::wstring kStable = L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
const std::wstring kBeta = L"{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}";
const std::wstring kCanary = L"{65C35B14-6C1D-4122-AC46-7148CC9D6497}";
// The path from a version folder to the client DLL. It starts with a separator so that it can be
// appended directly to a folder.
const std::wstring kDll = L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";

// In the rows, the value under this key is EBWebView, the full path of a version folder.
std::wstring client_state(const std::wstring& id) {
    return L"Software\\Microsoft\\EdgeUpdate\\ClientState\\" + id;
}
// The value under this key is pv, a bare version such as 119.0.2151.97. The expected results
// combine it with the product's usual install folder for that hive.
std::wstring clients(const std::wstring& id) {
    return L"Software\\Microsoft\\EdgeUpdate\\Clients\\" + id;
}

// One registry value of the table. Hive, view, key and name together identify it; the same key in
// the other view counts as a different place.
struct Value {
    Hive hive;
    RegistryView view;
    std::wstring key;
    std::wstring name;
    std::wstring data;
};

// Answers the search from three tables in memory, so a row can describe a whole machine without
// touching the real one. A lookup that finds no entry gives nullopt, as a missing variable or key
// would.
class TableSystem final : public RuntimeSearchSystem {
public:
    std::map<std::wstring, std::wstring> variables;
    std::vector<Value> values;
    // Full paths of files. Folders are not listed: they exist as far as some file here lies in
    // them.
    std::set<std::wstring> files;

    std::optional<std::wstring> environment(const wchar_t* name) const override {
        const auto found = variables.find(name);
        if (found == variables.end()) return std::nullopt;
        return found->second;
    }
    std::optional<std::wstring> registry_string(Hive hive, RegistryView view,
                                                const std::wstring& key,
                                                const wchar_t* name) const override {
        // The first match wins. Names are compared exactly, upper and lower case included, so a
        // row must spell a key just as the search asks for it.
        for (const auto& v : values)
            if (v.hive == hive && v.view == view && v.key == key && v.name == name) return v.data;
        return std::nullopt;
    }
    std::optional<fs::path> folder(RootFolder root) const override {
        switch (root) {
            case RootFolder::ProgramFilesX86: return fs::path(L"C:\\Program Files (x86)");
            case RootFolder::ProgramFiles: return fs::path(L"C:\\Program Files");
            case RootFolder::LocalAppData: return fs::path(L"C:\\Users\\u\\AppData\\Local");
        }
        return std::nullopt;
    }
    // A set holds a path at most once, so the count is 0 or 1 and converts to the answer.
    bool file_exists(const fs::path& path) const override { return files.count(path.wstring()); }
    std::vector<std::wstring> subfolders(const fs::path& path) const override {
        // Every folder some file lies in, one level below path.
        std::set<std::wstring> names;
        // The separator at the end keeps a sibling with a longer name out: "Application2" doesn't
        // start with "Application\".
        const std::wstring prefix = path.wstring() + L"\\";
        for (const auto& file : files)
            if (file.starts_with(prefix)) {
                const auto rest = file.substr(prefix.size());
                // A file lying directly in path has no further separator and adds no name. For
                // path C:\A, the file C:\A\1.0\x.dll adds "1.0".
                if (const auto end = rest.find(L'\\'); end != std::wstring::npos)
                    names.insert(rest.substr(0, end));
            }
        return {names.begin(), names.end()};
    }
};

const std::wstring kUserRuntime = L"C:\\Users\\u\\AppData\\Local\\Microsoft\\EdgeWebView\\Application\\120.0.2210.91";
// Older than the user's 120, so the row with both hives shows that the hive decides and not the
// higher version.
const std::wstring kMachineRuntime = L"C:\\Program Files (x86)\\Microsoft\\EdgeWebView\\Application\\119.0.2151.97";
const std::wstring kBetaRuntime = L"C:\\Program Files (x86)\\Microsoft\\Edge Beta\\Application\\121.0.2277.4";
// Newer than the stable runtime, so "stable before canary" can't pass by picking the highest
// version.
const std::wstring kCanaryRuntime = L"C:\\Users\\u\\AppData\\Local\\Microsoft\\Edge SxS\\Application\\122.0.2300.0";
// Its DLL is present in the row that uses it, so the version in the folder name is what rules it
// out.
const std::wstring kOldRuntime = L"C:\\Program Files (x86)\\Microsoft\\EdgeWebView\\Application\\86.0.615.0";
// Has no version in its name, yet must be accepted when the variable points to it.
const std::wstring kFixedFolder = L"D:\\Runtime\\WebView2";

struct Row {
    const char* what;
    std::map<std::wstring, std::wstring> variables;
    std::vector<Value> values;
    std::vector<std::wstring> files;
    // Empty when the search has to come back with nothing.
    std::optional<FoundRuntime> expected;
};

FoundRuntime installed(const std::wstring& folder) { return {folder + kDll, RuntimeKind::Installed}; }

// The rows set out which source beats which. A folder given by variable decides alone, even when
// it holds no runtime. Otherwise a registry entry counts only if its DLL exists and its version is
// recent enough, the machine's entry goes before the user's within a channel, and version folders
// on disk are the fallback when no key helps.
TEST(RuntimeSearch, FindsTheRuntimeTheChannelsHivesAndVariablesPointTo) {
    // User entries sit in the native view and machine entries in the 32-bit one. Rows that need
    // another combination build their own Value.
    const auto user_stable = Value{Hive::User, RegistryView::Native, client_state(kStable), L"EBWebView", kUserRuntime};
    const auto machine_stable = Value{Hive::Machine, RegistryView::Wow32, client_state(kStable), L"EBWebView", kMachineRuntime};
    const auto beta = Value{Hive::Machine, RegistryView::Wow32, client_state(kBeta), L"EBWebView", kBetaRuntime};
    const auto canary = Value{Hive::User, RegistryView::Native, client_state(kCanary), L"EBWebView", kCanaryRuntime};
    const Row rows[] = {
        {"nothing installed", {}, {}, {}, std::nullopt},
        {"stable for this user", {}, {user_stable}, {kUserRuntime + kDll}, installed(kUserRuntime)},
        {"stable for the machine", {}, {machine_stable}, {kMachineRuntime + kDll}, installed(kMachineRuntime)},
        {"both hives: the machine's first", {}, {user_stable, machine_stable},
         {kUserRuntime + kDll, kMachineRuntime + kDll}, installed(kMachineRuntime)},
        {"the machine's key without its DLL: the user's", {}, {user_stable, machine_stable},
         {kUserRuntime + kDll}, installed(kUserRuntime)},
        {"machine-wide keys are read in the 32-bit view only", {},
         {Value{Hive::Machine, RegistryView::Native, client_state(kStable), L"EBWebView", kMachineRuntime}},
         {kMachineRuntime + kDll}, installed(kMachineRuntime) /* found on disk instead */},
        {"a version folder too old: the next channel", {},
         {Value{Hive::Machine, RegistryView::Wow32, client_state(kStable), L"EBWebView", kOldRuntime}, beta},
         {kOldRuntime + kDll, kBetaRuntime + kDll}, installed(kBetaRuntime)},
        {"key present, DLL missing", {}, {user_stable}, {}, std::nullopt},
        {"a trailing separator", {},
         {Value{Hive::User, RegistryView::Native, client_state(kStable), L"EBWebView", kUserRuntime + L"\\"}},
         {kUserRuntime + kDll}, installed(kUserRuntime)},
        {"stable before canary", {}, {canary, user_stable}, {kCanaryRuntime + kDll, kUserRuntime + kDll},
         installed(kUserRuntime)},
        {"channel preference 1: canary first", {{L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE", L"1"}},
         {canary, user_stable}, {kCanaryRuntime + kDll, kUserRuntime + kDll}, installed(kCanaryRuntime)},
        {"channel preference 0: the default order", {{L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE", L"0"}},
         {canary, user_stable}, {kCanaryRuntime + kDll, kUserRuntime + kDll}, installed(kUserRuntime)},
        {"browser folder: a fixed runtime", {{L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", kFixedFolder}},
         {user_stable}, {kFixedFolder + kDll, kUserRuntime + kDll},
         FoundRuntime{kFixedFolder + kDll, RuntimeKind::FixedFolder}},
        {"browser folder without a runtime: none, not another", {{L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", kFixedFolder}},
         {user_stable}, {kUserRuntime + kDll}, std::nullopt},
        {"Microsoft's documented key: the machine's pv", {},
         {Value{Hive::Machine, RegistryView::Wow32, clients(kStable), L"pv", L"119.0.2151.97"}},
         {kMachineRuntime + kDll}, installed(kMachineRuntime)},
        {"Microsoft's documented key: the user's pv", {},
         {Value{Hive::User, RegistryView::Native, clients(kStable), L"pv", L"120.0.2210.91"}},
         {kUserRuntime + kDll}, installed(kUserRuntime)},
        {"pv 0.0.0.0 means not installed", {},
         {Value{Hive::User, RegistryView::Native, clients(kStable), L"pv", L"0.0.0.0"}}, {}, std::nullopt},
        {"no keys: the newest version folder that has the DLL", {}, {},
         {L"C:\\Program Files (x86)\\Microsoft\\EdgeWebView\\Application\\110.0.1587.41" + kDll,
          L"C:\\Program Files (x86)\\Microsoft\\EdgeWebView\\Application\\120.0.2210.91" + kDll,
          L"C:\\Program Files (x86)\\Microsoft\\EdgeWebView\\Application\\130.0.0.0\\EBWebView\\x64\\other.dll",
          L"C:\\Program Files (x86)\\Microsoft\\EdgeWebView\\Application\\SetupMetrics\\x" + kDll},
         installed(L"C:\\Program Files (x86)\\Microsoft\\EdgeWebView\\Application\\120.0.2210.91")},
    };
    for (const auto& row : rows) {
        // A fresh system per row, so no variable, key or file carries over from the row before.
        TableSystem system;
        system.variables = row.variables;
        system.values = row.values;
        system.files.insert(row.files.begin(), row.files.end());
        const auto found = find_runtime(system);
        // Stops the test on a mismatch, so inside the block below both optionals hold a value.
        ASSERT_EQ(found.has_value(), row.expected.has_value()) << row.what;
        if (found) {
            // Compares the whole result, so the kind of runtime counts as well as the DLL's path.
            EXPECT_EQ(*found, *row.expected) << row.what;
        }
    }
}

TEST(RuntimeSearch, VersionsAreFourDecimalNumbers) {
    EXPECT_EQ(parse_runtime_version(L"120.0.2210.91"), (std::array<unsigned, 4>{120, 0, 2210, 91}));
    // Covers an empty text, too few and too many parts, an empty part, a letter, a sign, a number
    // too large for 32 bits (99999999999 against 4294967295) and a trailing space. The message
    // narrows the text character by character, which works as these are plain ASCII.
    for (const wchar_t* bad : {L"", L"120", L"120.0.2210", L"120.0.2210.91.1", L"120.0..91",
                               L"120.0.2210.x", L"-1.0.0.0", L"99999999999.0.0.0", L"1.0.0.0 "})
        EXPECT_FALSE(parse_runtime_version(bad)) << std::string(bad, bad + wcslen(bad));
}

// The system's own registry and files: a user install of the stable channel
// and a machine-wide one written to the 32-bit view.
TEST(RuntimeSearch, ReadsTheSystemsRegistryAndFiles) {
    // Both installs live under one temporary folder, so a single remove_all clears the files at
    // the end.
    const fs::path root = fs::temp_directory_path() / L"plenora-runtime-search";
    const fs::path user_folder = root / L"user" / L"120.0.2210.91";
    const fs::path machine_folder = root / L"machine" / L"119.0.2151.97";
    for (const auto& folder : {user_folder, machine_folder}) {
        fs::create_directories(folder / L"EBWebView" / L"x64");
        // The search looks for the file and doesn't load it, so two bytes are enough. The
        // temporary stream closes at the end of the statement, before the search runs.
        std::ofstream(folder / L"EBWebView" / L"x64" / L"EmbeddedBrowserWebView.dll") << "MZ";
    }
    const std::wstring key = client_state(kStable);
    // Returns nothing because ASSERT_EQ leaves its function with a plain return. A failure there
    // ends this lambda and not the test around it.
    auto write = [&](HKEY hive, REGSAM view, const fs::path& folder) {
        HKEY handle = nullptr;
        // The view is chosen by a flag in the access rights; 0 means the program's native view.
        ASSERT_EQ(RegCreateKeyExW(hive, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE | view, nullptr,
                                  &handle, nullptr),
                  ERROR_SUCCESS);
        const std::wstring text = folder.wstring();
        RegSetValueExW(handle, L"EBWebView", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(handle);
    };
    // The user's entry is searched for while it is the sole one, so this step shows that the user
    // hive is read at all.
    write(HKEY_CURRENT_USER, 0, user_folder);
    auto found = find_runtime(system_runtime_search());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->client_dll, user_folder / L"EBWebView\\x64\\EmbeddedBrowserWebView.dll");

    // The user's entry is still there. The result must now change to the machine's folder although
    // its version, 119, is lower than 120.
    write(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, machine_folder);
    found = find_runtime(system_runtime_search());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->client_dll, machine_folder / L"EBWebView\\x64\\EmbeddedBrowserWebView.dll");

    // The same view flag as when writing, or the deletion would look in a different place. The
    // keys go before the files they point to.
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), KEY_WOW64_32KEY, 0);
    RegDeleteKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, 0);
    fs::remove_all(root);
    // Relies on a system with no runtime of its own, neither in the registry nor in the usual
    // install folders.
    EXPECT_FALSE(find_runtime(system_runtime_search())) << "a fresh prefix has no runtime";
}

fs::path program_folder() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return fs::path(path).parent_path();
}

// Loads a real DLL that reports back what it received in its return value, so the arguments are
// checked across the actual call.
TEST(RuntimeLoader, CallsTheExportWithEachArgumentAsSent) {
    const fs::path folder = fs::temp_directory_path() / L"plenora-fake-client";
    fs::create_directories(folder / L"EBWebView" / L"x64");
    const fs::path dll = folder / L"EBWebView\\x64\\EmbeddedBrowserWebView.dll";
    // A copy from an earlier run may still be there, and without this option copy_file would fail
    // on it.
    fs::copy_file(program_folder() / L"fake_client_dll.dll", dll,
                  fs::copy_options::overwrite_existing);
    // The two pointers are just numbers to pass through, with no objects behind them, so no code
    // on the way may call a method on them.
    const HRESULT result = call_environment_export(
        FoundRuntime{dll, RuntimeKind::FixedFolder}, L"C:\\data\\com.plenora.desktop",
        reinterpret_cast<IUnknown*>(0x1234),
        reinterpret_cast<webview2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*>(
            0x5678));
    // The parts occupy separate bits and add up to 0x20000711. The top bit is clear, so as an
    // HRESULT it counts as success.
    EXPECT_EQ(result, static_cast<HRESULT>(0x20000000 | 1 | (1 << 4) | (7 << 8)));

    // With no DLL to load, the export isn't reached, so null arguments do no harm here. The
    // loader's error has to come back as an HRESULT.
    EXPECT_EQ(call_environment_export(FoundRuntime{folder / L"missing.dll", RuntimeKind::Installed},
                                      nullptr, nullptr, nullptr),
              HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND));
}

}  // namespace
