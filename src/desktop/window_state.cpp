#include "desktop/window_state.hpp"

#include <array>
#include <cstdint>
#include <system_error>
#include <vector>

#include "desktop/window_state_file.hpp"

namespace plenora::desktop {

namespace {

using host::Monitor;
using host::PhysicalPosition;
using host::Result;
using host::Window;

// Wide enough that left plus width never overflows.
bool contains(const Monitor& monitor, std::int64_t x, std::int64_t y) {
    const std::int64_t left = monitor.position.x;
    const std::int64_t top = monitor.position.y;
    return x >= left && x < left + monitor.size.width && y >= top && y < top + monitor.size.height;
}

enum class Placement { OnAMonitor, Offscreen };

// The rectangle counts as on screen when any one of its corners lies on a
// monitor, so a window mostly off screen still comes back.
Placement placement(const std::vector<Monitor>& monitors, PhysicalPosition at,
                    const WindowRecord& record) {
    const std::int64_t left = at.x;
    const std::int64_t top = at.y;
    const std::int64_t right = left + record.width;
    const std::int64_t bottom = top + record.height;
    const std::array<std::array<std::int64_t, 2>, 4> corners = {
        {{left, top}, {right, top}, {left, bottom}, {right, bottom}}};
    for (const auto& monitor : monitors)
        for (const auto& [x, y] : corners)
            if (contains(monitor, x, y)) return Placement::OnAMonitor;
    return Placement::Offscreen;
}

Result<void> apply_saved(const host::App& app, const Window& window, const WindowRecord& record) {
    if (auto done = window.set_decorations(record.decorated); !done) return done;

    const auto monitors = app.monitors();
    if (!monitors) return host::fail(monitors.error().message);
    // Maximizing moved the window; the place to come back to is the one before.
    const PhysicalPosition at = record.maximized ? PhysicalPosition{record.prev_x, record.prev_y}
                                                 : PhysicalPosition{record.x, record.y};
    if (placement(*monitors, at, record) == Placement::OnAMonitor)
        if (auto done = window.set_position(at); !done) return done;

    if (auto done = window.set_inner_size({record.width, record.height}); !done) return done;
    if (record.maximized)
        if (auto done = window.maximize(); !done) return done;
    if (auto done = window.set_fullscreen(record.fullscreen); !done) return done;
    if (record.visible) {
        if (auto done = window.show(); !done) return done;
        if (auto done = window.set_focus(); !done) return done;
    }
    return {};
}

Result<WindowRecord> current_state(const Window& window) {
    WindowRecord record;
    const auto size = window.inner_size();
    if (!size) return plenora::unexpected(size.error());
    const auto position = window.outer_position();
    if (!position) return plenora::unexpected(position.error());
    const auto maximized = window.is_maximized();
    if (!maximized) return plenora::unexpected(maximized.error());
    const auto visible = window.is_visible();
    if (!visible) return plenora::unexpected(visible.error());
    const auto decorated = window.is_decorated();
    if (!decorated) return plenora::unexpected(decorated.error());
    const auto fullscreen = window.is_fullscreen();
    if (!fullscreen) return plenora::unexpected(fullscreen.error());
    record.width = size->width;
    record.height = size->height;
    record.x = position->x;
    record.y = position->y;
    record.maximized = *maximized;
    record.visible = *visible;
    record.decorated = *decorated;
    record.fullscreen = *fullscreen;
    return record;
}

// Stops at the first failed query; the fields set before it keep their values.
Result<void> refresh(WindowRecord& record, const Window& window) {
    const auto maximized = window.is_maximized();
    if (!maximized) return plenora::unexpected(maximized.error());
    const auto minimized = window.is_minimized();
    if (!minimized) return plenora::unexpected(minimized.error());
    record.maximized = *maximized;

    const auto fullscreen = window.is_fullscreen();
    if (!fullscreen) return plenora::unexpected(fullscreen.error());
    record.fullscreen = *fullscreen;
    const auto decorated = window.is_decorated();
    if (!decorated) return plenora::unexpected(decorated.error());
    record.decorated = *decorated;
    const auto visible = window.is_visible();
    if (!visible) return plenora::unexpected(visible.error());
    record.visible = *visible;

    // A maximized or minimized window's geometry is not the one to restore.
    if (*maximized || *minimized) return {};
    const auto size = window.inner_size();
    if (!size) return plenora::unexpected(size.error());
    if (size->width > 0 && size->height > 0) {
        record.width = size->width;
        record.height = size->height;
    }
    const auto position = window.outer_position();
    if (!position) return plenora::unexpected(position.error());
    record.x = position->x;
    record.y = position->y;
    return {};
}

// A failed query counts as no.
bool answers_yes(const Result<bool>& answer) { return answer && *answer; }

}  // namespace

void RestoreGuard::lock() {
    mutex_.lock();
    held_.store(true, std::memory_order_release);
}

void RestoreGuard::unlock() {
    held_.store(false, std::memory_order_release);
    mutex_.unlock();
}

bool RestoreGuard::try_lock() {
    if (held_.load(std::memory_order_acquire)) return false;
    if (!mutex_.try_lock()) return false;
    held_.store(true, std::memory_order_release);
    return true;
}

WindowStateStore::WindowStateStore(RoamingFolderLookup roaming_folder,
                                   std::shared_ptr<host::FileReplaceSteps> steps)
    : roaming_folder_(std::move(roaming_folder)), steps_(std::move(steps)) {}

WindowStateStore::~WindowStateStore() = default;

std::optional<std::filesystem::path> WindowStateStore::file_path(const host::App& app) const {
    if (!roaming_folder_) return std::nullopt;
    const auto roaming = roaming_folder_();
    if (!roaming) return std::nullopt;
    return *roaming / app.config().identifier / window_state_file_name;
}

host::Result<void> WindowStateStore::setup(const host::App& app) {
    // Every failure here means starting from nothing; the file stays as it
    // is until the next save.
    std::optional<WindowStateCache> loaded;
    if (const auto path = file_path(app))
        if (const auto text = host::read_text_file(*path, window_state_max_bytes))
            loaded = parse_window_state(*text);
    try {
        const std::lock_guard cache_lock(cache_mutex_);
        cache_ = loaded ? std::move(*loaded) : WindowStateCache{};
    } catch (const std::system_error&) {
        // Without its lock the cache stays empty, as for a missing file.
    }
    return {};
}

void WindowStateStore::on_window_created(const host::App& app, const host::Window& window) {
    try {
        apply(app, window);
    } catch (const std::system_error&) {
        // A lock the system cannot give: the window stays as it was built.
    }
}

void WindowStateStore::apply(const host::App& app, const host::Window& window) {
    // Waits for another window's apply to finish; then the cache.
    const std::lock_guard guard_lock(guard_);
    const std::lock_guard cache_lock(cache_mutex_);
    const std::string& label = window.label();

    const auto saved = cache_.find(label);
    if (saved != cache_.end() && !is_default(saved->second)) {
        last_move_[label] = saved->second.maximized ? LastMove::Maximized : LastMove::Normal;
        (void)apply_saved(app, window, saved->second);
    } else if (auto now = current_state(window)) {
        cache_[label] = *now;
        last_move_[label] = now->maximized ? LastMove::Maximized : LastMove::Normal;
        if (window.show()) (void)window.set_focus();
    }
    // Even a window that could not be read is tracked from here on.
    cache_.try_emplace(label);
}

void WindowStateStore::on_window_event(const host::App&, const host::Window& window,
                                       const host::WindowEvent& event) {
    try {
        switch (event.kind) {
            case host::WindowEventKind::Moved:
                moved(window, event.position);
                break;
            case host::WindowEventKind::Resized:
                resized(window, event.size);
                break;
            case host::WindowEventKind::CloseRequested:
                close_requested(window);
                break;
            case host::WindowEventKind::Destroyed:
                break;
        }
    } catch (const std::system_error&) {
        // The cache lock could not be had: this event goes unrecorded.
    }
}

void WindowStateStore::moved(const host::Window& window, host::PhysicalPosition position) {
    // Tested, never waited for: a move during any apply is not recorded.
    const std::unique_lock guard_lock(guard_, std::try_to_lock);
    if (!guard_lock.owns_lock()) return;
    if (answers_yes(window.is_minimized())) return;
    const std::lock_guard cache_lock(cache_mutex_);
    const auto found = cache_.find(window.label());
    if (found == cache_.end()) return;
    WindowRecord& record = found->second;
    // prev_x/prev_y must end as the place before maximizing. X11 reports one
    // maximize as several moves, and reports a window restored maximized only
    // after the apply, so only the move into the maximized state shifts them.
    const auto now = answers_yes(window.is_maximized()) ? LastMove::Maximized : LastMove::Normal;
    LastMove& last = last_move_[window.label()];
    if (now == LastMove::Normal || last == LastMove::Normal) {
        record.prev_x = record.x;
        record.prev_y = record.y;
    }
    record.x = position.x;
    record.y = position.y;
    last = now;
}

void WindowStateStore::resized(const host::Window& window, host::PhysicalSize size) {
    const std::unique_lock guard_lock(guard_, std::try_to_lock);
    if (!guard_lock.owns_lock()) return;
    if (answers_yes(window.is_maximized()) || answers_yes(window.is_minimized())) return;
    const std::lock_guard cache_lock(cache_mutex_);
    const auto found = cache_.find(window.label());
    if (found == cache_.end()) return;
    found->second.width = size.width;
    found->second.height = size.height;
}

void WindowStateStore::close_requested(const host::Window& window) {
    const std::lock_guard cache_lock(cache_mutex_);
    const auto found = cache_.find(window.label());
    if (found != cache_.end()) (void)refresh(found->second, window);
}

void WindowStateStore::on_exit(const host::App& app) {
    try {
        const auto path = file_path(app);
        if (!path) return;
        const auto live = app.windows();
        const std::lock_guard cache_lock(cache_mutex_);
        for (const auto& window : live) {
            const auto found = cache_.find(window.label());
            if (found == cache_.end()) continue;
            // A window that cannot be read: better the old file than a guess.
            if (!refresh(found->second, window)) return;
        }
        if (!steps_) return;
        (void)host::replace_file(*path, format_window_state(cache_), *steps_);
    } catch (const std::system_error&) {
    }
}

WindowStateCache WindowStateStore::snapshot() const {
    const std::lock_guard cache_lock(cache_mutex_);
    return cache_;
}

}  // namespace plenora::desktop
