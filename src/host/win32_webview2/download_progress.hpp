// Download progress on the taskbar: the main window's button shows it
// through ITaskbarList3 once the taskbar has made the button
// (TaskbarButtonCreated), and flashes (FlashWindowEx) when a download ends
// while the program is in the background. A shell without a taskbar sends
// no such message, and nothing is shown.
#pragma once

#include <shobjidl.h>
#include <windows.h>

#include <chrono>
#include <functional>
#include <memory>
#include <set>

#include "host/download_progress.hpp"
#include "host/win32_webview2/com_ptr.hpp"

namespace plenora::host::win32 {

class Win32App;

struct TaskbarSeams {
    // The shell's taskbar list, initialised; none when the shell has none.
    std::function<com_ptr<ITaskbarList3>()> taskbar;
    std::function<void(const FLASHWINFO&)> flash;
    std::function<bool()> program_active;  // is a window of this process in front
    std::function<DownloadProgress::Clock::time_point()> now;
    // Calls TaskbarProgress::tick once after the delay, replacing an earlier call.
    std::function<void(std::chrono::milliseconds)> wake_after;
};

// The shell's taskbar list, FlashWindowEx, the foreground window and the
// steady clock; wake_after is left to the application.
TaskbarSeams native_taskbar_seams();

// The message the taskbar sends a top-level window once its button exists,
// and again when the taskbar is made anew (Explorer restarted).
UINT taskbar_button_created_message();

class TaskbarProgress {
public:
    TaskbarProgress(Win32App& app, TaskbarSeams seams);

    const std::shared_ptr<DownloadProgress>& progress() const { return progress_; }
    void tick() { progress_->tick(); }

    // From the windows.
    void button_created(HWND window);
    void window_activated() { progress_->window_activated(); }
    void window_gone(HWND window);

private:
    HWND target() const;
    void show(const ProgressView& view);
    void put(HWND window);
    void attention(Attention what);

    Win32App& app_;
    TaskbarSeams seams_;
    com_ptr<ITaskbarList3> taskbar_;
    std::set<HWND> buttons_;
    HWND shown_on_ = nullptr;
    HWND flashed_ = nullptr;
    ProgressView view_;
    std::shared_ptr<DownloadProgress> progress_;
};

}  // namespace plenora::host::win32
