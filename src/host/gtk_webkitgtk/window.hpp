// One top-level GtkWindow holding one WebKitWebView, and the callbacks its
// page's events reach.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "host/app.hpp"
#include "host/gtk_webkitgtk/gobject_ptr.hpp"
#include "host/gtk_webkitgtk/hand_off_prompt.hpp"
#include "host/gtk_webkitgtk/navigation.hpp"
#include "host/gtk_webkitgtk/permissions.hpp"
#include "host/gtk_webkitgtk/recovery.hpp"
#include "host/window.hpp"

namespace plenora::host::gtk {

class GtkApp;
class FindBar;
class BrowserKeys;

// The browser environment an Opener carries: the requesting web view.
struct ViewEnvironment {
    gobject_ptr<WebKitWebView> view;
};

class GtkWindowCore final : public WindowCore, public std::enable_shared_from_this<GtkWindowCore> {
public:
    // Builds the window and its web view. A window built for an opener waits
    // for the engine's "ready-to-show" before the modules hear of it.
    static Result<std::shared_ptr<GtkWindowCore>> create(GtkApp& app, WindowOptions options,
                                                         std::uint64_t serial);
    ~GtkWindowCore() override;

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

    bool alive() const { return alive_; }
    WebKitWebView* view() const { return view_.get(); }
    GtkWindow* gtk_window() const { return window_.get(); }
    // Asks whether a page of another site may hand a link to the system.
    void ask_hand_off(const HandOffQuestion& question, std::function<void(HandOffAnswer)> answer);
    std::uint64_t serial() const { return serial_; }
    // True while this window, built for requester's pop-up, waits for the engine.
    bool awaits_engine_for(WebKitWebView* requester) const;
    DownloadHandler download_handler() const { return options_.on_download; }
    // Who the view's downloads come from, as near as the engine says.
    const NavigationGate& navigation() const { return navigation_; }
    Window handle() { return Window(shared_from_this()); }
    // Destroys the window without a close request.
    void destroy();
    // The display is gone: the place is the one last seen, and no query asks
    // the server (the others answer from GTK's own state anyway).
    void display_gone() { display_gone_ = true; }

private:
    GtkWindowCore(GtkApp& app, WindowOptions options, std::uint64_t serial);
    void build_widgets();
    void connect_signals();
    void announce();
    int scale() const;
    // Raises the window, with the tokens of a later launch being handed over
    // when there are any, so that the desktop lets it take the focus.
    void present();

    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
    static void on_destroy(GtkWidget*, gpointer self);
    static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
    Result<PhysicalPosition> outer_position_at(const GdkEventConfigure& event);
    static gboolean on_window_state(GtkWidget*, GdkEventWindowState*, gpointer self);
    static void on_active(GObject*, GParamSpec*, gpointer self);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*,
                                     WebKitPolicyDecisionType, gpointer self);
    static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer self);
    static void on_ready_to_show(WebKitWebView*, gpointer self);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);
    static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                   gpointer self);
    static void on_title(GObject*, GParamSpec*, gpointer self);
    static void on_script_close(WebKitWebView*, gpointer self);

    std::weak_ptr<GtkApp> app_;
    std::string label_;
    WindowOptions options_;
    std::uint64_t serial_;
    gobject_ptr<GtkWindow> window_;
    gobject_ptr<WebKitWebView> view_;
    gobject_ptr<WebKitWebView> opener_view_;  // set for a pop-up until the engine shows it
    NavigationGate navigation_;
    std::unique_ptr<FindBar> find_bar_;
    std::unique_ptr<BrowserKeys> keys_;
    std::unique_ptr<Recovery> recovery_;  // after view_, which it watches
    std::unique_ptr<PermissionPrompts> permissions_;
    std::unique_ptr<HandOffPrompt> hand_off_;
    bool alive_ = true;
    bool announced_ = false;
    bool display_gone_ = false;
    GdkWindowState state_ = GdkWindowState(0);
    std::optional<PhysicalPosition> last_position_;
    // From the window's place on screen to its frame's, as of the last
    // configure event that was still current when read.
    int frame_offset_x_ = 0, frame_offset_y_ = 0;
    std::optional<PhysicalSize> last_size_;
    // The engine's own policy, set aside while the window's first page (the launch
    // screen) draws without hardware acceleration.
    std::optional<WebKitHardwareAccelerationPolicy> acceleration_to_restore_;
};

}  // namespace plenora::host::gtk
