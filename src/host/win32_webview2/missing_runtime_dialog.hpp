// The notice shown when the WebView2 runtime is not installed.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>

namespace plenora::host::win32 {

inline constexpr wchar_t kRuntimeDownloadPage[] =
    L"https://developer.microsoft.com/microsoft-edge/webview2/";

using LinkOpener = std::function<void(std::wstring_view url)>;

// The dialog's text, with the download page as a link.
std::wstring missing_runtime_text();

// A task dialog titled "Error" with the error icon and OK (Escape and the
// close box close it too), shown until the user closes it; a click on the
// link goes to open. TaskDialogIndirect is looked up at run time: it exists
// only in version 6 of the common controls, which Plenora.exe's manifest
// selects. False when the dialog could not be shown.
bool show_missing_runtime_dialog(const LinkOpener& open);

// The dialog's callback; reference data is a LinkOpener*.
HRESULT CALLBACK missing_runtime_dialog_callback(HWND window, UINT notification, WPARAM wparam,
                                                 LPARAM lparam, LONG_PTR reference);

}  // namespace plenora::host::win32
