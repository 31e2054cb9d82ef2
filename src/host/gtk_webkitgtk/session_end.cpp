#include "host/gtk_webkitgtk/session_end.hpp"

#include <gdk/gdk.h>
#include <glib-unix.h>
#include <signal.h>

#include <utility>

#ifdef GDK_WINDOWING_X11
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#endif

namespace plenora::host::gtk {

namespace {

constexpr int end_signals[] = {SIGTERM, SIGHUP, SIGINT};

bool left_ignored(int signal) {
    struct sigaction current {};
    return ::sigaction(signal, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) &&
           current.sa_handler == SIG_IGN;
}

}  // namespace

EndSignals::EndSignals(std::function<void()> end) : end_(std::move(end)) {
    for (const int signal : end_signals)
        if (!left_ignored(signal)) sources_.push_back(g_unix_signal_add(signal, on_signal, this));
}

EndSignals::~EndSignals() {
    for (const guint source : sources_) g_source_remove(source);
}

gboolean EndSignals::on_signal(gpointer self) {
    const auto& end = static_cast<EndSignals*>(self)->end_;
    if (end) end();
    return G_SOURCE_CONTINUE;
}

#ifdef GDK_WINDOWING_X11
namespace {

struct ConnectionWatch {
    Display* display = nullptr;
    XIOErrorHandler toolkits = nullptr;  // GDK's: a message, then _exit(1)
    std::function<void()> lost;
    bool reported = false;
};

ConnectionWatch& connection_watch() {
    static ConnectionWatch watch;
    return watch;
}

// Xlib calls this first and then the display's exit handler. Returning lets
// the exit handler decide; for any other connection GDK's handler stands.
int on_io_error(Display* display) {
    const ConnectionWatch& watch = connection_watch();
    if (display != watch.display && watch.toolkits) return watch.toolkits(display);
    return 0;
}

// When this returns, Xlib marks the connection broken and returns from the
// call that found it so; every later call on it fails at once (libX11 1.7+).
void on_io_error_exit(Display*, void*) {
    ConnectionWatch& watch = connection_watch();
    if (watch.reported) return;
    watch.reported = true;
    if (watch.lost) watch.lost();
}

}  // namespace
#endif

DisplayConnectionWatch::DisplayConnectionWatch(std::function<void()> lost) {
#ifdef GDK_WINDOWING_X11
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display)) return;
    ConnectionWatch& watch = connection_watch();
    watch.display = gdk_x11_display_get_xdisplay(display);
    watch.lost = std::move(lost);
    watch.reported = false;
    watch.toolkits = XSetIOErrorHandler(on_io_error);
    XSetIOErrorExitHandler(watch.display, on_io_error_exit, nullptr);
    watching_ = true;
#else
    (void)lost;
#endif
}

DisplayConnectionWatch::~DisplayConnectionWatch() {
#ifdef GDK_WINDOWING_X11
    if (!watching_) return;
    // GDK's handler ends the process before Xlib would call the exit handler.
    ConnectionWatch& watch = connection_watch();
    XSetIOErrorHandler(watch.toolkits);
    watch = {};
#endif
}

}  // namespace plenora::host::gtk
