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

host::DownloadHandler make_download_handler(host::PlacementSeams seams) {
    return [seams = std::move(seams)](host::DownloadEvent& event) {
        return handle_download(event, seams, host::process_reservations());
    };
}

}  // namespace plenora::policy
