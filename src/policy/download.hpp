// Download placement: every download of the main window goes into the
// downloads folder under a name that is neither on disk nor promised to a
// download still running.
#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>

#include "host/window.hpp"
#include "policy/download_name.hpp"

namespace plenora::policy {

enum class Presence { Free, Taken };

// Any object at the path, a dangling link included, is Taken; a failed query
// is Free.
Presence file_system_presence(const std::filesystem::path& path);

// Destinations promised to running downloads, shared by every handler.
class Reservations {
public:
    enum class Claim { Reserved, AlreadyHeld };

    Claim reserve(const std::filesystem::path& path);
    void release(const std::filesystem::path& path);
    bool holds(const std::filesystem::path& path) const;

private:
    mutable std::mutex mutex_;
    std::set<std::filesystem::path> held_;
};

Reservations& process_reservations();

struct DownloadSeams {
    // The downloads folder, asked at every download start; none when unknown.
    std::function<std::optional<std::filesystem::path>()> folder;
    std::function<Presence(const std::filesystem::path&)> presence;
    NameRules rules = native_name_rules();
};

// Numbered names run 1 to 999, then go on until one is free; the search stops
// at this number only on a file system that reports everything as present.
inline constexpr std::uint64_t last_download_number = 99'999;

// The reserved destination for a starting download, or none when the folder
// is unknown (the engine's proposal then stays).
std::optional<std::filesystem::path> place_download(const host::DownloadStarted& start,
                                                    const DownloadSeams& seams,
                                                    Reservations& reservations);

// Moves a starting download to its place and frees the place once it ends.
// Never cancels.
host::DownloadDecision handle_download(host::DownloadEvent& event, const DownloadSeams& seams,
                                       Reservations& reservations);

host::DownloadHandler make_download_handler(DownloadSeams seams);

}  // namespace plenora::policy
