/*
 * Shows the Open or Cancel question as a task dialog and keeps its buttons disabled for a short
 * time after it appears. TaskDialogIndirect is looked up at run time, and the dialog then drives
 * hand_off_dialog_callback, which disables the buttons on creation and enables them from the
 * timer. Every failure to show the dialog counts as Cancel.
 */
#include "host/win32_webview2/hand_off_prompt.hpp"

#include <commctrl.h>

#include <string>

#include "host/win32_webview2/wide.hpp"

namespace plenora::host::win32 {

namespace {

constexpr WPARAM kInputDelayMs = 500;

void enable_buttons(HWND dialog, BOOL enabled) {
    SendMessageW(dialog, TDM_ENABLE_BUTTON, kOpenButton, enabled);
    SendMessageW(dialog, TDM_ENABLE_BUTTON, IDCANCEL, enabled);
}

}  // namespace

HRESULT CALLBACK hand_off_dialog_callback(HWND dialog, UINT notification, WPARAM wparam, LPARAM,
                                          LONG_PTR) {
    // A tick at 400 ms leaves the buttons disabled and one at 600 ms enables them; later ticks
    // only repeat that.
    if (notification == TDN_CREATED) enable_buttons(dialog, FALSE);
    // The timer reports the time since the dialog was made; enabling is idempotent.
    if (notification == TDN_TIMER && wparam >= kInputDelayMs) enable_buttons(dialog, TRUE);
    return S_OK;
}

HandOffAnswer ask_hand_off(HWND owner, const HandOffQuestion& question) {
    using TaskDialogIndirectFn = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);
    HMODULE comctl = GetModuleHandleW(L"comctl32.dll");
    if (!comctl) comctl = LoadLibraryW(L"comctl32.dll");  // the manifest picks the version
    const auto task_dialog =
        comctl ? reinterpret_cast<TaskDialogIndirectFn>(
                     reinterpret_cast<void*>(GetProcAddress(comctl, "TaskDialogIndirect")))
               : nullptr;
    if (!task_dialog) return HandOffAnswer::Cancel;
    // config keeps a bare pointer to this text, so it has to outlive the modal call.
    const std::wstring text =
        wide(question.site) + L" wants to open a " + wide(question.scheme) + L" link";
    const TASKDIALOG_BUTTON buttons[] = {{kOpenButton, L"&Open"}};
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof(config);
    config.hwndParent = owner;
    config.hInstance = GetModuleHandleW(nullptr);
    // Without TDF_CALLBACK_TIMER no TDN_TIMER would arrive, and the buttons would stay disabled.
    config.dwFlags =
        TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW | TDF_CALLBACK_TIMER;
    config.dwCommonButtons = TDCBF_CANCEL_BUTTON;
    config.pszWindowTitle = L"Plenora";
    config.pszMainInstruction = text.c_str();
    config.cButtons = 1;
    config.pButtons = buttons;
    config.nDefaultButton = IDCANCEL;
    config.pfCallback = hand_off_dialog_callback;
    int button = 0;
    if (FAILED(task_dialog(&config, &button, nullptr, nullptr))) return HandOffAnswer::Cancel;
    // Only the Open button's own id opens the link; any other value, the initial 0 included,
    // cancels.
    return button == kOpenButton ? HandOffAnswer::Open : HandOffAnswer::Cancel;
}

}  // namespace plenora::host::win32
