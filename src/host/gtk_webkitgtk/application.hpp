// The application on GTK: the event loop, the browser environment shared by
// every window, the live windows and the modules.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "host/app.hpp"
#include "host/gtk_webkitgtk/document_scripts.hpp"
#include "host/gtk_webkitgtk/download_progress.hpp"
#include "host/gtk_webkitgtk/gobject_ptr.hpp"
#include "host/gtk_webkitgtk/permission_store.hpp"
#include "host/gtk_webkitgtk/theme.hpp"
#include "host/gtk_webkitgtk/window.hpp"
#include "host/handover.hpp"

namespace plenora::host::gtk {

class GtkApp final : public AppCore, public std::enable_shared_from_this<GtkApp> {
public:
    GtkApp(Config config, std::vector<std::unique_ptr<Module>> modules, SetupHook setup,
           gobject_ptr<WebKitWebContext> context);
    ~GtkApp() override;
    // Not copyable, because the idle callback and signal handlers hold this object's address.
    GtkApp(const GtkApp&) = delete;
    GtkApp& operator=(const GtkApp&) = delete;

    const Config& config() const override { return config_; }
    std::optional<Window> window(std::string_view label) const override;
    std::vector<Window> windows() const override;
    Result<std::vector<Monitor>> monitors() const override;
    Result<Window> build_window(WindowOptions options) override;
    ResourceTable& resources() override { return resources_; }
    const std::vector<std::unique_ptr<Module>>& modules() const override { return modules_; }
    [[noreturn]] void exit_process(int status) override;

    Result<int> run();

    App handle() { return App(shared_from_this()); }
    WebKitWebContext* context() const { return context_.get(); }
    DocumentScripts& document_scripts() { return document_scripts_; }
    GdkPixbuf* icon() const { return icon_.get(); }
    const std::shared_ptr<PermissionStore>& permissions() const { return permissions_; }
    std::uint64_t next_serial() const { return next_serial_; }
    std::shared_ptr<GtkWindowCore> find_by_view(WebKitWebView* view) const;
    const std::vector<std::shared_ptr<GtkWindowCore>>& window_cores() const { return windows_; }
    DownloadProgress& download_progress() { return dock_progress_->progress(); }

    // The tokens of the later launch being handed over, while its handler
    // runs; empty otherwise. Windows present themselves with them.
    const handover::LaunchTokens& launch_tokens() const { return launch_tokens_; }
    void set_launch_tokens(handover::LaunchTokens tokens) { launch_tokens_ = std::move(tokens); }

    // Called by the windows.
    void window_created(GtkWindowCore& window);
    void window_event(GtkWindowCore& window, const WindowEvent& event);
    void window_destroyed(GtkWindowCore& window);
    void window_activated() { download_progress().window_activated(); }

private:
    enum class Phase { Built, Starting, Running, Ended };
    static gboolean on_loop_ready(gpointer self);
    // Ends the loop as the last window's close does: the modules still see
    // the exit event.
    void end_run();
    void display_lost();

    Config config_;
    std::vector<std::unique_ptr<Module>> modules_;
    SetupHook setup_;
    gobject_ptr<WebKitWebContext> context_;
    DocumentScripts document_scripts_;  // after context_, which it watches
    gobject_ptr<GdkPixbuf> icon_;
    std::unique_ptr<DesktopColorScheme> color_scheme_;
    std::shared_ptr<PermissionStore> permissions_;
    std::unique_ptr<DockProgress> dock_progress_;
    std::vector<std::shared_ptr<GtkWindowCore>> windows_;
    ResourceTable resources_;
    Phase phase_ = Phase::Built;
    guint ready_source_ = 0;
    // The windows can no longer be asked where they are, nor destroyed.
    bool display_lost_ = false;
    // Set by on_loop_ready when the setup hook fails, and returned by run().
    std::optional<Error> setup_error_;
    std::uint64_t next_serial_ = 1;
    handover::LaunchTokens launch_tokens_;
};

}  // namespace plenora::host::gtk
