#include "host/win32_webview2/download_progress.hpp"

#include "host/win32_webview2/application.hpp"
#include "host/win32_webview2/window.hpp"

namespace plenora::host::win32 {

TaskbarSeams native_taskbar_seams() {
    TaskbarSeams seams;
    seams.taskbar = [] {
        com_ptr<ITaskbarList3> list;
        if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER,
                                    iid_of<ITaskbarList3>(),
                                    reinterpret_cast<void**>(list.put()))) ||
            !list || FAILED(list->HrInit()))
            return com_ptr<ITaskbarList3>();
        return list;
    };
    seams.flash = [](const FLASHWINFO& info) {
        FLASHWINFO copy = info;
        FlashWindowEx(&copy);  // answers the earlier state, not success
    };
    seams.program_active = [] {
        // Also a dialog of ours in front; a web view's windows are children of ours.
        const HWND front = GetForegroundWindow();
        DWORD process = 0;
        if (front) GetWindowThreadProcessId(front, &process);
        return front && process == GetCurrentProcessId();
    };
    seams.now = [] { return DownloadProgress::Clock::now(); };
    return seams;
}

UINT taskbar_button_created_message() {
    static const UINT message = RegisterWindowMessageW(L"TaskbarButtonCreated");
    return message;
}

TaskbarProgress::TaskbarProgress(Win32App& app, TaskbarSeams seams)
    : app_(app), seams_(std::move(seams)) {
    progress_ = std::make_shared<DownloadProgress>(DownloadProgress::Seams{
        .now = seams_.now,
        .wake_after = seams_.wake_after,
        .show = [this](const ProgressView& view) { show(view); },
        .window_active = seams_.program_active,
        .attention = [this](Attention what) { attention(what); },
    });
}

// The main window's button, or the first window's once the main one has gone.
HWND TaskbarProgress::target() const {
    HWND first = nullptr;
    for (const auto& window : app_.window_cores()) {
        if (!window->alive()) continue;
        if (window->label() == "main") return window->hwnd();
        if (!first) first = window->hwnd();
    }
    return first;
}

void TaskbarProgress::button_created(HWND window) {
    // Made with the first button, and anew when a window hears again: the
    // taskbar itself has been made anew.
    const bool again = !buttons_.insert(window).second;
    if ((!taskbar_ || again) && seams_.taskbar) taskbar_ = seams_.taskbar();
    if (window == shown_on_) shown_on_ = nullptr;  // the new button shows nothing yet
    if (view_.state != ProgressState::Hidden && window == target()) put(window);
}

void TaskbarProgress::window_gone(HWND window) {
    buttons_.erase(window);
    if (window == flashed_) flashed_ = nullptr;
    if (window != shown_on_) return;
    shown_on_ = nullptr;
    if (view_.state != ProgressState::Hidden) show(view_);  // on the window left
}

void TaskbarProgress::show(const ProgressView& view) {
    view_ = view;
    const HWND window = target();
    if (shown_on_ && shown_on_ != window && taskbar_)
        taskbar_->SetProgressState(shown_on_, TBPF_NOPROGRESS);
    shown_on_ = nullptr;
    if (window && buttons_.count(window) && taskbar_) put(window);
}

void TaskbarProgress::put(HWND window) {
    shown_on_ = window;
    switch (view_.state) {
        case ProgressState::Hidden:
            taskbar_->SetProgressState(window, TBPF_NOPROGRESS);
            break;
        case ProgressState::Indeterminate:
            taskbar_->SetProgressState(window, TBPF_INDETERMINATE);
            break;
        case ProgressState::Normal:
        case ProgressState::Error:
            // The value first: on a button without progress it sets the normal
            // state, so the state set after it is the one that stays.
            taskbar_->SetProgressValue(window, view_.permille, kProgressScale);
            taskbar_->SetProgressState(
                window, view_.state == ProgressState::Normal ? TBPF_NORMAL : TBPF_ERROR);
            break;
    }
}

void TaskbarProgress::attention(Attention what) {
    FLASHWINFO info{};
    info.cbSize = sizeof(info);
    if (what == Attention::Ask) {
        info.hwnd = target();
        // Until the window comes to the front by itself.
        info.dwFlags = FLASHW_TRAY | FLASHW_TIMERNOFG;
        flashed_ = info.hwnd;
    } else {
        info.hwnd = std::exchange(flashed_, nullptr);
        info.dwFlags = FLASHW_STOP;
    }
    if (info.hwnd && seams_.flash) seams_.flash(info);
}

}  // namespace plenora::host::win32
