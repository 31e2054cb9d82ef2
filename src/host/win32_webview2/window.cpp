/*
 * Runs one native top-level window and turns its messages into window events for the application.
 * create() passes the core's raw pointer to the system, window_proc() ties it to the handle at
 * WM_NCCREATE, and on_message() handles what follows. Events stay silent until announce() has run,
 * so sizing during create() is not reported. hwnd_ is the shared sign of life: set at WM_NCCREATE,
 * null again from WM_NCDESTROY, and the public operations return an error while it is null. Many
 * Windows calls here send messages before they return, so state is updated before such calls and a
 * local shared pointer keeps the core alive through callbacks.
 */
#include "host/win32_webview2/window.hpp"

#include <algorithm>
#include <limits>

#include "host/win32_webview2/application.hpp"
#include "host/win32_webview2/dpi.hpp"
#include "host/win32_webview2/theme.hpp"
#include "host/win32_webview2/wide.hpp"

namespace plenora::host::win32 {

namespace {

// Logical units, used when the options name no inner size.
constexpr LogicalSize kDefaultInnerSize{800, 600};
// WS_VISIBLE is left out, so the window stays hidden until something shows it.
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = 0;
// The bits that set_decorations() switches and that full screen takes away. Style bits outside
// this set, apart from WS_POPUP, pass through both unchanged.
constexpr LONG_PTR kFrameStyle = WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX |
                                 WS_MAXIMIZEBOX;

unexpected<Error> gone() { return fail("the window is gone"); }

// Caps at 536870911, a quarter of the int range, so that later arithmetic has headroom: doubled
// for a 200% display it is 1073741822, which still fits an int.
int clamp_int(std::uint32_t value) {
    return static_cast<int>(std::min<std::uint32_t>(value, std::numeric_limits<int>::max() / 4));
}

DWORD style_of(HWND window) { return static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)); }
DWORD ex_style_of(HWND window) {
    return static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
}

// Moves and sizes never activate or reorder the window.
constexpr UINT kQuiet = SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER;

}  // namespace

// label_ must stay declared before options_ in the class: members are initialized in declaration
// order, and the label has to be copied before the options are moved from. The app must already be
// owned by a shared pointer.
Win32WindowCore::Win32WindowCore(Win32App& app, WindowOptions options)
    : app_(app.shared_from_this()), label_(options.label), options_(std::move(options)) {}

Win32WindowCore::~Win32WindowCore() {
    if (hwnd_) {
        // The object is going: the window's last messages must not reach it.
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        // With the user data cleared, WM_DESTROY goes to DefWindowProcW and on_destroyed() does
        // not run. Its shared_from_this() would throw here, because the last owner is already
        // gone.
        DestroyWindow(std::exchange(hwnd_, nullptr));
    }
}

Result<std::shared_ptr<Win32WindowCore>> Win32WindowCore::create(Win32App& app,
                                                                 WindowOptions options) {
    // The shared pointer must own the core before the window exists, since messages handled inside
    // the calls below may use shared_from_this(). The constructor is private, which rules out
    // make_shared.
    std::shared_ptr<Win32WindowCore> core(new Win32WindowCore(app, std::move(options)));
    const WindowOptions& o = core->options_;
    int x = CW_USEDEFAULT, y = CW_USEDEFAULT;
    if (o.position) {
        // A logical position is scaled by the DPI of the monitor it names.
        const UINT dpi = point_dpi(POINT{o.position->x, o.position->y});
        x = scale_by_dpi(o.position->x, dpi);
        y = scale_by_dpi(o.position->y, dpi);
    }
    const std::wstring title = wide(o.title);
    // The size is left to the system for now, because the DPI that scales it is read from the
    // finished window. The last argument comes back in WM_NCCREATE as lpCreateParams.
    const HWND window = CreateWindowExW(kExStyle, kWindowClass, title.c_str(), kStyle, x, y,
                                        CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                                        GetModuleHandleW(nullptr), core.get());
    if (!window) return fail("cannot create a window (error " + std::to_string(GetLastError()) + ")");

    const UINT dpi = window_dpi(window);
    const LogicalSize inner = o.inner_size.value_or(kDefaultInnerSize);
    // The inner size is the client area, so the frame is added after scaling. The default 800 by
    // 600 at 144 DPI asks for a client area of 1200 by 900 pixels.
    const RECT outer = outer_rect_for_client(scale_by_dpi(clamp_int(inner.width), dpi),
                                             scale_by_dpi(clamp_int(inner.height), dpi), kStyle,
                                             kExStyle, dpi);
    // This resize already runs on_sized(), which records the size; emit() drops the event because
    // the window is not announced.
    SetWindowPos(window, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | kQuiet);
    apply_title_bar_theme(window, app.dark());
    if (HICON icon = app.icon()) {
        SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
        SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    }
    return core;
}

