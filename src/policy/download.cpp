/*
 * Decides whether a starting download may go ahead, then writes its new destination into the event
 * itself. The handler runs admission before placement, so a refused download reserves no name.
 * Finished events pass through both steps untouched and get Allow. The reservations are shared
 * across the process, whichever handler is called.
 */
#include "policy/download.hpp"

#include <utility>

namespace plenora::policy {

host::DownloadDecision handle_download(host::DownloadEvent& event,
                                       const host::PlacementSeams& seams,
                                       host::Reservations& reservations) {
    if (auto* start = std::get_if<host::DownloadStarted>(&event)) {
        auto destination =
            host::place_download(start->id, start->destination, start->url, seams, reservations);
        // The engine's own proposal is no fallback: its name was never made
        // one plain name, and nothing reserved it.
        if (!destination) return host::DownloadDecision::Cancel;
        start->destination = std::move(*destination);
    }
    return host::DownloadDecision::Allow;
}

bool DownloadAllowance::admit(const std::string& site, Clock::time_point now) {
    // Times are stored oldest first, so expiry can stop at the first one under a minute old. With
    // admissions at 0, 10 and 20 seconds, a call at 59 is refused, while one at 60 drops the first
    // and is admitted.
    auto& recent = recent_[site];
    while (!recent.empty() && now - recent.front() >= std::chrono::minutes(1)) recent.pop_front();
    if (recent.size() >= per_minute) return false;
    recent.push_back(now);
    return true;
}

DownloadAllowance& process_download_allowance() {
    static DownloadAllowance allowance;
    return allowance;
}

host::DownloadDecision admit_download(const host::DownloadStarted& start,
                                      const DownloadRules& rules) {
    if (requester_of(start.initiator, rules.service) == Requester::Service)
        return host::DownloadDecision::Allow;
    const auto site = site_of(start.initiator);
    // Tested before admit, because admit counts what it lets through; a request refused here uses
    // none of the site's three places.
    if (start.gesture != host::Gesture::User || !site || !rules.allowance)
        return host::DownloadDecision::Cancel;
    return rules.allowance->admit(site->origin, rules.now()) ? host::DownloadDecision::Allow
                                                             : host::DownloadDecision::Cancel;
}

host::DownloadHandler make_download_handler(host::PlacementSeams seams, DownloadRules rules) {
    return [seams = std::move(seams), rules = std::move(rules)](host::DownloadEvent& event) {
        if (const auto* start = std::get_if<host::DownloadStarted>(&event);
            start && admit_download(*start, rules) == host::DownloadDecision::Cancel)
            return host::DownloadDecision::Cancel;
        return handle_download(event, seams, host::process_reservations());
    };
}

}  // namespace plenora::policy
