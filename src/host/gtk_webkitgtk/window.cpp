#include "host/gtk_webkitgtk/window.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include "host/gtk_webkitgtk/application.hpp"
#include "host/gtk_webkitgtk/find_bar.hpp"
#include "host/gtk_webkitgtk/keys.hpp"
#include "host/gtk_webkitgtk/navigation.hpp"
#include "host/gtk_webkitgtk/startup_notification.hpp"
#include "host/gtk_webkitgtk/web_context.hpp"
#include "host/platform.hpp"

namespace plenora::host::gtk {

namespace {

constexpr LogicalSize kDefaultInnerSize{800, 600};

unexpected<Error> gone() { return fail("the window is gone"); }

bool is_local_origin_url(const char* uri) {
    const std::string_view text = uri ? uri : "";
    const std::string_view scheme = local_origin_scheme();
    return text.starts_with(scheme) && text.substr(scheme.size()).starts_with(':');
}

// GTK takes int: a value beyond its range stays at its edge instead of wrapping.
int to_logical(std::int64_t physical, int scale) {
    const double logical = std::round(static_cast<double>(physical) / scale);
    return static_cast<int>(std::clamp<double>(logical, std::numeric_limits<int>::min(),
                                               std::numeric_limits<int>::max()));
}

}  // namespace

GtkWindowCore::GtkWindowCore(GtkApp& app, WindowOptions options, std::uint64_t serial)
    : app_(app.shared_from_this()),
      label_(options.label),
      options_(std::move(options)),
      serial_(serial),
      navigation_(std::move(options_.on_navigation)) {}

GtkWindowCore::~GtkWindowCore() {
    if (view_) g_signal_handlers_disconnect_by_data(view_.get(), this);
    if (window_) {
        g_signal_handlers_disconnect_by_data(window_.get(), this);
        if (alive_) gtk_widget_destroy(GTK_WIDGET(window_.get()));
    }
}

Result<std::shared_ptr<GtkWindowCore>> GtkWindowCore::create(GtkApp& app, WindowOptions options,
                                                             std::uint64_t serial) {
    gobject_ptr<WebKitWebView> opener;
    if (options.opener) {
        auto environment = std::static_pointer_cast<ViewEnvironment>(options.opener->environment());
        if (!environment || !environment->view) return fail("the opener carries no web view");
        opener = gobject_ptr<WebKitWebView>::retain(environment->view.get());
    }
    if (auto runs = app.document_scripts().can_run(options.document_start_scripts); !runs)
        return unexpected(runs.error());
    std::shared_ptr<GtkWindowCore> core(new GtkWindowCore(app, std::move(options), serial));
    core->opener_view_ = std::move(opener);
    core->build_widgets();
    core->connect_signals();
    app.window_created(*core);
    if (core->opener_view_) return core;  // the engine loads the request, then "ready-to-show"

    // The load first: the engine starts its web process while the modules place the
    // window and GTK maps it. Nothing the load brings arrives before this returns.
    std::string first;
    if (core->options_.first_page_kind == FirstPage::AppContent)
        first = local_origin_url(core->options_.first_page);
    else
        first = core->options_.first_page.empty() ? "about:blank" : core->options_.first_page;
    webkit_web_view_load_uri(core->view_.get(), first.c_str());
    core->announce();  // a module may close the window here, which ends the load
    return core;
}

void GtkWindowCore::build_widgets() {
    auto app = app_.lock();
    auto settings = make_settings();
    auto policies = make_website_policies();
    // The launch screen draws in software: setting up its first GL frame holds the home
    // page's commit back (by ~120 ms with software GL). The pages after it get the
    // engine's own policy back as the first of them commits.
    if (!opener_view_ && options_.first_page_kind == FirstPage::AppContent) {
        acceleration_to_restore_ = webkit_settings_get_hardware_acceleration_policy(settings.get());
        webkit_settings_set_hardware_acceleration_policy(settings.get(),
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
    GObject* view;
    if (opener_view_) {
        // Same web process and profile as the opener, so the opening script
        // keeps its handle on the new window. The engine also gives it the
        // opener's user content manager, which is why document-start scripts
        // are run by the web process extension, per page, and not from there.
        view = G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", opener_view_.get(),
                                     "settings", settings.get(), "website-policies", policies.get(),
                                     nullptr));
    } else {
        view =
            G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app->context(), "settings",
                                  settings.get(), "website-policies", policies.get(), nullptr));
    }
    view_ = gobject_ptr<WebKitWebView>::retain(WEBKIT_WEB_VIEW(view));
    // Before the first load, whose web process reads the scripts as it starts.
    app->document_scripts().add(view_.get(), options_.document_start_scripts);

    window_ = gobject_ptr<GtkWindow>::retain(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL)));
    GtkWindow* window = window_.get();
    gtk_window_set_title(window, options_.title.c_str());
    const LogicalSize inner = options_.inner_size.value_or(kDefaultInnerSize);
    gtk_window_set_default_size(window, static_cast<int>(inner.width),
                                static_cast<int>(inner.height));
    if (options_.min_inner_size) {
        GdkGeometry hints{};
        hints.min_width = static_cast<int>(options_.min_inner_size->width);
        hints.min_height = static_cast<int>(options_.min_inner_size->height);
        gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    if (options_.position) gtk_window_move(window, options_.position->x, options_.position->y);
    if (app->icon()) gtk_window_set_icon(window, app->icon());
    find_bar_ = std::make_unique<FindBar>(window, view_.get());
    // A page script of the window's own takes the history keys; without one
    // (pop-ups) the backend takes them, as the engine does on Windows.
    keys_ = std::make_unique<BrowserKeys>(window, view_.get(), *find_bar_,
                                          options_.document_start_scripts.empty()
                                              ? HistoryKeys::TakenByBackend
                                              : HistoryKeys::TakenByPageScript);
    permissions_ = std::make_unique<PermissionPrompts>(
        app->permissions(), app->config().product_name, window, view_.get());
    gtk_widget_show(GTK_WIDGET(view_.get()));
}

