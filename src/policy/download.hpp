// Download placement for the main window: every download goes into the
// downloads folder under a name that is neither on disk nor promised to a
// download still running (host/downloads.hpp places it; pop-ups, which have
// no handler, are placed the same way by the backend).
#pragma once

#include "host/downloads.hpp"
#include "host/window.hpp"

namespace plenora::policy {

// Moves a starting download to its place; the host frees the place once the
// download ends. Cancels one it has no place for (no downloads folder, no
// free name).
host::DownloadDecision handle_download(host::DownloadEvent& event,
                                       const host::PlacementSeams& seams,
                                       host::Reservations& reservations);

host::DownloadHandler make_download_handler(host::PlacementSeams seams);

}  // namespace plenora::policy
