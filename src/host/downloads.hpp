// Where downloads land, on every backend and for every window: the main
// window's download handler and a backend's own course for windows without a
// handler (pop-ups) place files the same way, so that two downloads of one
// name, wherever they start, get two names.
//
// The contract a backend keeps:
// - Each download gets an id from next_download_id() when the engine
//   announces it; its DownloadStarted and DownloadFinished carry that id.
// - A window with a download handler gets the engine's proposal in
//   DownloadStarted and may replace it; for a window without one the backend
//   calls place_download itself (with native_placement()) and cancels the
//   download when that gives nothing: the engine's proposal carries a name
//   nobody made safe.
// - The engine is never given a destination that holds a file the download
//   did not make: when something is there by the time the backend hands the
//   path over, it cancels the download instead. (WebKitGTK removes its
//   destination after a failure, even a file it refused to overwrite, so the
//   GTK backend creates the destination as a new empty file, exclusively, and
//   lets the engine replace just that one.)
// - Once the download ends, however it ends, the backend calls
//   process_reservations().release(id). Reservations are kept in memory only.
// - Names compare as the downloads folder's file system compares them
//   (same_file_name of host/platform.hpp), so "Report.pdf" and "report.pdf"
//   are one name on Windows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "host/download_name.hpp"
#include "host/platform.hpp"
#include "host/url/url.hpp"
#include "host/window.hpp"

namespace plenora::host {

// A fresh DownloadId, never given twice in a run.
DownloadId next_download_id();

enum class Presence { Free, Taken };

// Any object at the path, a dangling link included, is Taken; a failed query
// is Free.
Presence file_system_presence(const std::filesystem::path& path);

// Whether two paths name one file on the file system that holds them.
using SameFile = std::function<bool(const std::filesystem::path&, const std::filesystem::path&)>;
inline bool equal_paths(const std::filesystem::path& a, const std::filesystem::path& b) {
    return a == b;
}

// Destinations promised to running downloads, each held by the download that
// asked for it; a path is held when it names the same file as a held one.
class Reservations {
public:
    enum class Claim { Reserved, AlreadyHeld };

    Claim reserve(DownloadId holder, const std::filesystem::path& path,
                  const SameFile& same = equal_paths);
    // Frees whatever this download holds, and nothing another one holds.
    void release(DownloadId holder);
    bool holds(const std::filesystem::path& path, const SameFile& same = equal_paths) const;

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<std::filesystem::path, DownloadId>> held_;  // a few running downloads
};

Reservations& process_reservations();

struct PlacementSeams {
    // The downloads folder, asked at every download start; none when unknown.
    std::function<std::optional<std::filesystem::path>()> folder;
    std::function<Presence(const std::filesystem::path&)> presence;
    NameRules rules = native_name_rules();
    // The longest name a file is given, counted as rules counts.
    std::size_t name_limit = name_length_limit;
    SameFile same_file = equal_paths;  // how reservations compare names
};

// The platform's downloads folder, the file system, its naming rules and the
// engine's room for a name. Inline so that code placing downloads in memory
// needs no platform.
inline PlacementSeams native_placement() {
    return {.folder = [] { return downloads_folder(); },
            .presence = file_system_presence,
            .rules = native_name_rules(),
            .name_limit = download_name_limit(),
            .same_file = same_file_name};
}

// Numbered names run 1 to 999, then go on until one is free; the search stops
// at this number only on a file system that reports everything as present.
inline constexpr std::uint64_t last_download_number = 99'999;

// Chooses the name (the proposal's file name, else the URL's last segment,
// else the default name), makes it one plain file name in the downloads
// folder and numbers it " (n)" until the path is free on disk and held by no
// running download; reserves that path for the download. None when the
// folder is unknown or no name is free.
std::optional<std::filesystem::path> place_download(DownloadId id,
                                                    const std::filesystem::path& proposal,
                                                    const std::optional<url::Url>& url,
                                                    const PlacementSeams& seams,
                                                    Reservations& reservations);

}  // namespace plenora::host
