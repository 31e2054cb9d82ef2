// Dark or light title bars, as the system's app setting says.
#pragma once

#include <windows.h>

namespace plenora::host::win32 {

// Lets the process's windows and menus follow the dark setting, where this
// Windows knows how (10 version 1809 and later).
void allow_dark_mode_for_process();

// Whether the user has chosen dark apps (AppsUseLightTheme is 0).
bool system_prefers_dark();

// Gives the window a dark or light title bar; also when the setting changes
// (WM_SETTINGCHANGE with "ImmersiveColorSet").
void apply_title_bar_theme(HWND window, bool dark);

// True for the WM_SETTINGCHANGE that announces a colour-setting change.
bool is_color_setting_change(LPARAM lparam);

}  // namespace plenora::host::win32