void Win32WindowCore::announce() {
    if (!alive() || announced_) return;
    // Set before the modules are called, so that a move or resize made by one of them is already
    // reported, and a nested announce() returns at once.
    announced_ = true;
    const auto keep = shared_from_this();
    if (auto app = app_.lock()) {
        const App app_handle = app->handle();
        const Window self = handle();
        for (const auto& module : app->modules()) {
            // A module may have destroyed the window in its callback; the remaining modules then
            // never hear of it.
            if (!alive()) return;
            module->on_window_created(app_handle, self);
        }
    }
    if (!alive()) return;
    if (!IsWindowVisible(hwnd_)) (void)show();
    if (view_) view_->focus();
}

void Win32WindowCore::destroy() {
    // WM_DESTROY and WM_NCDESTROY are handled before DestroyWindow returns, so hwnd_ is null
    // afterwards and a second call does nothing.
    if (hwnd_) DestroyWindow(hwnd_);
}

// Being noexcept, this ends the process if an exception escapes a handler, rather than letting it
// unwind through system code.
LRESULT CALLBACK Win32WindowCore::window_proc(HWND window, UINT message, WPARAM wparam,
                                              LPARAM lparam) noexcept {
    if (message == WM_NCCREATE) {
        auto* core = static_cast<Win32WindowCore*>(
            reinterpret_cast<const CREATESTRUCTW*>(lparam)->lpCreateParams);
        // Stored here and not from CreateWindowExW's result, because further messages that read
        // hwnd_ arrive before that call returns.
        core->hwnd_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(core));
    }
    // The first WM_GETMINMAXINFO comes before WM_NCCREATE: no core yet.
    auto* core = reinterpret_cast<Win32WindowCore*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!core) return DefWindowProcW(window, message, wparam, lparam);
    return core->on_message(message, wparam, lparam);
}

