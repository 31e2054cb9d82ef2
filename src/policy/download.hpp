// Download placement for the main window: every download goes into the
// downloads folder under a name that is neither on disk nor promised to a
// download still running (host/downloads.hpp places it; pop-ups, which have
// no handler, are placed the same way by the backend). Another site's pages
// may start downloads only from the user's gesture, a few a minute.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <string>

#include "host/downloads.hpp"
#include "host/window.hpp"
#include "policy/requester.hpp"

namespace plenora::policy {

// Moves a starting download to its place; the host frees the place once the
// download ends. Cancels one it has no place for (no downloads folder, no
// free name).
host::DownloadDecision handle_download(host::DownloadEvent& event,
                                       const host::PlacementSeams& seams,
                                       host::Reservations& reservations);

// At most three downloads per site go ahead within any minute.
class DownloadAllowance {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t per_minute = 3;

    // Counts the download when it may go ahead.
    bool admit(const std::string& site, Clock::time_point now);

private:
    std::map<std::string, std::deque<Clock::time_point>> recent_;
};

DownloadAllowance& process_download_allowance();

struct DownloadRules {
    ServiceOrigins service;
    DownloadAllowance* allowance = nullptr;
    std::function<DownloadAllowance::Clock::time_point()> now = DownloadAllowance::Clock::now;
};

// The service's downloads always go ahead. Another site's need the user's
// gesture, a site to name and room in its allowance; otherwise Cancel, before
// anything is placed or written.
host::DownloadDecision admit_download(const host::DownloadStarted& start,
                                      const DownloadRules& rules);

host::DownloadHandler make_download_handler(host::PlacementSeams seams, DownloadRules rules);

}  // namespace plenora::policy
