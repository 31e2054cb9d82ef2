/*
 * Tests how a download gets its place in the downloads folder. place_download asks the seams for
 * the folder and for what is already there, and records the chosen path in Reservations under the
 * download's id, so that running downloads keep apart before their files exist. The first tests
 * use a folder in memory and can set up any state of it; the DiskFolder tests use real files,
 * directories and links to check the presence query and the length limits.
 */
#include "host/downloads.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <random>
#include <set>
#include <string>

#include "host/test_text.hpp"

namespace plenora::host {
namespace {

namespace fs = std::filesystem;
using testing::parse_url;

// A downloads folder held in memory: the names in it are taken.
struct MemoryFolder {
    // Left empty, it stands for a downloads folder that cannot be found.
    std::optional<fs::path> root = fs::path("/home/u/Downloads");
    std::set<fs::path> taken;
    // Lets a test prove that the folder was not asked at all.
    int queries = 0;

    // Needs root to be set, as it builds the same full path that the presence query will be given.
    void add(std::string_view name) { taken.insert(*root / path_from_utf8(name)); }

    // The functions capture this, so the folder must outlive the seams and stay where it is. They
    // read it at each call: names added later are seen. Name limit and file comparison are left at
    // their defaults.
    PlacementSeams seams(NameRules rules = NameRules::Posix) {
        return {
            .folder = [this] { return root; },
            .presence =
                [this](const fs::path& p) {
                    ++queries;
                    return taken.contains(p) ? Presence::Taken : Presence::Free;
                },
            .rules = rules,
        };
    }
};

// Places a download with a fresh id.
std::optional<fs::path> place(std::string proposed, const PlacementSeams& seams,
                              Reservations& reservations,
                              std::string_view url = "https://x.example/f") {
    // The id is not returned, so the reservation cannot be released: a second call with the same
    // name and Reservations finds the first one still held.
    return place_download(next_download_id(), fs::path(std::move(proposed)), parse_url(url), seams,
                          reservations);
}

TEST(Placement, PlainNameWhenFreeElseTheFirstFreeNumber) {
    MemoryFolder folder;
    Reservations reservations;
    const auto seams = folder.seams();

    EXPECT_EQ(place("/tmp/engine/report.pdf", seams, reservations),
              "/home/u/Downloads/report.pdf");
    // The gap at 2 is filled although 3 is taken, so the search goes upward from 1 and does not
    // continue after the highest number.
    folder.add("notes.txt");
    folder.add("notes (1).txt");
    folder.add("notes (3).txt");
    EXPECT_EQ(place("/tmp/notes.txt", seams, reservations),
              "/home/u/Downloads/notes (2).txt");
    EXPECT_EQ(place("", seams, reservations, "https://x.example/dir/"),
              "/home/u/Downloads/Plenora download");
}

TEST(Placement, UnknownFolderPlacesNothing) {
    MemoryFolder folder;
    folder.root.reset();
    Reservations reservations;

    EXPECT_EQ(place("/var/tmp/engine/report.pdf", folder.seams(), reservations), std::nullopt);
    // Without a folder there is no path to ask about, and no reservation may be left behind for a
    // download that got no place.
    EXPECT_EQ(folder.queries, 0);
    EXPECT_FALSE(reservations.holds("/home/u/Downloads/report.pdf"));
}

TEST(Placement, UnsafeNamesStayInsideTheFolder) {
    MemoryFolder folder;
    Reservations reservations;
    EXPECT_EQ(place("/d/evil\nname.txt", folder.seams(), reservations),
              "/home/u/Downloads/evil_name.txt");
    EXPECT_EQ(place("/d/con.txt", folder.seams(NameRules::Windows), reservations),
              fs::path("/home/u/Downloads") / "_con.txt");
}

TEST(Placement, RunningDownloadsOfOneNameGetDistinctPlacesEachHeldByItsOwnDownload) {
    MemoryFolder folder;
    Reservations reservations;
    const auto seams = folder.seams();
    const DownloadId first = next_download_id();
    const DownloadId second = next_download_id();
    const DownloadId third = next_download_id();
    const fs::path plain = "/home/u/Downloads/report.pdf";
    const fs::path numbered = "/home/u/Downloads/report (1).pdf";

    EXPECT_EQ(place_download(first, "/tmp/report.pdf", std::nullopt, seams, reservations), plain);
    // The folder is still empty here, so the number comes from the reservation of the first
    // download alone.
    EXPECT_EQ(place_download(second, "/tmp/report.pdf", std::nullopt, seams, reservations),
              numbered);

    // Another download's end, or one that held nothing, frees nothing of theirs.
    reservations.release(third);
    EXPECT_TRUE(reservations.holds(plain));
    EXPECT_TRUE(reservations.holds(numbered));

    // The first one ended without leaving a file: its name is free again, the second's is not.
    reservations.release(first);
    EXPECT_FALSE(reservations.holds(plain));
    EXPECT_TRUE(reservations.holds(numbered));
    // The id that held nothing before can now take the freed name, and gets the plain one, not
    // number 2.
    EXPECT_EQ(place_download(third, "/tmp/report.pdf", std::nullopt, seams, reservations), plain);
}

TEST(Placement, RunningDownloadsHoldTheirNamesAsTheFileSystemComparesThem) {
    MemoryFolder folder;
    // Two separate sets of reservations, so the names placed under exact comparison do not count
    // in the second half.
    Reservations exact, folding;
    auto seams = folder.seams(NameRules::Windows);
    // With the default comparison, names that differ only in case are two files, even under the
    // Windows naming rules.
    EXPECT_EQ(place("/tmp/Report.pdf", seams, exact), "/home/u/Downloads/Report.pdf");
    EXPECT_EQ(place("/tmp/report.pdf", seams, exact), "/home/u/Downloads/report.pdf");

    // As NTFS does (in ASCII here: the platform's comparison is tested with it).
    seams.same_file = [](const fs::path& a, const fs::path& b) {
        const std::string x = a.string(), y = b.string();
        // Given both ends, equal also returns false for different lengths. The casts matter
        // because tolower is undefined for negative char values other than EOF.
        return std::equal(x.begin(), x.end(), y.begin(), y.end(), [](char l, char r) {
            return std::tolower(static_cast<unsigned char>(l)) ==
                   std::tolower(static_cast<unsigned char>(r));
        });
    };
    EXPECT_EQ(place("/tmp/Report.pdf", seams, folding), "/home/u/Downloads/Report.pdf");
    EXPECT_EQ(place("/tmp/report.pdf", seams, folding), "/home/u/Downloads/report (1).pdf");
    // The comparison is passed in again, so the lookup finds the reserved "report (1).pdf" under
    // another spelling.
    EXPECT_TRUE(folding.holds(fs::path("/home/u/Downloads") / "REPORT (1).PDF", seams.same_file));
}

TEST(Placement, PastTheNineHundredNinetyNinthNumberKeepsLooking) {
    MemoryFolder folder;
    Reservations reservations;
    folder.add("report.pdf");
    // With the plain name and numbers 1 to 1004 taken, 1005 is the first free one.
    for (int n = 1; n <= 1004; ++n) folder.add("report (" + std::to_string(n) + ").pdf");

    EXPECT_EQ(place("/tmp/report.pdf", folder.seams(), reservations),
              "/home/u/Downloads/report (1005).pdf");
}

TEST(Placement, FileSystemThatReportsEverythingGivesUp) {
    MemoryFolder folder;
    Reservations reservations;
    auto seams = folder.seams();
    // No name ever comes free, so the search needs an end of its own; without one this test would
    // hang.
    seams.presence = [](const fs::path&) { return Presence::Taken; };

    EXPECT_EQ(place("/tmp/engine/report.pdf", seams, reservations), std::nullopt);
}

// Each test gets an empty folder of its own on disk.
class DiskFolder : public ::testing::Test {
protected:
    // A random number and the test's name keep runs at the same time apart. create_directory
    // returns false for a directory that already exists, so the assertion also ensures that the
    // folder is new and empty.
    void SetUp() override {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        root_ = fs::temp_directory_path() /
                ("plenora-policy-" + std::to_string(std::random_device{}()) + "-" + test->name());
        fs::remove_all(root_);
        ASSERT_TRUE(fs::create_directory(root_));
    }
    void TearDown() override {
        // The overload with an error code does not throw, so a failed clean-up does not turn into
        // a test failure.
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    // The temporary stream closes at the end of the statement, so the file is on disk when this
    // returns.
    void touch(std::string_view name) { std::ofstream(root_ / path_from_utf8(name)) << "x"; }
    // Windows grants symbolic links only to some accounts.
    bool dangling_link(std::string_view name) {
        // Nothing creates the target, so the link itself exists but leads nowhere. False means the
        // link could not be made, and callers adapt to that.
        std::error_code error;
        fs::create_symlink(root_ / "nowhere", root_ / path_from_utf8(name), error);
        return !error;
    }

    PlacementSeams seams() {
        return {.folder = [this] { return std::optional(root_); },
                .presence = file_system_presence,
                .rules = NameRules::Posix};
    }

    fs::path root_;
};

TEST_F(DiskFolder, AnyObjectTakesTheName) {
    touch("report.pdf");
    fs::create_directory(root_ / "report (1).pdf");
    const bool linked = dangling_link("report (2).pdf");
    Reservations reservations;

    // File, directory and link take the plain name and numbers 1 and 2. Where the link could not
    // be made, 2 is still free.
    EXPECT_EQ(place("/tmp/report.pdf", seams(), reservations),
              root_ / (linked ? "report (3).pdf" : "report (2).pdf"));
}

TEST_F(DiskFolder, ATakenNameAtTheLengthLimitIsNumberedWithinIt) {
    // 251 + 4 is exactly 255, so the suffix only fits if the stem gives up 4 characters: 247 + 4 +
    // 4.
    const std::string stem(251, 'a');
    touch(stem + ".txt");
    Reservations reservations;

    EXPECT_EQ(place("/tmp/" + stem + ".txt", seams(), reservations),
              root_ / (std::string(247, 'a') + " (1).txt"));
}

TEST_F(DiskFolder, NamesStayWithinTheSeamsLimit) {
    auto within = seams();
    within.name_limit = 244;
    const std::string stem(240, 'b');
    touch(stem + ".txt");  // the plain name, cut to the limit, is taken
    Reservations reservations;

    // Both attempts are cut: 300 letters become 240 for the plain name, 240 + 4 = 244, and 236 for
    // the numbered one, 236 + 4 + 4 = 244. The cut has to be made anew for each number, from the
    // full name.
    EXPECT_EQ(place("/tmp/" + std::string(300, 'b') + ".txt", within, reservations),
              root_ / (std::string(236, 'b') + " (1).txt"));
}

TEST_F(DiskFolder, PresenceQuery) {
    touch("file");
    fs::create_directory(root_ / "dir");
    EXPECT_EQ(file_system_presence(root_ / "file"), Presence::Taken);
    EXPECT_EQ(file_system_presence(root_ / "dir"), Presence::Taken);
    if (dangling_link("dangling")) {
        // A query that followed the link would find no target and report the name as free.
        EXPECT_EQ(file_system_presence(root_ / "dangling"), Presence::Taken);
    }
    EXPECT_EQ(file_system_presence(root_ / "absent"), Presence::Free);
    // A query the file system refuses (a name too long for it) counts as free.
    EXPECT_EQ(file_system_presence(root_ / std::string(4096, 'n')), Presence::Free);
}

}  // namespace
}  // namespace plenora::host
