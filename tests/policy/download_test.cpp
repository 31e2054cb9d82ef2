#include "policy/download.hpp"

#include <gtest/gtest.h>

#include "fakes.hpp"

namespace plenora::policy {
namespace {

namespace fs = std::filesystem;

TEST(DownloadHandler, PlacesTheStartCancelsItWithoutAPlaceAndIgnoresTheEnd) {
    std::optional<fs::path> folder = fs::path("/home/u/Downloads");
    const host::PlacementSeams seams{.folder = [&] { return folder; },
                                     .presence = [](const fs::path&) { return host::Presence::Free; },
                                     .rules = host::NameRules::Posix};
    host::Reservations reservations;
    const host::DownloadId id = host::next_download_id();
    const auto url = testing::parse_url("https://x.example/f");

    host::DownloadEvent start = host::DownloadStarted{id, url, "/tmp/engine/report.pdf"};
    EXPECT_EQ(handle_download(start, seams, reservations), host::DownloadDecision::Allow);
    EXPECT_EQ(std::get<host::DownloadStarted>(start).destination, "/home/u/Downloads/report.pdf");

    // The place stays held until the host ends the download, whatever the handler hears.
    host::DownloadEvent end =
        host::DownloadFinished{id, url, fs::path("/home/u/Downloads/report.pdf"), true};
    EXPECT_EQ(handle_download(end, seams, reservations), host::DownloadDecision::Allow);
    EXPECT_TRUE(reservations.holds("/home/u/Downloads/report.pdf"));

    // No downloads folder, or no free name in it: the engine's proposal is
    // not used in its place.
    folder.reset();
    host::DownloadEvent unplaced = host::DownloadStarted{host::next_download_id(), url,
                                                         "/var/tmp/engine/report.pdf"};
    EXPECT_EQ(handle_download(unplaced, seams, reservations), host::DownloadDecision::Cancel);
    folder = fs::path("/home/u/Downloads");
    const host::PlacementSeams full{.folder = [&] { return folder; },
                                    .presence = [](const fs::path&) { return host::Presence::Taken; },
                                    .rules = host::NameRules::Posix};
    host::DownloadEvent crowded = host::DownloadStarted{host::next_download_id(), url,
                                                        "/var/tmp/engine/report.pdf"};
    EXPECT_EQ(handle_download(crowded, full, reservations), host::DownloadDecision::Cancel);
}

}  // namespace
}  // namespace plenora::policy
