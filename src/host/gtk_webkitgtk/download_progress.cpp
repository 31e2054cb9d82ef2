/*
 * Passes download progress on to the dock and to the windows' urgency hints. The DownloadProgress
 * member drives it through the callbacks set in the constructor: show() and attention() each store
 * their part of the state, and emit() then sends the whole of it as one signal. Time runs through
 * a single timer, which wake_after() sets and on_timer() turns into a tick. clear() is for the end
 * of the run, when the entry has to be reset before the process goes.
 */
#include "host/gtk_webkitgtk/download_progress.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <cctype>

#include "host/gtk_webkitgtk/application.hpp"

namespace plenora::host::gtk {

namespace {

constexpr char kInterface[] = "com.canonical.Unity.LauncherEntry";

// The docks listen on every path; ours is named after the identifier.
std::string object_path_for(const std::string& identifier) {
    std::string path = "/";
    // Dots separate path elements, and D-Bus allows only ASCII letters, digits and underscores
    // within one: "org.example.my-app" gives "/org/example/my_app/LauncherEntry".
    for (char c : identifier) {
        if (c == '.')
            path += '/';
        else
            path += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return path + "/LauncherEntry";
}

}  // namespace

DockProgress::DockProgress(GtkApp& app)
    : app_(app),
      // The desktop file installed as <identifier>.desktop.
      app_uri_("application://" + app.config().identifier + ".desktop"),
      object_path_(object_path_for(app.config().identifier)),
      progress_({.now = [] { return DownloadProgress::Clock::now(); },
                 .wake_after = [this](std::chrono::milliseconds delay) { wake_after(delay); },
                 .show = [this](const ProgressView& view) { show(view); },
                 .window_active = [this] { return window_active(); },
                 .attention = [this](Attention what) { attention(what); }}) {}

// A pending timer holds a bare pointer to this object, so it must not outlive it.
DockProgress::~DockProgress() {
    if (timer_) g_source_remove(timer_);
}

void DockProgress::clear() {
    if (timer_) g_source_remove(std::exchange(timer_, 0));
    // A dock that was last told plain needs no signal, and a run without downloads does not open
    // the bus just to exit.
    if (!dirty_) return;
    view_ = {};
    urgent_ = false;
    emit();
    // The process ends next; the bus's own thread may not have sent it yet.
    if (bus_) g_dbus_connection_flush_sync(bus_.get(), nullptr, nullptr);
}

void DockProgress::show(const ProgressView& view) {
    view_ = view;
    emit();
}

void DockProgress::attention(Attention what) {
    const bool ask = what == Attention::Ask;
    if (ask) {
        // The main window's, or the first one left when it has gone.
        std::shared_ptr<GtkWindowCore> target;
        for (const auto& window : app_.window_cores())
            if (window->alive() && (!target || window->label() == "main")) target = window;
        if (target) gtk_window_set_urgency_hint(target->gtk_window(), TRUE);
    } else {
        for (const auto& window : app_.window_cores())
            if (window->alive()) gtk_window_set_urgency_hint(window->gtk_window(), FALSE);
    }
    // The dock is asked too, even when no live window was left to take the hint.
    urgent_ = ask;
    emit();
}

bool DockProgress::window_active() const {
    for (const auto& window : app_.window_cores())
        if (window->alive() && gtk_window_is_active(window->gtk_window())) return true;
    return false;
}

void DockProgress::wake_after(std::chrono::milliseconds delay) {
    // At most one timer is pending: a new request replaces the old one. A negative delay becomes
    // 0, as the unsigned cast would make it a very long wait.
    if (timer_) g_source_remove(timer_);
    timer_ = g_timeout_add(
        static_cast<guint>(std::max<std::chrono::milliseconds::rep>(0, delay.count())), on_timer,
        this);
}

gboolean DockProgress::on_timer(gpointer self) {
    auto& dock = *static_cast<DockProgress*>(self);
    // Cleared before the tick, which may call wake_after(): that must neither remove the source
    // now running nor have its new id overwritten here.
    dock.timer_ = 0;
    dock.progress_.tick();
    return G_SOURCE_REMOVE;
}

void DockProgress::emit() {
    // The bus is asked for once; a failure is remembered as a null bus_, and later calls return
    // early.
    if (!bus_asked_) {
        bus_asked_ = true;
        bus_ = gobject_ptr<GDBusConnection>::adopt(
            g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    }
    if (!bus_) return;  // no session bus: no dock to tell
    // The protocol has no indeterminate or error state: an empty bar while
    // nothing is known, and a failed batch's bar just goes.
    const bool shown =
        view_.state == ProgressState::Normal || view_.state == ProgressState::Indeterminate;
    const double value = view_.state == ProgressState::Normal
                             ? static_cast<double>(view_.permille) / kProgressScale
                             : 0.0;
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&properties, "{sv}", "progress", g_variant_new_double(value));
    g_variant_builder_add(&properties, "{sv}", "progress-visible", g_variant_new_boolean(shown));
    g_variant_builder_add(&properties, "{sv}", "urgent", g_variant_new_boolean(urgent_));
    gerror_ptr error;
    // No destination name makes this a broadcast. The floating variant is consumed by the call,
    // and the builder by g_variant_new.
    g_dbus_connection_emit_signal(bus_.get(), nullptr, object_path_.c_str(), kInterface, "Update",
                                  g_variant_new("(sa{sv})", app_uri_.c_str(), &properties),
                                  error.out());
    dirty_ = shown || urgent_;
}

}  // namespace plenora::host::gtk
