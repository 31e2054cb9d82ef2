// Download progress on the dock: the launcher entry of the application's
// desktop file on the session bus (com.canonical.Unity.LauncherEntry, which
// Ubuntu's dock, Dash to Dock and KDE Plasma's task manager read), and the
// main window's urgency hint when a download ends in the background.
#pragma once

#include <gio/gio.h>

#include <string>

#include "host/download_progress.hpp"
#include "host/gtk_webkitgtk/gobject_ptr.hpp"

namespace plenora::host::gtk {

class GtkApp;

class DockProgress {
public:
    explicit DockProgress(GtkApp& app);
    ~DockProgress();
    DockProgress(const DockProgress&) = delete;
    DockProgress& operator=(const DockProgress&) = delete;

    DownloadProgress& progress() { return progress_; }
    // The loop has ended: the dock's entry goes back to plain.
    void clear();

private:
    void show(const ProgressView& view);
    void attention(Attention what);
    void wake_after(std::chrono::milliseconds delay);
    bool window_active() const;
    void emit();
    static gboolean on_timer(gpointer self);

    GtkApp& app_;
    std::string app_uri_;
    std::string object_path_;
    gobject_ptr<GDBusConnection> bus_;
    bool bus_asked_ = false;
    ProgressView view_;
    bool urgent_ = false;
    bool dirty_ = false;  // the dock was told something other than plain
    guint timer_ = 0;
    DownloadProgress progress_;  // last: its seams reach the members above
};

}  // namespace plenora::host::gtk
