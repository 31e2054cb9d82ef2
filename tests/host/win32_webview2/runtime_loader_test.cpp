// Finding the WebView2 runtime: the search over a table of registry values,
// variables and files, the system's own registry, and the export call.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "host/win32_webview2/runtime_loader.hpp"

namespace {

using namespace plenora::host::win32;
namespace fs = std::filesystem;
using Handler = webview2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler;

// The ids of the release channels. Each is the last part of a registry key, so the braces belong
// to it.
const std::wstring kStable = L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
const std::wstring kBeta = L"{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}";
const std::wstring kCanary = L"{65C35B14-6C1D-4122-AC46-7148CC9D6497}";
const std::wstring kInternal = L"{BE59E8FD-089A-411B-A3B0-051D9E417818}";
// Starts with a separator because it is appended to a folder as plain text. Where it is joined
// with the path operator instead, that first character has to be cut off.
const std::wstring kDll = L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";
const std::wstring kId = L"com.plenora.desktop";
// Serves two purposes: its file name, Plenora.exe, is a value name that policies can use, and its
// folder is the base for a relative runtime folder.
const std::wstring kExe = L"C:\\Users\\u\\AppData\\Local\\Programs\\Plenora\\Plenora.exe";

// Without the hive and without a view, since both are given separately with every lookup.
std::wstring client_state(const std::wstring& id) {
    return L"Software\\Microsoft\\EdgeUpdate\\ClientState\\" + id;
}
std::wstring policy(const std::wstring& name) {
    return L"Software\\Policies\\Microsoft\\Edge\\WebView2\\" + name;
}

// One registry value as the fake system stores it. A lookup must match hive, view, key and name,
// so a value placed in the wrong view is simply not there.
struct Value {
    Hive hive;
    RegistryView view;
    std::wstring key;
    std::wstring name;
    std::wstring data;
};

// A key of the runtime's installer: the 32-bit view, as it writes them.
Value installed_at(Hive hive, const std::wstring& channel, const std::wstring& folder) {
    return {hive, RegistryView::Wow32, client_state(channel), L"EBWebView", folder};
}
// The policy's name is the last part of the key. The value's name says whom it applies to: an
// application id, an executable's file name, or * for everyone. Policies sit in the native view,
// unlike the installer's keys.
Value policy_value(Hive hive, const std::wstring& name, const std::wstring& value_name,
                   const std::wstring& data) {
    return {hive, RegistryView::Native, policy(name), value_name, data};
}

// Answers the search from tables instead of the machine, so a row describes a whole system and
// nothing installed on the test machine can leak in.
class TableSystem final : public RuntimeSearchSystem {
public:
    std::map<std::wstring, std::wstring> variables;
    std::vector<Value> values;
    // Full paths, compared exactly and with case, unlike on a real disk. The spelling a row lists
    // must be the one the search builds.
    std::set<std::wstring> files;
    std::map<std::wstring, RuntimeVersion> versions;  // of files with a version resource
    // Empty stands for a program that has no application id. Policies can then match by the
    // executable's name or by *.
    std::optional<std::wstring> id = kId;

