/*
 * Tells the user in a task dialog that the WebView2 runtime is missing, and offers a download
 * link. show_missing_runtime_dialog finds the dialog function at run time and passes the address
 * of the caller's opener along as reference data. The callback gets that address back with each
 * notification and hands the address of a clicked link to the opener.
 */
#include "host/win32_webview2/missing_runtime_dialog.hpp"

#include <commctrl.h>

namespace plenora::host::win32 {

std::wstring missing_runtime_text() {
    const std::wstring page = kRuntimeDownloadPage;
    return L"Could not find the WebView2 Runtime.\n\n"
           L"Make sure it is installed or download it from <a href=\"" +
           page + L"\">" + page +
           L"</a>\n\n"
           L"You may have it installed on another user account, but it is not available for this "
           L"one.";
}

HRESULT CALLBACK missing_runtime_dialog_callback(HWND, UINT notification, WPARAM, LPARAM lparam,
                                                 LONG_PTR reference) {
    if (notification == TDN_HYPERLINK_CLICKED && lparam && reference) {
        const auto& open = *reinterpret_cast<const LinkOpener*>(reference);
        if (open) open(reinterpret_cast<const wchar_t*>(lparam));
    }
    // For a button click S_OK lets the dialog close, so OK and Escape need no case of their own.
    return S_OK;
}

bool show_missing_runtime_dialog(const LinkOpener& open) {
    using TaskDialogIndirectFn = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);
    HMODULE comctl = GetModuleHandleW(L"comctl32.dll");
    if (!comctl) comctl = LoadLibraryW(L"comctl32.dll");  // the manifest picks the version
    const auto task_dialog = comctl ? reinterpret_cast<TaskDialogIndirectFn>(reinterpret_cast<void*>(
                                          GetProcAddress(comctl, "TaskDialogIndirect")))
                                    : nullptr;
    if (!task_dialog) return false;
    // The configuration holds only a pointer to this text, so the string has to live until the
    // dialog returns.
    const std::wstring text = missing_runtime_text();
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof(config);
    config.hwndParent = nullptr;
    config.hInstance = GetModuleHandleW(nullptr);
    config.dwFlags = TDF_ENABLE_HYPERLINKS | TDF_ALLOW_DIALOG_CANCELLATION;
    config.dwCommonButtons = TDCBF_OK_BUTTON;
    config.pszWindowTitle = L"Error";
    config.pszMainIcon = TD_ERROR_ICON;
    config.pszContent = text.c_str();
    config.pfCallback = missing_runtime_dialog_callback;
    // Only the address of open is passed. That holds because the call below returns after the
    // dialog has closed, while open still exists.
    config.lpCallbackData = reinterpret_cast<LONG_PTR>(&open);
    int button = 0;
    return SUCCEEDED(task_dialog(&config, &button, nullptr, nullptr));
}

}  // namespace plenora::host::win32