void GtkWindowCore::connect_signals() {
    GtkWidget* window = GTK_WIDGET(window_.get());
    g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), this);
    g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), this);
    g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state), this);
    g_signal_connect(window, "notify::is-active", G_CALLBACK(on_active), this);
    WebKitWebView* view = view_.get();
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view, "create", G_CALLBACK(on_create), this);
    g_signal_connect(view, "ready-to-show", G_CALLBACK(on_ready_to_show), this);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), this);
    g_signal_connect(view, "notify::title", G_CALLBACK(on_title), this);
    g_signal_connect(view, "close", G_CALLBACK(on_script_close), this);
    // After "load-failed" above, which claims the loads cancelled on purpose.
    if (auto app = app_.lock())
        recovery_ = std::make_unique<Recovery>(
            view, app->config().product_name,
            opener_view_ ? NetworkErrors::EngineDefault : NetworkErrors::ErrorPage);
}

// Before the first show, so that a module can place the window without a jump.
void GtkWindowCore::announce() {
    announced_ = true;
    if (auto app = app_.lock()) {
        const App handle_of_app = app->handle();
        const Window self = handle();
        for (const auto& module : app->modules()) {
            if (!alive_) return;
            module->on_window_created(handle_of_app, self);
        }
    }
    if (!alive_) return;
    GtkWidget* window = GTK_WIDGET(window_.get());
    if (!gtk_widget_get_visible(window)) gtk_widget_show(window);
    gtk_widget_grab_focus(GTK_WIDGET(view_.get()));
}

bool GtkWindowCore::awaits_engine_for(WebKitWebView* requester) const {
    return alive_ && !announced_ && opener_view_ && opener_view_.get() == requester;
}

void GtkWindowCore::ask_hand_off(const HandOffQuestion& question,
                                std::function<void(HandOffAnswer)> answer) {
    if (!alive_) return cancel_later(std::move(answer));
    if (!hand_off_)
        hand_off_ = std::make_unique<HandOffPrompt>(window_.get(), GTK_WIDGET(view_.get()));
    hand_off_->ask(question, std::move(answer));
}

void GtkWindowCore::destroy() {
    if (alive_) gtk_widget_destroy(GTK_WIDGET(window_.get()));
}

void GtkWindowCore::present() {
    const auto app = app_.lock();
    present_with(window_.get(), app ? app->launch_tokens() : handover::LaunchTokens{});
}

int GtkWindowCore::scale() const {
    return std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window_.get())));
}

Result<bool> GtkWindowCore::is_maximized() const {
    if (!alive_) return gone();
    return gtk_window_is_maximized(window_.get()) != FALSE;
}

Result<bool> GtkWindowCore::is_minimized() const {
    if (!alive_) return gone();
    return (state_ & GDK_WINDOW_STATE_ICONIFIED) != 0;
}

Result<bool> GtkWindowCore::is_visible() const {
    if (!alive_) return gone();
    return gtk_widget_get_visible(GTK_WIDGET(window_.get())) != FALSE;
}

Result<bool> GtkWindowCore::is_decorated() const {
    if (!alive_) return gone();
    return gtk_window_get_decorated(window_.get()) != FALSE;
}