    std::optional<std::wstring> environment(const wchar_t* name) const override {
        const auto found = variables.find(name);
        if (found == variables.end()) return std::nullopt;
        return found->second;
    }
    std::optional<std::wstring> registry_string(Hive hive, RegistryView view,
                                                const std::wstring& key,
                                                const wchar_t* name) const override {
        // The first match wins. Names are compared with case here, though the real registry
        // ignores it.
        for (const auto& v : values)
            if (v.hive == hive && v.view == view && v.key == key && v.name == name) return v.data;
        return std::nullopt;
    }
    bool file_exists(const fs::path& path) const override { return files.count(path.wstring()); }
    // Empty for a file that is not in the table, as for a DLL without a version resource, even if
    // file_exists says that the file is there.
    std::optional<RuntimeVersion> file_version(const fs::path& path) const override {
        const auto found = versions.find(path.wstring());
        if (found == versions.end()) return std::nullopt;
        return found->second;
    }
    std::optional<std::wstring> app_user_model_id() const override { return id; }
    fs::path executable() const override { return kExe; }
};

// The last part of an installed runtime's folder is its version. The fake system gives no file
// version for these DLLs, so the search has to read it from the folder's name.
const std::wstring kUserRuntime = L"C:\\Users\\u\\AppData\\Local\\Microsoft\\EdgeWebView\\Application\\120.0.2210.91";
const std::wstring kMachineRuntime = L"C:\\Program Files (x86)\\Microsoft\\EdgeWebView\\Application\\119.0.2151.97";
const std::wstring kBetaRuntime = L"C:\\Program Files (x86)\\Microsoft\\Edge Beta\\Application\\121.0.2277.4";
const std::wstring kCanaryRuntime = L"C:\\Users\\u\\AppData\\Local\\Microsoft\\Edge SxS\\Application\\122.0.2300.0";
const std::wstring kInternalRuntime = L"C:\\Program Files (x86)\\Microsoft\\Edge Internal\\Application\\123.0.2400.0";
const std::wstring kOldRuntime = L"C:\\Program Files (x86)\\Microsoft\\EdgeWebView\\Application\\92.0.902.48";
const std::wstring kTargetRuntime = L"C:\\Program Files (x86)\\Microsoft\\EdgeWebView\\Application\\92.0.902.49";
const std::wstring kFixedFolder = L"D:\\Runtime\\WebView2";
const std::wstring kOtherFixedFolder = L"E:\\Pinned\\WebView2";
// The folder of kExe plus "runtime", which is what the relative value in the fixed folder test
// must resolve to.
const std::wstring kBesideExe = L"C:\\Users\\u\\AppData\\Local\\Programs\\Plenora\\runtime";

// The expected result holds the DLL's full path, not the folder, together with how the runtime was
// found.
FoundRuntime installed(const std::wstring& folder) { return {folder + kDll, RuntimeKind::Installed}; }
FoundRuntime fixed(const std::wstring& folder) { return {folder + kDll, RuntimeKind::FixedFolder}; }

struct Row {
    const char* what;
    std::map<std::wstring, std::wstring> variables;
    std::vector<Value> values;
    std::vector<std::wstring> files;  // each DLL of a fixed folder is version 120
    // Empty means that the search must find nothing, which is a result of its own and not an
    // unchecked row.
    std::optional<FoundRuntime> expected;
};

// Builds a fresh system per row, so no row sees another's values.
TableSystem system_of(const Row& row) {
    TableSystem system;
    system.variables = row.variables;
    system.values = row.values;
    system.files.insert(row.files.begin(), row.files.end());
    // The fixed folders have a version whether or not the row lists their DLL as a file. A row
    // without the file therefore tests the missing file and not a missing version.
    for (const auto& folder : {kFixedFolder, kOtherFixedFolder, kBesideExe})
        system.versions[folder + kDll] = {120, 0, 2210, 91};
    return system;
}

// An ASSERT in a helper returns from the helper only, so a row that fails here does not keep the
// following rows from being run.
void check(const Row& row, const TableSystem& system) {
    const auto found = find_runtime(system);
    ASSERT_EQ(found.has_value(), row.expected.has_value()) << row.what;
    if (found) {
        EXPECT_EQ(*found, *row.expected) << row.what;
    }
}

TEST(RuntimeSearch, FindsTheInstalledRuntimeAsMicrosoftsLoaderDoes) {
    using enum Hive;
    const auto user_stable = installed_at(User, kStable, kUserRuntime);
    const auto machine_stable = installed_at(Machine, kStable, kMachineRuntime);
    const auto beta = installed_at(Machine, kBeta, kBetaRuntime);
    const auto canary = installed_at(User, kCanary, kCanaryRuntime);
    const auto internal = installed_at(Machine, kInternal, kInternalRuntime);
    // Puts every DLL on disk, so that in most rows the registry and the variables alone decide.
    // Rows about a missing DLL pass a shorter list.
    const std::vector<std::wstring> every_dll = {
        kUserRuntime + kDll, kMachineRuntime + kDll, kBetaRuntime + kDll, kCanaryRuntime + kDll,
        kInternalRuntime + kDll, kOldRuntime + kDll, kTargetRuntime + kDll};
    const Row rows[] = {
        {"nothing installed", {}, {}, {}, std::nullopt},
        {"stable for this user", {}, {user_stable}, every_dll, installed(kUserRuntime)},
        {"stable for the machine", {}, {machine_stable}, every_dll, installed(kMachineRuntime)},
        {"both hives: the machine's first", {}, {user_stable, machine_stable}, every_dll,
         installed(kMachineRuntime)},
        {"the machine's key without its DLL: the user's", {}, {user_stable, machine_stable},
         {kUserRuntime + kDll}, installed(kUserRuntime)},
        {"machine-wide keys are read in the 32-bit view only", {},
         {Value{Machine, RegistryView::Native, client_state(kStable), L"EBWebView", kMachineRuntime}},
         every_dll, std::nullopt},
        {"key present, DLL missing", {}, {user_stable}, {}, std::nullopt},
        {"a trailing separator", {}, {installed_at(User, kStable, kUserRuntime + L"\\")}, every_dll,
         installed(kUserRuntime)},
        {"below the target version: the next channel", {},
         {installed_at(Machine, kStable, kOldRuntime), beta}, every_dll, installed(kBetaRuntime)},
        {"below the target version and nothing else: not found", {},
         {installed_at(Machine, kStable, kOldRuntime)}, every_dll, std::nullopt},
        {"the target version itself", {}, {installed_at(Machine, kStable, kTargetRuntime)},
         every_dll, installed(kTargetRuntime)},
        {"stable before canary", {}, {canary, user_stable}, every_dll, installed(kUserRuntime)},
        {"the internal channel comes last", {}, {internal, canary}, every_dll,
         installed(kCanaryRuntime)},
        {"the internal channel alone", {}, {internal}, every_dll, installed(kInternalRuntime)},
        {"channel preference 1: internal first", {{L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE", L"1"}},
         {canary, user_stable, internal}, every_dll, installed(kInternalRuntime)},
        {"channel preference 1: canary before stable", {{L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE", L"1"}},
         {canary, user_stable}, every_dll, installed(kCanaryRuntime)},
        {"channel preference 0: the default order", {{L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE", L"0"}},
         {canary, user_stable}, every_dll, installed(kUserRuntime)},
        {"the preference policy", {},
         {canary, user_stable, policy_value(Machine, L"ReleaseChannelPreference", L"*", L"1")},
         every_dll, installed(kCanaryRuntime)},
        {"the preference variable before its policy", {{L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE", L"0"}},
         {canary, user_stable, policy_value(User, L"ReleaseChannelPreference", L"*", L"1")},
         every_dll, installed(kUserRuntime)},
        {"Microsoft's documented pv is not read", {},
         {Value{Machine, RegistryView::Wow32, L"Software\\Microsoft\\EdgeUpdate\\Clients\\" + kStable,
                L"pv", L"119.0.2151.97"}},
         every_dll, std::nullopt},
        {"a version folder on disk without a key is not found", {}, {}, every_dll, std::nullopt},
    };
    for (const auto& row : rows) check(row, system_of(row));
}

TEST(RuntimeSearch, AFixedRuntimeFolderFromTheVariableOrThePolicy) {
    using enum Hive;
    // Present in many of the rows below so that a usable installed runtime is at hand. When the
    // chosen fixed folder has no runtime, the search must still end with nothing instead of
    // falling back to this one.
    const auto user_stable = installed_at(User, kStable, kUserRuntime);
    const std::vector<std::wstring> every_dll = {kUserRuntime + kDll, kFixedFolder + kDll,
                                                 kOtherFixedFolder + kDll, kBesideExe + kDll};
    // A fixed folder is used as soon as it is named, and the variable is asked before the policy.
    // The relative value "runtime" is joined to the folder of kExe and gives kBesideExe. The
    // policy value named Other.exe matches neither the id, nor Plenora.exe, nor *, so that row
    // goes on to the installed runtime.
    const Row rows[] = {
        {"the variable", {{L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", kFixedFolder}}, {user_stable},
         every_dll, fixed(kFixedFolder)},
        {"the variable's folder without a runtime: none, not another",
         {{L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", kFixedFolder}}, {user_stable},
         {kUserRuntime + kDll}, std::nullopt},
        {"a relative folder is the executable's", {{L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", L"runtime"}},
         {}, every_dll, fixed(kBesideExe)},
        {"the user's policy", {}, {user_stable, policy_value(User, L"BrowserExecutableFolder", L"*", kFixedFolder)},
         every_dll, fixed(kFixedFolder)},
        {"the machine's policy", {},
         {user_stable, policy_value(Machine, L"BrowserExecutableFolder", L"*", kFixedFolder)},
         every_dll, fixed(kFixedFolder)},
        {"the variable before the policy", {{L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", kOtherFixedFolder}},
         {policy_value(User, L"BrowserExecutableFolder", L"*", kFixedFolder)}, every_dll,
         fixed(kOtherFixedFolder)},
        {"the policy's folder without a runtime: none", {},
         {user_stable, policy_value(User, L"BrowserExecutableFolder", L"*", L"F:\\nothing")},
         every_dll, std::nullopt},
        {"another program's policy does not count", {},
         {user_stable, policy_value(User, L"BrowserExecutableFolder", L"Other.exe", kFixedFolder)},
         every_dll, installed(kUserRuntime)},
    };
    for (const auto& row : rows) check(row, system_of(row));

    // A fixed runtime's version is its DLL's: below the target, or none, is not found.
    for (const std::optional<RuntimeVersion> version :
         {std::optional<RuntimeVersion>{{92, 0, 902, 48}}, std::optional<RuntimeVersion>{}}) {
        // Its what is empty because check() is not used here. The message comes from the
        // expectation below.
        const Row row{"", {{L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", kFixedFolder}}, {user_stable},
                      every_dll, std::nullopt};
        auto system = system_of(row);
        // The DLL stays in the file table in both cases. Only its version changes, so a search
        // that merely tested for the file would wrongly succeed.
        if (version)
            system.versions[kFixedFolder + kDll] = *version;
        else
            system.versions.erase(kFixedFolder + kDll);
        EXPECT_FALSE(find_runtime(system)) << (version ? "an old DLL" : "a DLL without a version");
    }
}

TEST(RuntimeSearch, PoliciesTheUsersKeyFirstThenByIdExecutableOrStar) {
    using enum Hive;
    // One policy stands for them all, because the order of hives and value names does not depend
    // on which policy is read.
    const wchar_t* name = L"BrowserExecutableFolder";
    struct PolicyRow {
        const char* what;
        std::optional<std::wstring> id;
        std::vector<Value> values;
        std::optional<std::wstring> expected;
    };
    // The hive is decided first and the name second: in a hive the id comes before the
    // executable's name, and that before *. So the user's * wins over the machine's id, although
    // the id is the closer match. In the row without an id, the value named after kId is present
    // and must be passed over.
    const PolicyRow rows[] = {
        {"none", kId, {}, std::nullopt},
        {"the id before the executable's name before *", kId,
         {policy_value(Machine, name, L"*", L"star"), policy_value(Machine, name, L"Plenora.exe", L"exe"),
          policy_value(Machine, name, kId, L"id")},
         L"id"},
        {"the executable's name before *", kId,
         {policy_value(Machine, name, L"*", L"star"), policy_value(Machine, name, L"Plenora.exe", L"exe")},
         L"exe"},
        {"no id: the executable's name", std::nullopt,
         {policy_value(User, name, kId, L"id"), policy_value(User, name, L"Plenora.exe", L"exe")}, L"exe"},
        {"the user's * before the machine's id", kId,
         {policy_value(Machine, name, kId, L"machine"), policy_value(User, name, L"*", L"user")}, L"user"},
        {"an empty value does not count", kId,
         {policy_value(User, name, L"*", L""), policy_value(Machine, name, L"*", L"machine")}, L"machine"},
        {"the native view only", kId,
         {Value{User, RegistryView::Wow32, policy(name), L"*", L"wow"}}, std::nullopt},
        {"another policy's key", kId, {policy_value(User, L"UserDataFolder", L"*", L"other")},
         std::nullopt},
    };
    for (const auto& row : rows) {
        TableSystem system;
        // Replaces the default id of the fake system, also with an empty one where the row has
        // none.
        system.id = row.id;
        system.values = row.values;
        // Asks the policy lookup directly, without a runtime search around it, so the table needs
        // no files or versions.
        EXPECT_EQ(loader_policy(system, name), row.expected) << row.what;
    }
}

TEST(RuntimeSearch, VersionsAreFourDecimalNumbers) {
    // The parentheses around the expected value keep the macro from splitting it at the commas
    // inside the braces.
    EXPECT_EQ(parse_runtime_version(L"120.0.2210.91"), (RuntimeVersion{120, 0, 2210, 91}));
    // The target version exists as text and as numbers. This keeps the two in step when one of
    // them is changed.
    EXPECT_EQ(parse_runtime_version(kTargetBrowserVersion), kTargetRuntimeVersion);
    // Too few or too many parts, an empty part, a letter, a sign, a number too large for 32 bits
    // and a space at the end: the whole text must match, not just its beginning.
    for (const wchar_t* bad : {L"", L"120", L"120.0.2210", L"120.0.2210.91.1", L"120.0..91",
                               L"120.0.2210.x", L"-1.0.0.0", L"99999999999.0.0.0", L"1.0.0.0 "})
        EXPECT_FALSE(parse_runtime_version(bad)) << std::string(bad, bad + wcslen(bad));
}

// What the export is given: the runtime found, the data folder (ours, or
// WEBVIEW2_USER_DATA_FOLDER's), and our options and handler untouched.
TEST(RuntimeLoader, CallsTheExportOnlyWithARuntimeAndTheDataFolderTheVariableGives) {
    struct Call {
        FoundRuntime runtime;
        // A copy of the text, since the pointer handed to the export need not live longer than the
        // call. A null pointer is stored as the text <null>, which keeps it apart from an empty
        // folder.
        std::wstring folder;
        IUnknown* options;
        Handler* handler;
    };
    // Made-up addresses that serve as markers. They are stored and compared but must not be
    // dereferenced, so this also shows that nothing on the way calls into the objects.
    auto* const options = reinterpret_cast<IUnknown*>(0x1234);
    auto* const handler = reinterpret_cast<Handler*>(0x5678);
    struct CaseRow {
        const char* what;
        std::map<std::wstring, std::wstring> variables;
        PCWSTR ours;
        std::wstring expected_folder;
    };
    // Only the data folder varies. A null folder must arrive as null, which leaves the choice to
    // the runtime, and the variable replaces the folder that the caller gave.
    const CaseRow rows[] = {
        {"ours", {}, L"C:\\Users\\u\\AppData\\Local\\com.plenora.desktop",
         L"C:\\Users\\u\\AppData\\Local\\com.plenora.desktop"},
        {"none stays none", {}, nullptr, L"<null>"},
        {"the variable's in place of ours", {{L"WEBVIEW2_USER_DATA_FOLDER", L"D:\\profiles\\plenora"}},
         L"C:\\Users\\u\\AppData\\Local\\com.plenora.desktop", L"D:\\profiles\\plenora"},
        {"the engine's own arguments are not the loader's",
         {{L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", L"--disable-gpu"}}, L"C:\\data", L"C:\\data"},
    };
    for (const auto& row : rows) {
        TableSystem system;
        system.variables = row.variables;
        // The policy with additional arguments is set in every row. The options pointer must still
        // arrive unchanged, because the loader leaves these arguments to the engine.
        system.values = {installed_at(Hive::User, kStable, kUserRuntime),
                         policy_value(Hive::User, L"AdditionalBrowserArguments", L"*", L"--disable-gpu")};
        system.files = {kUserRuntime + kDll};
        std::vector<Call> calls;
        // Takes the place of the real export, so the test needs no DLL and can see exactly what
        // would be passed to it.
        const EnvironmentExport record = [&](const FoundRuntime& runtime, PCWSTR folder,
                                             IUnknown* o, Handler* h) {
            calls.push_back({runtime, folder ? folder : L"<null>", o, h});
            return S_OK;
        };
        EXPECT_EQ(create_environment(system, record, row.ours, options, handler), S_OK) << row.what;
        // Must stop the test when it fails, since calls[0] is read right after it.
        ASSERT_EQ(calls.size(), 1u) << row.what;
        EXPECT_EQ(calls[0].runtime, installed(kUserRuntime)) << row.what;
        EXPECT_EQ(calls[0].folder, row.expected_folder) << row.what;
        EXPECT_EQ(calls[0].options, options) << row.what;
        EXPECT_EQ(calls[0].handler, handler) << row.what;

        // The registry value stays and only the DLL goes. The search then finds nothing, so the
        // result must be kRuntimeMissing and the export must not be called at all.
        system.files.clear();
        calls.clear();
        EXPECT_EQ(create_environment(system, record, row.ours, options, handler),
                  kRuntimeMissing)
            << row.what;
        EXPECT_TRUE(calls.empty()) << row.what;
    }
}

// The fake client DLL is copied from here.
fs::path program_folder() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return fs::path(path).parent_path();
}

// The view is added to the access rights: 0 leaves the program's own view, KEY_WOW64_32KEY selects
// the 32-bit one. The key is created together with missing parents, or opened if it exists.
void write_string(HKEY hive, REGSAM view, const std::wstring& key, const wchar_t* name,
                  const std::wstring& text) {
    HKEY handle = nullptr;
    ASSERT_EQ(RegCreateKeyExW(hive, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE | view, nullptr,
                              &handle, nullptr),
              ERROR_SUCCESS);
    // The length is in bytes and counts the terminating null, which REG_SZ data should carry.
    RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(handle);
}

// The system's own registry and files: a user install of the stable
// channel, a machine-wide one written to the 32-bit view, and a policy
// named after this program that pins a fixed runtime whose DLL's version
// resource says 120.0.2210.91.
TEST(RuntimeSearch, ReadsTheSystemsRegistryAndFiles) {
    const fs::path root = fs::temp_directory_path() / L"plenora-runtime-search";
    // The folder's name has to be a version, as that is where an installed runtime's version is
    // read from. The machine's folder below is the older of the two, so finding it later shows
    // that the hive decides and not the higher version.
    const fs::path user_folder = root / L"user" / L"120.0.2210.91";
    const fs::path machine_folder = root / L"machine" / L"119.0.2151.97";
    // Has no version in its name, so for this one the version must come from the DLL's resource.
    const fs::path fixed_folder = root / L"fixed";
    for (const auto& folder : {user_folder, machine_folder, fixed_folder}) {
        fs::create_directories(folder / L"EBWebView" / L"x64");
        fs::copy_file(program_folder() / L"fake_client_dll.dll",
                      folder / L"EBWebView" / L"x64" / L"EmbeddedBrowserWebView.dll",
                      fs::copy_options::overwrite_existing);
    }
    const auto& system = system_runtime_search();
    // The leading separator is cut off because joining a path that starts with one would drop
    // everything of fixed_folder but its drive.
    EXPECT_EQ(system.file_version(fixed_folder / kDll.substr(1)),
              (RuntimeVersion{120, 0, 2210, 91}));
    // The policy value further down is named after this file name, so renaming the test program
    // means changing both places.
    EXPECT_EQ(system.executable().filename(), L"win32_host_tests.exe");

    const std::wstring key = client_state(kStable);
    // The steps build on each other: each adds a value that must win over those before it, and the
    // earlier ones stay in place. No view is needed here, since the 32-bit and 64-bit views share
    // this part of the user's hive.
    write_string(HKEY_CURRENT_USER, 0, key, L"EBWebView", user_folder.wstring());
    auto found = find_runtime(system);
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, installed(user_folder.wstring()));

    // The machine's Software key is split by view, so without this flag a 64-bit program would
    // write where the search does not look.
    write_string(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, key, L"EBWebView", machine_folder.wstring());
    found = find_runtime(system);
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, installed(machine_folder.wstring()));

    const std::wstring pinned = policy(L"BrowserExecutableFolder");
    write_string(HKEY_CURRENT_USER, 0, pinned, L"win32_host_tests.exe", fixed_folder.wstring());
    found = find_runtime(system);
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, fixed(fixed_folder.wstring()));

    // Removes the value together with its key. The cleanup comes before the last expectation,
    // which needs a system without any of the three entries.
    RegDeleteKeyExW(HKEY_CURRENT_USER, pinned.c_str(), 0, 0);
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), KEY_WOW64_32KEY, 0);
    RegDeleteKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, 0);
    fs::remove_all(root);
    EXPECT_FALSE(find_runtime(system)) << "a fresh prefix has no runtime";
}

TEST(RuntimeLoader, CallsTheExportWithEachArgumentAsSent) {
    const fs::path folder = fs::temp_directory_path() / L"plenora-fake-client";
    fs::create_directories(folder / L"EBWebView" / L"x64");
    const fs::path dll = folder / L"EBWebView\\x64\\EmbeddedBrowserWebView.dll";
    fs::copy_file(program_folder() / L"fake_client_dll.dll", dll,
                  fs::copy_options::overwrite_existing);
    // The two pointers are markers again, and the folder is a literal, so the arguments are all
    // distinct and a swapped pair would be noticed.
    const HRESULT result = call_environment_export(
        FoundRuntime{dll, RuntimeKind::FixedFolder}, L"C:\\data\\com.plenora.desktop",
        reinterpret_cast<IUnknown*>(0x1234), reinterpret_cast<Handler*>(0x5678));
    // The parts add up to 0x20000711: 1, then 1 << 4 = 0x10, then 7 << 8 = 0x700. The top bit is
    // clear, so this is a success code, and it must come back from the DLL unchanged.
    EXPECT_EQ(result, static_cast<HRESULT>(0x20000000 | 1 | (1 << 4) | (7 << 8)));

    // A DLL that cannot be loaded is reported through the return value, as the system's error
    // turned into an HRESULT. No export is reached, so the null arguments do not matter.
    EXPECT_EQ(call_environment_export(FoundRuntime{folder / L"missing.dll", RuntimeKind::Installed},
                                      nullptr, nullptr, nullptr),
              HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND));
}

}  // namespace
