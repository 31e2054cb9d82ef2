#include "policy/download.hpp"

#include <system_error>
#include <utility>

namespace plenora::policy {

Presence file_system_presence(const std::filesystem::path& path) {
    std::error_code error;
    // Not following links: writing through a dangling one would create its target.
    const auto status = std::filesystem::symlink_status(path, error);
    if (error) return Presence::Free;
    const auto type = status.type();
    if (type == std::filesystem::file_type::not_found || type == std::filesystem::file_type::none)
        return Presence::Free;
    return Presence::Taken;
}

Reservations::Claim Reservations::reserve(const std::filesystem::path& path) {
    const std::lock_guard lock(mutex_);
    return held_.insert(path).second ? Claim::Reserved : Claim::AlreadyHeld;
}

void Reservations::release(const std::filesystem::path& path) {
    const std::lock_guard lock(mutex_);
    held_.erase(path);
}

bool Reservations::holds(const std::filesystem::path& path) const {
    const std::lock_guard lock(mutex_);
    return held_.contains(path);
}

Reservations& process_reservations() {
    static Reservations reservations;
    return reservations;
}

namespace {

// Reserves the candidate when nothing is on disk there and no running
// download holds it.
bool claim(const std::filesystem::path& candidate, const DownloadSeams& seams,
           Reservations& reservations) {
    if (seams.presence(candidate) == Presence::Taken) return false;
    return reservations.reserve(candidate) == Reservations::Claim::Reserved;
}

}  // namespace

std::optional<std::filesystem::path> place_download(const host::DownloadStarted& start,
                                                    const DownloadSeams& seams,
                                                    Reservations& reservations) {
    const std::string name =
        plain_file_name(choose_download_name(start.destination, start.url), seams.rules);
    const std::optional<std::filesystem::path> folder = seams.folder();
    if (!folder) return std::nullopt;

    const std::filesystem::path plain = *folder / path_from_utf8(name);
    if (claim(plain, seams, reservations)) return plain;
    for (std::uint64_t n = 1; n <= last_download_number; ++n) {
        std::filesystem::path numbered = *folder / path_from_utf8(numbered_name(name, n));
        if (claim(numbered, seams, reservations)) return numbered;
    }
    return std::nullopt;
}

host::DownloadDecision handle_download(host::DownloadEvent& event, const DownloadSeams& seams,
                                       Reservations& reservations) {
    if (auto* start = std::get_if<host::DownloadStarted>(&event)) {
        if (auto destination = place_download(*start, seams, reservations))
            start->destination = std::move(*destination);
    } else if (auto* end = std::get_if<host::DownloadFinished>(&event)) {
        if (end->path) reservations.release(*end->path);
    }
    return host::DownloadDecision::Allow;
}

host::DownloadHandler make_download_handler(DownloadSeams seams) {
    return [seams = std::move(seams)](host::DownloadEvent& event) {
        return handle_download(event, seams, process_reservations());
    };
}

}  // namespace plenora::policy