Result<bool> GtkWindowCore::is_fullscreen() const {
    if (!alive_) return gone();
    return (state_ & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}

Result<PhysicalSize> GtkWindowCore::inner_size() const {
    if (!alive_) return gone();
    int width = 0, height = 0;
    gtk_window_get_size(window_.get(), &width, &height);
    const int s = scale();
    return PhysicalSize{static_cast<std::uint32_t>(std::max(0, width) * s),
                        static_cast<std::uint32_t>(std::max(0, height) * s)};
}

// The frame's top-left corner once mapped; with client-side decorations GTK
// leaves out the shadow, as gtk_window_move does, so a position read here and
// set again does not move the window.
Result<PhysicalPosition> GtkWindowCore::outer_position() const {
    if (!alive_) return gone();
    if (display_gone_) {
        if (last_position_) return *last_position_;
        return fail("the display is gone");
    }
    const int s = scale();
    int x = 0, y = 0;
    gtk_window_get_position(window_.get(), &x, &y);
    return PhysicalPosition{x * s, y * s};
}

// The frame's place as of the event. Read late (a busy program), the server may
// have the window maximized by then, and that place must not count as a move of
// the window before it. The window manager's moves come as synthetic events with
// the place it gave; the frame's offset is the last one seen while current.
Result<PhysicalPosition> GtkWindowCore::outer_position_at(const GdkEventConfigure& event) {
    auto now = outer_position();
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_.get()));
    if (!now || !gdk) return now;
    // GDK gives a real event the window's place on screen as it reads it, so only
    // a synthetic one needs asking the server.
    int origin_x = event.x, origin_y = event.y;
    if (event.send_event) gdk_window_get_origin(gdk, &origin_x, &origin_y);
    const int s = scale();
    if (event.x == origin_x && event.y == origin_y) {
        frame_offset_x_ = now->x - origin_x * s;
        frame_offset_y_ = now->y - origin_y * s;
        return now;
    }
    return PhysicalPosition{event.x * s + frame_offset_x_, event.y * s + frame_offset_y_};
}

Result<double> GtkWindowCore::scale_factor() const {
    if (!alive_) return gone();
    return static_cast<double>(scale());
}

Result<std::string> GtkWindowCore::title() const {
    if (!alive_) return gone();
    const gchar* text = gtk_window_get_title(window_.get());
    return std::string(text ? text : "");
}

Result<void> GtkWindowCore::set_title(std::string_view title) {
    if (!alive_) return gone();
    const std::string text(title);
    gtk_window_set_title(window_.get(), text.c_str());
    return {};
}

Result<void> GtkWindowCore::set_decorations(bool decorated) {
    if (!alive_) return gone();
    gtk_window_set_decorated(window_.get(), decorated ? TRUE : FALSE);
    return {};
}

// With the default north-west gravity this places the frame's top-left corner.
Result<void> GtkWindowCore::set_position(PhysicalPosition position) {
    if (!alive_) return gone();
    const int s = scale();
    gtk_window_move(window_.get(), to_logical(position.x, s), to_logical(position.y, s));
    return {};
}

Result<void> GtkWindowCore::set_inner_size(PhysicalSize size) {
    if (!alive_) return gone();
    const int s = scale();
    gtk_window_resize(window_.get(), std::max(1, to_logical(size.width, s)),
                      std::max(1, to_logical(size.height, s)));
    return {};
}

Result<void> GtkWindowCore::maximize() {
    if (!alive_) return gone();
    gtk_window_maximize(window_.get());
    return {};
}

Result<void> GtkWindowCore::minimize() {
    if (!alive_) return gone();
    gtk_window_iconify(window_.get());
    return {};
}

Result<void> GtkWindowCore::unminimize() {
    if (!alive_) return gone();
    gtk_window_deiconify(window_.get());
    present();
    return {};
}

Result<void> GtkWindowCore::set_fullscreen(bool fullscreen) {
    if (!alive_) return gone();
    if (fullscreen)
        gtk_window_fullscreen(window_.get());
    else
        gtk_window_unfullscreen(window_.get());
    return {};
}

Result<void> GtkWindowCore::show() {
    if (!alive_) return gone();
    gtk_widget_show(GTK_WIDGET(window_.get()));
    return {};
}

Result<void> GtkWindowCore::set_focus() {
    if (!alive_) return gone();
    present();
    gtk_widget_grab_focus(GTK_WIDGET(view_.get()));
    return {};
}

