/*
 * Builds the application, runs its GTK main loop and keeps the list of live windows.
 * AppBuilder::build initializes GTK, creates the web context and sets up the modules; run() then
 * enters the loop, where an idle callback calls the setup hook. Windows report their creation,
 * events and destruction back here, and the loop ends when the last one goes. The phase only moves
 * forward, from Built through Starting and Running to Ended, so an application runs at most once.
 */
#include "host/gtk_webkitgtk/application.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "host/gtk_webkitgtk/downloads.hpp"
#include "host/gtk_webkitgtk/extension_folder.hpp"
#include "host/gtk_webkitgtk/permissions.hpp"
#include "host/gtk_webkitgtk/session_end.hpp"
#include "host/gtk_webkitgtk/single_instance.hpp"
#include "host/gtk_webkitgtk/theme.hpp"
#include "host/gtk_webkitgtk/toolkit.hpp"
#include "host/gtk_webkitgtk/web_context.hpp"

namespace plenora::host::gtk {

namespace {

// Gives an empty pointer unless the buffer holds exactly four bytes per pixel: a 32 by 32 icon
// needs 4096 bytes, in rows of 128 without padding. g_bytes_new copies the pixels, so the pixbuf
// does not depend on the icon's storage.
gobject_ptr<GdkPixbuf> pixbuf_of(const std::optional<Icon>& icon) {
    if (!icon || icon->width == 0 || icon->height == 0 ||
        icon->rgba.size() != std::size_t{icon->width} * icon->height * 4)
        return {};
    gbytes_ptr bytes(g_bytes_new(icon->rgba.data(), icon->rgba.size()));
    return gobject_ptr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_bytes(
        bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon->width),
        static_cast<int>(icon->height), static_cast<int>(icon->width * 4)));
}

std::shared_ptr<PermissionStore> permission_store_of(const Config& config) {
    const auto folder = profile_folder(config);
    return std::make_shared<PermissionStore>(
        folder ? *folder / "permissions.json" : std::filesystem::path(),
        folder ? std::make_shared<FileReplaceSteps>() : nullptr);
}

std::optional<std::filesystem::path> extension_folder_of_this_program() {
    auto executable = own_executable();
    return executable ? find_extension_folder(*executable) : std::nullopt;
}

}  // namespace

// Members are initialized in the order the class declares them, so config_ is filled before icon_
// and permissions_ read it; the parameter has been moved from by then. DockProgress receives *this
// before windows_ is constructed, so its constructor must not touch the windows.
GtkApp::GtkApp(Config config, std::vector<std::unique_ptr<Module>> modules, SetupHook setup,
               gobject_ptr<WebKitWebContext> context)
    : config_(std::move(config)),
      modules_(std::move(modules)),
      setup_(std::move(setup)),
      context_(std::move(context)),
      document_scripts_(context_.get(), extension_folder_of_this_program()),
      icon_(pixbuf_of(config_.default_icon)),
      color_scheme_(DesktopColorScheme::follow()),
      permissions_(permission_store_of(config_)),
      dock_progress_(std::make_unique<DockProgress>(*this)) {
    watch_downloads(*this);
    share_notification_permissions(context_.get(), permissions_);
}

GtkApp::~GtkApp() {
    // The context is reference counted and may outlive this object; a handler left connected would
    // then be called with a dangling pointer.
    g_signal_handlers_disconnect_by_data(context_.get(), this);
    // Windows still open when the last handle goes (run() never called).
    auto remaining = std::move(windows_);
    // The list was moved out first, so a window_destroyed call made during destroy() cannot change
    // the vector being walked.
    for (auto& window : remaining) window->destroy();
}

std::optional<Window> GtkApp::window(std::string_view label) const {
    for (const auto& window : windows_)
        if (window->label() == label) return Window(window);
    return std::nullopt;
}

std::vector<Window> GtkApp::windows() const {
    std::vector<Window> all;
    all.reserve(windows_.size());
    for (const auto& window : windows_) all.emplace_back(window);
    return all;
}

Result<std::vector<Monitor>> GtkApp::monitors() const {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return fail("no display");
    std::vector<Monitor> all;
    const int count = gdk_display_get_n_monitors(display);
    for (int i = 0; i < count; ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        if (!monitor) continue;
        GdkRectangle area;
        gdk_monitor_get_geometry(monitor, &area);
        // GDK reports geometry in scaled units, while Monitor holds physical pixels: an area of
        // 1920 by 1080 at scale 2 becomes 3840 by 2160, and its position doubles as well.
        const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
        all.push_back(Monitor{{area.x * scale, area.y * scale},
                              {static_cast<std::uint32_t>(std::max(0, area.width) * scale),
                               static_cast<std::uint32_t>(std::max(0, area.height) * scale)}});
    }
    return all;
}

Result<Window> GtkApp::build_window(WindowOptions options) {
    if (phase_ == Phase::Ended) return fail("the application has ended");
    if (window(options.label))
        return fail("a window labelled \"" + options.label + "\" already exists");
    // The serial is used up even when creation fails, so numbers may be skipped but are not
    // reused.
    auto built = GtkWindowCore::create(*this, std::move(options), next_serial_++);
    if (!built) return unexpected(built.error());
    return Window(*built);
}