LRESULT Win32WindowCore::on_message(UINT message, WPARAM wparam, LPARAM lparam) {
    // A copy, because WM_NCDESTROY clears hwnd_ and the default procedure below still needs the
    // handle.
    const HWND window = hwnd_;
    switch (message) {
        case WM_GETMINMAXINFO:
            if (options_.min_inner_size) {
                const UINT dpi = window_dpi(window);
                // The minimum is given for the client area while the system limits the outer size,
                // so the frame of the present style is added. A minimum of 400 by 300 at 120 DPI
                // means 500 by 375 client pixels plus frame.
                const RECT outer = outer_rect_for_client(
                    scale_by_dpi(clamp_int(options_.min_inner_size->width), dpi),
                    scale_by_dpi(clamp_int(options_.min_inner_size->height), dpi),
                    style_of(window), ex_style_of(window), dpi);
                auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
                info->ptMinTrackSize.x = outer.right - outer.left;
                info->ptMinTrackSize.y = outer.bottom - outer.top;
                return 0;
            }
            break;
        case WM_MOVE:
            on_moved();
            return 0;
        case WM_SIZE:
            on_sized(wparam);
            return 0;
        case WM_DPICHANGED: {
            // The system's suggestion keeps the logical size on the new monitor.
            const auto* suggested = reinterpret_cast<const RECT*>(lparam);
            // The move and resize send their own WM_MOVE and WM_SIZE, which report the change; no
            // event is emitted here.
            SetWindowPos(window, nullptr, suggested->left, suggested->top,
                         suggested->right - suggested->left, suggested->bottom - suggested->top,
                         kQuiet);
            return 0;
        }
        case WM_SETTINGCHANGE:
            if (is_color_setting_change(lparam)) {
                if (auto app = app_.lock()) app->color_setting_changed();
            }
            break;
        case WM_SETFOCUS:
            // Focus that lands on the frame is handed on, so that typing reaches the page.
            if (view_) view_->focus();
            return 0;
        case WM_ACTIVATE:
            // The user is back: download progress stops asking for attention.
            if (LOWORD(wparam) != WA_INACTIVE) {
                if (auto app = app_.lock()) app->window_activated();
            }
            break;
        case WM_CLOSE: {
            // destroy() leads to window_destroyed() in the app, which may let go of the last other
            // owner while this handler is still running.
            const auto keep = shared_from_this();
            emit({WindowEventKind::CloseRequested, {}, {}});  // never vetoed
            destroy();
            return 0;
        }
        case WM_QUERYENDSESSION:
            return TRUE;  // never in the way of a sign-out or restart
        case WM_ENDSESSION:
            // A zero wparam means the session is not ending after all.
            if (wparam) {
                const auto keep = shared_from_this();
                if (auto app = app_.lock()) app->session_ending();
            }
            return 0;
        case WM_DESTROY:
            on_destroyed();
            return 0;
        case WM_NCDESTROY:
            // The last message of a window's life. From here alive() is false, and the destructor
            // finds no handle to destroy.
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            hwnd_ = nullptr;
            break;
        default:
            // The number is known only at run time, so it cannot be a case label. Zero is excluded
            // because it would match WM_NULL.
            if (message == taskbar_button_created_message() && message != 0) {
                if (auto app = app_.lock()) app->taskbar().button_created(window);
                return 0;
            }
            break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

void Win32WindowCore::emit(const WindowEvent& event) {
    if (!announced_) return;
    if (auto app = app_.lock()) app->window_event(*this, event);
}

void Win32WindowCore::on_moved() {
    // Comes before the early returns, so the view hears of a move even when no event follows.
    if (view_) view_->moved();
    if (IsIconic(hwnd_)) return;  // parked off screen while minimized
    RECT rect;
    if (!GetWindowRect(hwnd_, &rect)) return;
    const PhysicalPosition position{rect.left, rect.top};
    if (last_position_ == position) return;
    // Recorded before the event goes out: a handler that moves the window again re-enters this
    // method and must compare against the new position. An empty value differs from any position,
    // so the first one always counts as a change.
    last_position_ = position;
    const auto keep = shared_from_this();
    emit({WindowEventKind::Moved, position, {}});
}

void Win32WindowCore::on_sized(WPARAM kind) {
    RECT client;
    if (!GetClientRect(hwnd_, &client)) return;
    if (view_) {
        view_->resized(client);
        // A minimized or hidden window counts as not visible to the view, whatever its size.
        view_->visibility_changed(kind != SIZE_MINIMIZED && IsWindowVisible(hwnd_));
    }
    if (kind == SIZE_MINIMIZED) return;  // no client area to speak of
    const PhysicalSize size{static_cast<std::uint32_t>(std::max<LONG>(0, client.right)),
                            static_cast<std::uint32_t>(std::max<LONG>(0, client.bottom))};
    // Minimizing returned above without touching last_size_, so a window of 1200 by 900 that is
    // minimized and restored to that size emits no Resized event.
    if (last_size_ == size) return;
    last_size_ = size;
    const auto keep = shared_from_this();
    emit({WindowEventKind::Resized, {}, size});
}

void Win32WindowCore::on_destroyed() {
    const auto keep = shared_from_this();
    // The view is told while the native window still exists, since hwnd_ is cleared only at
    // WM_NCDESTROY, and is released before the handlers are dropped.
    if (view_) view_->closing();
    view_.reset();
    // The handlers hold application handles; dropping them breaks the cycle.
    options_.on_navigation = nullptr;
    options_.on_popup = nullptr;
    options_.on_download = nullptr;
    options_.on_document_title = nullptr;
    options_.opener.reset();
    if (auto app = app_.lock()) {
        if (announced_) app->window_event(*this, {WindowEventKind::Destroyed, {}, {}});
        // Also a pop-up that never got its web view: it has joined the windows.
        app->window_destroyed(*this);
    }
}

Result<bool> Win32WindowCore::is_maximized() const {
    if (!alive()) return gone();
    return IsZoomed(hwnd_) != FALSE;
}

Result<bool> Win32WindowCore::is_minimized() const {
    if (!alive()) return gone();
    return IsIconic(hwnd_) != FALSE;
}

Result<bool> Win32WindowCore::is_visible() const {
    if (!alive()) return gone();
    return IsWindowVisible(hwnd_) != FALSE;
}

Result<bool> Win32WindowCore::is_decorated() const {
    if (!alive()) return gone();
    // Full screen strips the caption from the live style, so the saved one gives the answer.
    // WS_CAPTION is two bits, and WS_BORDER alone must not pass for a caption.
    if (fullscreen_) return (saved_style_ & WS_CAPTION) == WS_CAPTION;
    return (style_of(hwnd_) & WS_CAPTION) == WS_CAPTION;
}

Result<bool> Win32WindowCore::is_fullscreen() const {
    if (!alive()) return gone();
    return fullscreen_;
}

Result<PhysicalSize> Win32WindowCore::inner_size() const {
    if (!alive()) return gone();
    RECT client;
    if (!GetClientRect(hwnd_, &client)) return fail("cannot read the window's client area");
    return PhysicalSize{static_cast<std::uint32_t>(std::max<LONG>(0, client.right)),
                        static_cast<std::uint32_t>(std::max<LONG>(0, client.bottom))};
}

Result<PhysicalPosition> Win32WindowCore::outer_position() const {
    if (!alive()) return gone();
    RECT rect;
    if (!GetWindowRect(hwnd_, &rect)) return fail("cannot read the window's position");
    return PhysicalPosition{rect.left, rect.top};
}

Result<double> Win32WindowCore::scale_factor() const {
    if (!alive()) return gone();
    // The cast keeps the fraction: 144 over 96 gives 1.5, where integer division would give 1.
    return static_cast<double>(window_dpi(hwnd_)) / kDefaultDpi;
}

Result<std::string> Win32WindowCore::title() const {
    if (!alive()) return gone();
    const int length = GetWindowTextLengthW(hwnd_);
    if (length <= 0) return std::string();
    // The extra element is for the terminating null. The reported length can exceed the real one,
    // so the text is cut to what was copied.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int copied = GetWindowTextW(hwnd_, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(std::max(0, copied)));
    return narrow(text);
}

Result<void> Win32WindowCore::set_title(std::string_view title) {
    if (!alive()) return gone();
    if (!SetWindowTextW(hwnd_, wide(title).c_str())) return fail("cannot set the window title");
    return {};
}

Result<void> Win32WindowCore::set_decorations(bool decorated) {
    if (!alive()) return gone();
    // Swaps the frame bits for WS_POPUP or back and leaves the others, such as WS_MAXIMIZE, alone.
    auto restyle = [decorated](LONG_PTR style) {
        return decorated ? (style & ~static_cast<LONG_PTR>(WS_POPUP)) | kFrameStyle
                         : (style & ~kFrameStyle) | WS_POPUP;
    };
    if (fullscreen_) {
        saved_style_ = restyle(saved_style_);  // takes effect when full screen ends
        return {};
    }
    SetWindowLongPtrW(hwnd_, GWL_STYLE, restyle(GetWindowLongPtrW(hwnd_, GWL_STYLE)));
    // The system caches the frame, so a new style shows only after SWP_FRAMECHANGED. The outer
    // size stays, so the client area grows or shrinks by the frame.
    SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | kQuiet);
    return {};
}

Result<void> Win32WindowCore::set_position(PhysicalPosition position) {
    if (!alive()) return gone();
    if (!SetWindowPos(hwnd_, nullptr, position.x, position.y, 0, 0, SWP_NOSIZE | kQuiet))
        return fail("cannot move the window");
    return {};
}

Result<void> Win32WindowCore::set_inner_size(PhysicalSize size) {
    if (!alive()) return gone();
    // The size is already in physical pixels and is not scaled; the DPI serves only to measure the
    // frame.
    const RECT outer =
        outer_rect_for_client(clamp_int(size.width), clamp_int(size.height), style_of(hwnd_),
                              ex_style_of(hwnd_), window_dpi(hwnd_));
    // The system holds the size to WM_GETMINMAXINFO's minimum.
    if (!SetWindowPos(hwnd_, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                      SWP_NOMOVE | kQuiet))
        return fail("cannot resize the window");
    return {};
}

// Shows the window too, as maximizing does on Windows.
Result<void> Win32WindowCore::maximize() {
    if (!alive()) return gone();
    ShowWindow(hwnd_, SW_MAXIMIZE);
    return {};
}

Result<void> Win32WindowCore::minimize() {
    if (!alive()) return gone();
    ShowWindow(hwnd_, SW_MINIMIZE);
    return {};
}

// SW_RESTORE brings a minimized window back as it was, maximized or not;
// on a window that is not minimized it would un-maximize, so only then.
Result<void> Win32WindowCore::unminimize() {
    if (!alive()) return gone();
    if (IsIconic(hwnd_)) ShowWindow(hwnd_, SW_RESTORE);
    return {};
}

Result<void> Win32WindowCore::set_fullscreen(bool fullscreen) {
    if (!alive()) return gone();
    if (fullscreen == fullscreen_) return {};
    if (fullscreen) {
        // Everything that can fail is read before the window or fullscreen_ changes, so an error
        // leaves the window as it was. GetWindowPlacement requires the length to be set.
        saved_placement_ = WINDOWPLACEMENT{};
        saved_placement_.length = sizeof(WINDOWPLACEMENT);
        if (!GetWindowPlacement(hwnd_, &saved_placement_))
            return fail("cannot read the window's placement");
        MONITORINFO monitor{};
        monitor.cbSize = sizeof(monitor);
        if (!GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST), &monitor))
            return fail("cannot read the window's monitor");
        saved_style_ = GetWindowLongPtrW(hwnd_, GWL_STYLE);
        // Set before the window changes, so that a handler of the resulting move or resize already
        // sees the new state through is_fullscreen() and is_decorated().
        fullscreen_ = true;
        SetWindowLongPtrW(hwnd_, GWL_STYLE, (saved_style_ & ~kFrameStyle) | WS_POPUP);
        const RECT& area = monitor.rcMonitor;
        // The area is the whole monitor, taskbar included, not the work area. kQuiet does not fit
        // here: its SWP_NOZORDER would cancel HWND_TOP.
        SetWindowPos(hwnd_, HWND_TOP, area.left, area.top, area.right - area.left,
                     area.bottom - area.top, SWP_FRAMECHANGED | SWP_NOOWNERZORDER | SWP_NOACTIVATE);
        return {};
    }
    fullscreen_ = false;
    // The style goes back first, with any set_decorations() change made meanwhile, so that the
    // placement applies to the final frame. A window that was maximized before returns maximized,
    // as its showCmd was saved.
    SetWindowLongPtrW(hwnd_, GWL_STYLE, saved_style_);
    WINDOWPLACEMENT placement = saved_placement_;
    // Keep the window's present visibility; the placement only restores where.
    if (!IsWindowVisible(hwnd_)) placement.showCmd = SW_HIDE;
    SetWindowPlacement(hwnd_, &placement);
    SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | kQuiet);
    return {};
}

Result<void> Win32WindowCore::show() {
    if (!alive()) return gone();
    ShowWindow(hwnd_, SW_SHOW);
    // The view is told directly, since showing a window need not bring a WM_SIZE. A window shown
    // while minimized still counts as not visible.
    if (view_) view_->visibility_changed(!IsIconic(hwnd_));
    return {};
}

// Foreground only for a window that can take it and does not have it.
Result<void> Win32WindowCore::set_focus() {
    if (!alive()) return gone();
    if (IsWindowVisible(hwnd_) && !IsIconic(hwnd_) && GetForegroundWindow() != hwnd_)
        SetForegroundWindow(hwnd_);
    // Runs even when the system refuses the foreground change, whose result is ignored.
    if (view_) view_->focus();
    return {};
}

// The same path as the close box: WM_CLOSE, after the current message.
Result<void> Win32WindowCore::close() {
    if (!alive()) return gone();
    // Posted, not sent: success means the request is queued, and the window is still alive when
    // this returns.
    if (!PostMessageW(hwnd_, WM_CLOSE, 0, 0)) return fail("cannot close the window");
    return {};
}

}  // namespace plenora::host::win32