Result<void> GtkWindowCore::close() {
    if (!alive_) return gone();
    GtkWidget* window = GTK_WIDGET(window_.get());
    if (gtk_widget_get_realized(window)) {
        gtk_window_close(window_.get());  // the same path as the close button
    } else {
        // GTK ignores a close request for a window never shown.
        const auto keep = shared_from_this();
        if (auto app = app_.lock())
            app->window_event(*this, {WindowEventKind::CloseRequested, {}, {}});
        destroy();
    }
    return {};
}

gboolean GtkWindowCore::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
    auto& core = *static_cast<GtkWindowCore*>(self);
    const auto keep = core.shared_from_this();
    if (auto app = core.app_.lock())
        app->window_event(core, {WindowEventKind::CloseRequested, {}, {}});
    return FALSE;  // never vetoed
}

void GtkWindowCore::on_destroy(GtkWidget*, gpointer self) {
    auto& core = *static_cast<GtkWindowCore*>(self);
    if (!core.alive_) return;
    const auto keep = core.shared_from_this();
    core.alive_ = false;
    // The handlers hold application handles; dropping them breaks the cycle.
    core.navigation_.clear();
    core.options_.on_popup = nullptr;
    core.options_.on_download = nullptr;
    core.options_.on_document_title = nullptr;
    core.opener_view_.reset();
    core.permissions_.reset();
    core.hand_off_.reset();
    if (auto app = core.app_.lock()) {
        app->document_scripts().remove(webkit_web_view_get_page_id(core.view_.get()));
        app->window_event(core, {WindowEventKind::Destroyed, {}, {}});
        app->window_destroyed(core);
    }
}

// The event's size is the whole GdkWindow, which with client-side decorations
// holds GTK's title bar and shadow too; the inner size is what apply and refresh use.
gboolean GtkWindowCore::on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self) {
    auto& core = *static_cast<GtkWindowCore*>(self);
    if (!core.alive_) return FALSE;
    const auto keep = core.shared_from_this();
    const auto size = core.inner_size();
    const auto position = core.outer_position_at(*event);
    auto app = core.app_.lock();
    if (!app) return FALSE;
    if (position && core.last_position_ != *position) {
        core.last_position_ = *position;
        app->window_event(core, {WindowEventKind::Moved, *position, {}});
    }
    if (size && core.alive_ && core.last_size_ != *size) {
        core.last_size_ = *size;
        app->window_event(core, {WindowEventKind::Resized, {}, *size});
    }
    return FALSE;
}

gboolean GtkWindowCore::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
    static_cast<GtkWindowCore*>(self)->state_ = event->new_window_state;
    return FALSE;
}

// The user is back: download progress stops asking for attention.
void GtkWindowCore::on_active(GObject*, GParamSpec*, gpointer self) {
    auto& core = *static_cast<GtkWindowCore*>(self);
    if (!core.alive_ || !gtk_window_is_active(core.window_.get())) return;
    if (auto app = core.app_.lock()) app->window_activated();
}

gboolean GtkWindowCore::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                         WebKitPolicyDecisionType type, gpointer self) {
    auto& core = *static_cast<GtkWindowCore*>(self);
    if (!core.alive_) return FALSE;
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION ||
        type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        // Remembered for what the action leads to: a load, a pop-up or a download.
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        WebKitURIRequest* request = webkit_navigation_action_get_request(action);
        core.navigation_.action(
            request ? webkit_uri_request_get_uri(request) : nullptr,
            webkit_navigation_action_is_user_gesture(action) ? Gesture::User : Gesture::None,
            webkit_navigation_action_is_redirect(action));
        return FALSE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE || !core.navigation_.active()) return FALSE;
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
    WebKitURIRequest* request = webkit_response_policy_decision_get_request(response);
    const auto keep = core.shared_from_this();
    if (core.navigation_.ask(request ? webkit_uri_request_get_uri(request) : nullptr) ==
        NavigationDecision::Proceed)
        return FALSE;  // the engine's own choice: show it or download it
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

void GtkWindowCore::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
    auto& core = *static_cast<GtkWindowCore*>(self);
    if (event == WEBKIT_LOAD_COMMITTED && core.acceleration_to_restore_ &&
        !is_local_origin_url(webkit_web_view_get_uri(view))) {
        webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                         *core.acceleration_to_restore_);
        core.acceleration_to_restore_.reset();
    }
    if (!core.alive_) return;
    const char* uri = webkit_web_view_get_uri(view);
    if (event == WEBKIT_LOAD_STARTED) core.navigation_.started();
    if (event == WEBKIT_LOAD_COMMITTED) core.navigation_.committed(uri);
    if (event != WEBKIT_LOAD_REDIRECTED || !core.navigation_.active()) return;
    const auto keep = core.shared_from_this();
    if (core.navigation_.ask(uri) == NavigationDecision::Cancel && core.alive_)
        webkit_web_view_stop_loading(view);
}

