// One top-level window holding one web view, and the window messages its
// events come from.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>

#include "host/app.hpp"
#include "host/win32_webview2/window_view.hpp"
#include "host/window.hpp"

namespace plenora::host::win32 {

class Win32App;

class Win32WindowCore final : public WindowCore,
                              public std::enable_shared_from_this<Win32WindowCore> {
public:
    // Creates the native window, hidden, at its logical size scaled by the
    // window's own DPI. No module hears of it yet.
    static Result<std::shared_ptr<Win32WindowCore>> create(Win32App& app, WindowOptions options);
    ~Win32WindowCore() override;
    Win32WindowCore(const Win32WindowCore&) = delete;
    Win32WindowCore& operator=(const Win32WindowCore&) = delete;

    const std::string& label() const override { return label_; }
    Result<bool> is_maximized() const override;
    Result<bool> is_minimized() const override;
    Result<bool> is_visible() const override;
    Result<bool> is_decorated() const override;
    Result<bool> is_fullscreen() const override;
    Result<PhysicalSize> inner_size() const override;
    Result<PhysicalPosition> outer_position() const override;
    Result<double> scale_factor() const override;
    Result<std::string> title() const override;
    Result<void> set_title(std::string_view title) override;
    Result<void> set_decorations(bool decorated) override;
    Result<void> set_position(PhysicalPosition position) override;
    Result<void> set_inner_size(PhysicalSize size) override;
    Result<void> maximize() override;
    Result<void> minimize() override;
    Result<void> unminimize() override;
    Result<void> set_fullscreen(bool fullscreen) override;
    Result<void> show() override;
    Result<void> set_focus() override;
    Result<void> close() override;

    HWND hwnd() const { return hwnd_; }
    bool alive() const { return hwnd_ != nullptr; }
    const WindowOptions& options() const { return options_; }
    void set_web_view(std::unique_ptr<WindowView> view) { view_ = std::move(view); }
    // The opener served its web view's making; its record is not kept.
    void forget_opener() { options_.opener.reset(); }
    WindowView* web_view() const { return view_.get(); }
    Window handle() { return Window(shared_from_this()); }

    // From here on the window takes part: events reach the modules, which
    // hear of the window now; then it is shown and focused unless a module
    // has shown it already.
    void announce();
    // Destroys the window; events only once it has been announced.
    void destroy();

    // The window class's procedure.
    static LRESULT CALLBACK window_proc(HWND, UINT, WPARAM, LPARAM) noexcept;

private:
    Win32WindowCore(Win32App& app, WindowOptions options);
    LRESULT on_message(UINT message, WPARAM wparam, LPARAM lparam);
    void emit(const WindowEvent& event);
    void on_moved();
    void on_sized(WPARAM kind);
    void on_destroyed();

    std::weak_ptr<Win32App> app_;
    std::string label_;
    WindowOptions options_;
    HWND hwnd_ = nullptr;
    std::unique_ptr<WindowView> view_;
    bool announced_ = false;
    bool fullscreen_ = false;
    LONG_PTR saved_style_ = 0;
    WINDOWPLACEMENT saved_placement_{};
    std::optional<PhysicalPosition> last_position_;
    std::optional<PhysicalSize> last_size_;
};

}  // namespace plenora::host::win32
