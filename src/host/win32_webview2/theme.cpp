#include "host/win32_webview2/theme.hpp"

#include <dwmapi.h>

namespace plenora::host::win32 {

namespace {

// Not in MinGW's dwmapi.h. Windows 10 20H1 and later know 20; earlier
// builds since 1809 took the same value as 19.
constexpr DWORD kUseImmersiveDarkMode = 20;
constexpr DWORD kUseImmersiveDarkModeBefore20H1 = 19;

constexpr DWORD kBuild1809 = 17763;

// uxtheme's unnamed export 135: SetPreferredAppMode(AllowDark = 1) from
// 1903 on, AllowDarkModeForApp(TRUE) in 1809; both take 1 for "may be dark".
constexpr WORD kSetPreferredAppModeOrdinal = 135;
using SetPreferredAppModeFn = int(WINAPI*)(int);

DWORD windows_build() {
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (!ntdll) return 0;
    auto get_version = reinterpret_cast<RtlGetVersionFn>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof(info);
    if (!get_version || get_version(&info) != 0) return 0;
    return info.dwMajorVersion >= 10 ? info.dwBuildNumber : 0;
}

}  // namespace

void allow_dark_mode_for_process() {
    // Ordinals mean other functions on older builds, so never call it there.
    if (windows_build() < kBuild1809) return;
    HMODULE uxtheme = LoadLibraryExW(L"uxtheme.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!uxtheme) return;
    auto set_mode = reinterpret_cast<SetPreferredAppModeFn>(reinterpret_cast<void*>(
        GetProcAddress(uxtheme, MAKEINTRESOURCEA(kSetPreferredAppModeOrdinal))));
    if (set_mode) set_mode(1);
}

bool system_prefers_dark() {
    DWORD value = 1;
    DWORD size = sizeof(value);
    const LSTATUS status =
        RegGetValueW(HKEY_CURRENT_USER,
                     L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
    return status == ERROR_SUCCESS && value == 0;
}

void apply_title_bar_theme(HWND window, bool dark) {
    const BOOL value = dark ? TRUE : FALSE;
    if (FAILED(DwmSetWindowAttribute(window, kUseImmersiveDarkMode, &value, sizeof(value))))
        DwmSetWindowAttribute(window, kUseImmersiveDarkModeBefore20H1, &value, sizeof(value));
}

bool is_color_setting_change(LPARAM lparam) {
    const auto* area = reinterpret_cast<const wchar_t*>(lparam);
    return area && lstrcmpW(area, L"ImmersiveColorSet") == 0;
}

}  // namespace plenora::host::win32