gboolean GtkWindowCore::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                       gpointer self) {
    auto& core = *static_cast<GtkWindowCore*>(self);
    if (!core.alive_ || !core.navigation_.active()) return FALSE;
    const auto keep = core.shared_from_this();
    if (g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI)) {
        // An address for another application: the page stays unless the handler lets the engine
        // fail.
        return core.navigation_.ask(uri) == NavigationDecision::Cancel ? TRUE : FALSE;
    }
    // A load we cancelled leaves the page as it was, without an error page.
    return core.navigation_.cancelled() ? TRUE : FALSE;
}

namespace {

// The origin of the work area of the monitor showing the widget's window.
std::optional<LogicalPosition> work_area_origin(GtkWidget* widget) {
    if (!widget) return std::nullopt;
    GdkDisplay* display = gtk_widget_get_display(widget);
    GdkWindow* window = gtk_widget_get_window(gtk_widget_get_toplevel(widget));
    GdkMonitor* monitor = window ? gdk_display_get_monitor_at_window(display, window)
                                 : gdk_display_get_primary_monitor(display);
    if (!monitor) return std::nullopt;
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    return LogicalPosition{area.x, area.y};
}

}  // namespace

GtkWidget* GtkWindowCore::on_create(WebKitWebView* view, WebKitNavigationAction* action,
                                    gpointer self) {
    auto& core = *static_cast<GtkWindowCore*>(self);
    if (!core.alive_) return nullptr;
    // A window without a pop-up handler opens no further windows.
    const PopupHandler handler = core.options_.on_popup;
    if (!handler) return nullptr;
    auto app = core.app_.lock();
    if (!app) return nullptr;
    const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // window.open() and window.open('') reach us with no address: they open about:blank.
    auto parsed = url::parse(uri && *uri ? uri : "about:blank");
    if (!parsed) return nullptr;
    const auto keep = core.shared_from_this();

    const std::uint64_t first_new = app->next_serial();
    // The engine does not say which frame asks: the main frame's document does.
    PopupRequest request{
        std::move(*parsed),
        std::nullopt,
        std::nullopt,
        Opener(std::make_shared<ViewEnvironment>(
            ViewEnvironment{gobject_ptr<WebKitWebView>::retain(view)})),
        core.navigation_.document(),
        webkit_navigation_action_is_user_gesture(action) ? Gesture::User : Gesture::None};
    const PopupResponse response = handler(request);

    GtkWidget* answer = nullptr;
    if (response.answer == PopupAnswer::Target && response.target) {
        auto* target = dynamic_cast<GtkWindowCore*>(response.target->core().get());
        // The engine takes only a view built as related to the requesting one.
        if (target && target->awaits_engine_for(view)) answer = GTK_WIDGET(target->view());
    }
    // Windows built for this request but not handed over would never be shown.
    for (const auto& window : app->windows()) {
        auto* built = dynamic_cast<GtkWindowCore*>(window.core().get());
        if (built && built->serial() >= first_new && built->awaits_engine_for(view) &&
            GTK_WIDGET(built->view()) != answer)
            built->destroy();
    }
    return answer;
}

void GtkWindowCore::on_ready_to_show(WebKitWebView* view, gpointer self) {
    auto& core = *static_cast<GtkWindowCore*>(self);
    if (!core.alive_ || core.announced_) return;
    const auto keep = core.shared_from_this();
    // The page's requested features are known only now.
    if (!core.options_.position) {
        GdkRectangle geometry{};
        webkit_window_properties_get_geometry(webkit_web_view_get_window_properties(view),
                                              &geometry);
        const auto origin = work_area_origin(GTK_WIDGET(core.opener_view_.get()));
        if (auto position = requested_position(geometry, origin))
            gtk_window_move(core.window_.get(), position->x, position->y);
    }
    core.opener_view_.reset();
    core.announce();
}

void GtkWindowCore::on_title(GObject*, GParamSpec*, gpointer self) {
    auto& core = *static_cast<GtkWindowCore*>(self);
    if (!core.alive_) return;
    const DocumentTitleHandler handler = core.options_.on_document_title;
    if (!handler) return;
    const auto keep = core.shared_from_this();
    const gchar* title = webkit_web_view_get_title(core.view_.get());
    handler(core.handle(), title ? title : "");
}

void GtkWindowCore::on_script_close(WebKitWebView*, gpointer self) {
    auto& core = *static_cast<GtkWindowCore*>(self);
    if (core.alive_) (void)core.close();
}

}  // namespace plenora::host::gtk
