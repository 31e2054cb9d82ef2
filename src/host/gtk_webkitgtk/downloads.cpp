#include "host/gtk_webkitgtk/downloads.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "host/download_progress.hpp"
#include "host/downloads.hpp"
#include "host/gtk_webkitgtk/application.hpp"
#include "host/gtk_webkitgtk/folders.hpp"
#include "host/platform.hpp"

namespace plenora::host::gtk {

namespace {

// Lives as long as the download object.
struct Tracked {
    DownloadHandler handler;  // none for windows without one: the shared placement decides
    std::weak_ptr<GtkApp> app;  // its download progress counts every window's downloads
    DownloadId id = next_download_id();
    std::optional<url::Url> url;
    // The view's document and the gesture of the action for the download's
    // address: WebKitGTK tells neither with the download itself.
    std::optional<url::Url> initiator;
    Gesture gesture = Gesture::None;
    std::optional<std::filesystem::path> destination;
    bool created = false;  // the destination is the empty file we made for it
    bool failed = false;

    ~Tracked() { process_reservations().release(id); }
};

enum class NewFile { Created, Exists, Failed };

// Makes an empty file where nothing is, never through a link.
NewFile create_new_file(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return errno == EEXIST ? NewFile::Exists : NewFile::Failed;
    ::close(fd);
    return NewFile::Created;
}

void remove_if_empty(const std::filesystem::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0)
        ::unlink(path.c_str());
}

DownloadProgress* progress_of(const Tracked& tracked) {
    auto app = tracked.app.lock();
    return app ? &app->download_progress() : nullptr;
}

DownloadFigures figures_of(WebKitDownload* download) {
    WebKitURIResponse* response = webkit_download_get_response(download);
    const guint64 length = response ? webkit_uri_response_get_content_length(response) : 0;
    return {webkit_download_get_received_data_length(download),
            length ? std::optional<std::uint64_t>(length) : std::nullopt};
}

std::optional<url::Url> url_of(WebKitDownload* download) {
    WebKitURIRequest* request = webkit_download_get_request(download);
    const gchar* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    if (!uri) return std::nullopt;
    auto parsed = url::parse(uri);
    if (!parsed) return std::nullopt;
    return std::move(*parsed);
}

// The engine reports a destination of its own choosing as a file URI.
std::optional<std::filesystem::path> engine_destination(WebKitDownload* download) {
    const gchar* destination = webkit_download_get_destination(download);
    if (!destination) return std::nullopt;
    if (!g_str_has_prefix(destination, "file:")) return std::filesystem::path(destination);
    gchar_ptr path(g_filename_from_uri(destination, nullptr, nullptr));
    if (!path) return std::nullopt;
    return std::filesystem::path(path.get());
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
    auto& tracked = *static_cast<Tracked*>(data);
    const std::filesystem::path name = suggested && *suggested ? suggested : "";
    const auto folder = downloads_folder();
    // Without a downloads folder we offer where the engine would save itself.
    const std::filesystem::path proposal =
        folder ? *folder / name : home_folder().value_or("") / name;
    std::filesystem::path chosen;
    if (tracked.handler) {
        DownloadEvent event =
            DownloadStarted{tracked.id, tracked.url, proposal, tracked.initiator, tracked.gesture};
        const DownloadHandler handler = tracked.handler;
        if (handler(event) == DownloadDecision::Cancel) {
            webkit_download_cancel(download);
            return TRUE;
        }
        chosen = std::get<DownloadStarted>(event).destination;
    } else {
        // The engine's own course would not number a taken name, nor make
        // the suggested one safe: without a place there is no download.
        auto placed = place_download(tracked.id, proposal, tracked.url, native_placement(),
                                     process_reservations());
        if (!placed) {
            webkit_download_cancel(download);
            return TRUE;
        }
        chosen = std::move(*placed);
    }
    // The engine removes its destination when it cannot write there, even a
    // file that was there before it: it only ever gets a file we have just
    // made for this download, which it may replace. Where that file cannot
    // be made, one may yet appear that the engine would then remove.
    switch (create_new_file(chosen)) {
        case NewFile::Created:
            tracked.created = true;
            webkit_download_set_allow_overwrite(download, TRUE);
            break;
        case NewFile::Exists:
        case NewFile::Failed:
            webkit_download_cancel(download);
            return TRUE;
    }
    webkit_download_set_destination(download, chosen.c_str());
    tracked.destination = chosen;
    if (auto* progress = progress_of(tracked)) progress->started(tracked.id, figures_of(download));
    return TRUE;
}

void on_received_data(WebKitDownload* download, guint64, gpointer data) {
    const auto& tracked = *static_cast<Tracked*>(data);
    if (auto* progress = progress_of(tracked))
        progress->progressed(tracked.id, figures_of(download));
}

void on_failed(WebKitDownload*, GError*, gpointer data) {
    static_cast<Tracked*>(data)->failed = true;
}

void on_finished(WebKitDownload* download, gpointer data) {
    auto& tracked = *static_cast<Tracked*>(data);
    // A download that failed before the engine wrote anything leaves our empty file.
    if (tracked.failed && tracked.created) remove_if_empty(*tracked.destination);
    process_reservations().release(tracked.id);
    if (auto* progress = progress_of(tracked))
        progress->finished(tracked.id,
                           tracked.failed ? DownloadEnd::Failed : DownloadEnd::Completed);
    if (!tracked.handler) return;
    if (!tracked.destination) tracked.destination = engine_destination(download);
    DownloadEvent event =
        DownloadFinished{tracked.id, tracked.url, tracked.destination, !tracked.failed};
    const DownloadHandler handler = tracked.handler;
    (void)handler(event);
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer self) {
    auto& app = *static_cast<GtkApp*>(self);
    // Downloads of windows without a handler, and of no window, are placed too.
    auto* tracked = new Tracked;
    tracked->app = app.weak_from_this();
    tracked->url = url_of(download);
    if (auto window = app.find_by_view(webkit_download_get_web_view(download))) {
        tracked->handler = window->download_handler();
        tracked->initiator = window->navigation().document();
        WebKitURIRequest* request = webkit_download_get_request(download);
        tracked->gesture = window->navigation().gesture_for(
            request ? webkit_uri_request_get_uri(request) : nullptr);
    }
    g_object_set_data_full(G_OBJECT(download), "plenora-download", tracked,
                           [](gpointer p) { delete static_cast<Tracked*>(p); });
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), tracked);
    g_signal_connect(download, "received-data", G_CALLBACK(on_received_data), tracked);
    g_signal_connect(download, "failed", G_CALLBACK(on_failed), tracked);
    g_signal_connect(download, "finished", G_CALLBACK(on_finished), tracked);
}

}  // namespace

void watch_downloads(GtkApp& app) {
    g_signal_connect(app.context(), "download-started", G_CALLBACK(on_download_started), &app);
}

}  // namespace plenora::host::gtk

namespace plenora::host {

// WebKitGTK writes a download to "<name>.wkdownload" beside its destination
// and renames it at the end, so the name leaves room for that suffix.
std::size_t download_name_limit() {
    constexpr std::string_view intermediate_suffix = ".wkdownload";
    return name_length_limit - intermediate_suffix.size();
}

// POSIX file systems tell names apart byte for byte.
bool same_file_name(const std::filesystem::path& a, const std::filesystem::path& b) {
    return a == b;
}

}  // namespace plenora::host
