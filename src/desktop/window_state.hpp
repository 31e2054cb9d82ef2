// The window-state store: a host module that gives every window back the size
// and place it had when the program last ended.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "host/app.hpp"
#include "host/file_replace.hpp"

namespace plenora::desktop {

// One window's saved geometry, in physical pixels. The fields in file order.
struct WindowRecord {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t prev_x = 0;
    std::int32_t prev_y = 0;
    bool maximized = false;
    bool visible = true;
    bool decorated = true;
    bool fullscreen = false;
    bool operator==(const WindowRecord&) const = default;
};

// A record equal to the default one counts as no saved state.
inline bool is_default(const WindowRecord& record) { return record == WindowRecord{}; }

// Label (byte for byte) to record. Unordered on purpose: readers of the file
// must not depend on the order of windows.
using WindowStateCache = std::unordered_map<std::string, WindowRecord>;

inline constexpr std::string_view window_state_file_name = ".window-state.json";

// The folder the application's folder lives in; none when unknown.
using RoamingFolderLookup = std::function<std::optional<std::filesystem::path>()>;

// Held while a record is applied. Trackers only test it: a move or resize
// that comes while any window is being restored is not recorded.
class RestoreGuard {
public:
    void lock();
    void unlock();
    // Never waits. False while held, by this thread or another.
    bool try_lock();

private:
    std::mutex mutex_;
    // Set by the holder, so that a tracker called back on the holder's own
    // thread in the middle of an apply sees the guard held without touching
    // a mutex that thread already owns.
    std::atomic<bool> held_{false};
};

class WindowStateStore final : public host::Module {
public:
    WindowStateStore(RoamingFolderLookup roaming_folder,
                     std::shared_ptr<host::FileReplaceSteps> steps);
    ~WindowStateStore() override;

    std::string_view name() const override { return "window-state"; }
    // Loads the cache from the file; a missing or rejected file leaves it empty.
    host::Result<void> setup(const host::App& app) override;
    // Applies the saved record (or records the window as it is) and tracks it.
    void on_window_created(const host::App& app, const host::Window& window) override;
    void on_window_event(const host::App& app, const host::Window& window,
                         const host::WindowEvent& event) override;
    // Refreshes the live windows' records and writes the file.
    void on_exit(const host::App& app) override;

    // A copy of the cache, for inspection.
    WindowStateCache snapshot() const;
    // The guard applies hold; exposed so that tracking under it can be shown.
    RestoreGuard& restore_guard() { return guard_; }

private:
    std::optional<std::filesystem::path> file_path(const host::App& app) const;
    void apply(const host::App& app, const host::Window& window);
    void moved(const host::Window& window, host::PhysicalPosition position);
    void resized(const host::Window& window, host::PhysicalSize size);
    void close_requested(const host::Window& window);

    RoamingFolderLookup roaming_folder_;
    std::shared_ptr<host::FileReplaceSteps> steps_;
    RestoreGuard guard_;  // lock order: the guard, then the cache
    mutable std::mutex cache_mutex_;
    WindowStateCache cache_;
    // Whether each window was maximized at its last recorded move; under the cache lock.
    enum class LastMove { Normal, Maximized };
    std::unordered_map<std::string, LastMove> last_move_;
};

// The store over the backend's roaming folder and the system's file calls.
std::unique_ptr<WindowStateStore> make_window_state_store();

}  // namespace plenora::desktop
