// How a run ends from outside its windows: the signals a desktop session,
// systemd or a terminal end programs with, and the display going away. Each
// ends the run as the last window's close does, so the modules still see the
// exit event.
#pragma once

#include <glib.h>

#include <functional>
#include <vector>

namespace plenora::host::gtk {

// Calls end on the event loop at SIGTERM, SIGHUP and SIGINT, as long as it
// lives. A signal the launcher left ignored (nohup's SIGHUP, SIGINT in a
// shell's background job) stays ignored.
class EndSignals {
public:
    explicit EndSignals(std::function<void()> end);
    ~EndSignals();
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

private:
    static gboolean on_signal(gpointer self);

    std::function<void()> end_;
    std::vector<guint> sources_;
};

// Once GTK has opened its display, and as long as it lives: calls lost,
// once, when the connection to the X server breaks, instead of GDK's ending
// the process at once with status 1. The program goes on with a display on
// which every call fails at once, so lost must only make the run end. One at
// a time; none under Wayland, where GDK ends the process itself.
class DisplayConnectionWatch {
public:
    explicit DisplayConnectionWatch(std::function<void()> lost);
    ~DisplayConnectionWatch();  // GDK's own handling again
    DisplayConnectionWatch(const DisplayConnectionWatch&) = delete;
    DisplayConnectionWatch& operator=(const DisplayConnectionWatch&) = delete;

private:
    bool watching_ = false;
};

}  // namespace plenora::host::gtk