std::shared_ptr<GtkWindowCore> GtkApp::find_by_view(WebKitWebView* view) const {
    for (const auto& window : windows_)
        if (window->view() == view) return window;
    return nullptr;
}

void GtkApp::window_created(GtkWindowCore& window) {
    windows_.push_back(window.shared_from_this());
}

void GtkApp::window_event(GtkWindowCore& window, const WindowEvent& event) {
    const App app = handle();
    const Window handle = window.handle();
    for (const auto& module : modules_) module->on_window_event(app, handle, event);
}

void GtkApp::window_destroyed(GtkWindowCore& window) {
    // The list may own the last reference, so this one keeps the window alive past the erase.
    const auto keep = window.shared_from_this();
    std::erase(windows_, keep);
    // A window closed before Running does not quit the loop here; on_loop_ready checks for an
    // empty list itself.
    if (phase_ == Phase::Running && windows_.empty()) gtk_main_quit();
}

gboolean GtkApp::on_loop_ready(gpointer self) {
    auto& app = *static_cast<GtkApp*>(self);
    // Returning G_SOURCE_REMOVE destroys the source, so its id is cleared to keep run() from
    // removing it again.
    app.ready_source_ = 0;
    app.phase_ = Phase::Running;
    if (app.setup_) {
        auto done = app.setup_(app.handle());
        if (!done) {
            // The error waits here until gtk_main returns; run() then hands it to the caller
            // without calling on_exit on the modules.
            app.setup_error_ = done.error();
            gtk_main_quit();
            return G_SOURCE_REMOVE;
        }
    }
    // Nothing can open a window any more once none is left.
    if (app.windows_.empty()) gtk_main_quit();
    return G_SOURCE_REMOVE;
}

void GtkApp::end_run() {
    if (phase_ == Phase::Starting || phase_ == Phase::Running) gtk_main_quit();
}

void GtkApp::display_lost() {
    display_lost_ = true;
    for (const auto& window : windows_) window->display_gone();
    end_run();
}

Result<int> GtkApp::run() {
    if (phase_ != Phase::Built) return fail("the application has already run");
    phase_ = Phase::Starting;
    // Holds the application even if every other handle is dropped inside the loop. Being declared
    // before the two watchers, it is released after them, so their callbacks do not outlive this
    // object.
    const auto keep = shared_from_this();
    // A session's end, a terminal's Ctrl+C, or the display going away end
    // the run as closing the last window does, instead of losing its state.
    const EndSignals signals([this] { end_run(); });
    const DisplayConnectionWatch display([this] { display_lost(); });
    ready_source_ = g_idle_add(on_loop_ready, this);
    gtk_main();
    phase_ = Phase::Ended;
    // The id is still set when the loop ended before the idle callback ran; left in place, the
    // source could fire later on a destroyed object.
    if (ready_source_) g_source_remove(std::exchange(ready_source_, 0));
    if (setup_error_) return unexpected(*setup_error_);
    const App app = handle();
    for (const auto& module : modules_) module->on_exit(app);
    dock_progress_->clear();
    resources_.clear();
    // Tearing the windows down would talk to a display that is gone.
    if (display_lost_) exit_process(0);
    return 0;
}

void GtkApp::exit_process(int status) {
    resources_.clear();
    // _exit does not flush the stdio buffers, so pending output has to be written first.
    std::fflush(nullptr);
    // Skip static destructors: the engine's threads may still be running.
    _exit(status);
}

}  // namespace plenora::host::gtk

namespace plenora::host {

Result<App> AppBuilder::build(Config config) && {
    gtk::prepare_toolkit(config.identifier);
    gtk::keep_launch_tokens();
    if (!gtk_init_check(nullptr, nullptr)) {
        // Names the display in the message: with no display argument and DISPLAY set to ":1", it
        // reads "cannot open display: :1".
        const char* name = gdk_get_display_arg_name();
        if (!name) name = std::getenv("DISPLAY");
        std::string message = "cannot open display";
        if (name && *name) message += std::string(": ") + name;
        return fail(std::move(message));
    }
    gtk::name_window_class(config.identifier);
    auto context = gtk::make_web_context(config);
    if (!context) return unexpected(context.error());
    auto core = std::make_shared<gtk::GtkApp>(std::move(config), std::move(modules_),
                                              std::move(setup_), std::move(*context));
    App app(core);
    for (const auto& module : core->modules()) {
        // Modules are set up in order while the phase is still Built, so they can already open
        // windows. The first failure stops the rest and is returned in place of the application.
        auto ready = module->setup(app);
        if (!ready) return unexpected(ready.error());
    }
    return app;
}

Result<int> run(const App& app) {
    auto* core = dynamic_cast<gtk::GtkApp*>(app.core().get());
    if (!core) return fail("not an application of this host");
    return core->run();
}

}  // namespace plenora::host
