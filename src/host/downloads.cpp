/*
 * Picks a path for a download that is free on disk and promised to no other running download.
 * place_download builds candidate paths and puts each through claim, which asks the disk first and
 * the reservation table second. The table covers the time before a file appears on disk, when two
 * downloads of one name would both find the path free. An entry stays until release is called with
 * its holder's id.
 */
#include "host/downloads.hpp"

#include <atomic>
#include <string>
#include <system_error>

namespace plenora::host {

DownloadId next_download_id() {
    // fetch_add returns the value before the addition, so the first id is 1 and calls from several
    // threads still get different ids.
    static std::atomic<std::uint64_t> last{0};
    return DownloadId{last.fetch_add(1) + 1};
}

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

Reservations::Claim Reservations::reserve(DownloadId holder, const std::filesystem::path& path,
                                          const SameFile& same) {
    const std::lock_guard lock(mutex_);
    // Search and insertion share one lock, so two threads cannot both reserve a path. A download
    // asking again for its own path gets AlreadyHeld too. same runs with the mutex locked and must
    // not call back into this object.
    for (const auto& [held, by] : held_)
        if (same(held, path)) return Claim::AlreadyHeld;
    held_.emplace_back(path, holder);
    return Claim::Reserved;
}

void Reservations::release(DownloadId holder) {
    const std::lock_guard lock(mutex_);
    std::erase_if(held_, [holder](const auto& entry) { return entry.second == holder; });
}

bool Reservations::holds(const std::filesystem::path& path, const SameFile& same) const {
    const std::lock_guard lock(mutex_);
    for (const auto& [held, by] : held_)
        if (same(held, path)) return true;
    return false;
}

Reservations& process_reservations() {
    static Reservations reservations;
    return reservations;
}

namespace {

// Reserves the candidate when nothing is on disk there and no running
// download holds it.
bool claim(DownloadId id, const std::filesystem::path& candidate, const PlacementSeams& seams,
           Reservations& reservations) {
    if (seams.presence(candidate) == Presence::Taken) return false;
    return reservations.reserve(id, candidate, seams.same_file) == Reservations::Claim::Reserved;
}

}  // namespace

std::optional<std::filesystem::path> place_download(DownloadId id,
                                                    const std::filesystem::path& proposal,
                                                    const std::optional<url::Url>& url,
                                                    const PlacementSeams& seams,
                                                    Reservations& reservations) {
    const std::string name = plain_file_name(choose_download_name(proposal, url), seams.rules);
    const std::optional<std::filesystem::path> folder = seams.folder();
    if (!folder) return std::nullopt;

    const std::filesystem::path plain =
        *folder / path_from_utf8(fitted_name(name, std::nullopt, seams.rules, seams.name_limit));
    if (claim(id, plain, seams, reservations)) return plain;
    // Each number is fitted to the original name, not to the previous candidate, so numbers do not
    // pile up. With the plain name, at most 100,000 candidates are tried.
    for (std::uint64_t n = 1; n <= last_download_number; ++n) {
        std::filesystem::path numbered =
            *folder / path_from_utf8(fitted_name(name, n, seams.rules, seams.name_limit));
        if (claim(id, numbered, seams, reservations)) return numbered;
    }
    return std::nullopt;
}

}  // namespace plenora::host
