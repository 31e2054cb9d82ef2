/*
 * Checks remembered permission answers from text to decision: the JSON they are stored in, the
 * words of a prompt, and a store that loads a file, decides requests and saves new answers. An
 * answer is keyed by site, kind and, for storage access, the top site as well. The parser refuses
 * a whole text for a single fault, and the store then starts with no answers. The fixture gives
 * each test a file path of its own, and opening a second store on that path plays the next run,
 * which separates what was saved from what was only held in memory.
 */
#include "host/gtk_webkitgtk/permission_store.hpp"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace plenora::host::gtk {
namespace {

namespace fs = std::filesystem;
using Kind = PermissionKind;
using Answer = PermissionAnswer;

// The site used in most keys below. The storage access keys in these tests use bare host names
// such as other.test, where the other kinds use a full origin with its scheme.
const std::string service = "https://plenora.com";

TEST(PermissionsFile, WritesRecordsSortedAndReadsThemBack) {
    const PermissionAnswers answers = {
        {{"https://other.test:8443", Kind::Camera, {}}, Answer::Block},
        {{service, Kind::Notifications, {}}, Answer::Allow},
        {{"files.other.test", Kind::StorageAccess, "plenora.com"}, Answer::Allow},
    };
    const std::string text = format_permissions(answers);
    EXPECT_EQ(text,
              "{\n"
              "  \"answers\": [\n"
              "    {\n"
              "      \"site\": \"files.other.test\",\n"
              "      \"kind\": \"storage_access\",\n"
              "      \"top_site\": \"plenora.com\",\n"
              "      \"answer\": \"allow\"\n"
              "    },\n"
              "    {\n"
              "      \"site\": \"https://other.test:8443\",\n"
              "      \"kind\": \"camera\",\n"
              "      \"answer\": \"block\"\n"
              "    },\n"
              "    {\n"
              "      \"site\": \"https://plenora.com\",\n"
              "      \"kind\": \"notifications\",\n"
              "      \"answer\": \"allow\"\n"
              "    }\n"
              "  ]\n"
              "}\n");
    EXPECT_EQ(parse_permissions(text), answers);
    // No answers must still give a text that parses: the result is an empty set, not the failure
    // that a refused text gives.
    EXPECT_EQ(parse_permissions(format_permissions({})), PermissionAnswers{});
}

TEST(PermissionsFile, ReadsEveryKindAndAnswer) {
    // The second record lists its members in another order, which is accepted.
    const auto answers = parse_permissions(R"({"answers": [
        {"site": "https://a.test", "kind": "notifications", "answer": "allow"},
        {"answer": "block", "kind": "microphone", "site": "https://a.test"},
        {"site": "https://a.test", "kind": "camera", "answer": "allow"},
        {"site": "https://a.test", "kind": "location", "answer": "block"},
        {"site": "https://a.test", "kind": "clipboard_read", "answer": "allow"},
        {"site": "b.test", "kind": "storage_access", "top_site": "a.test", "answer": "block"}]})");
    ASSERT_TRUE(answers);
    // Five records share one site and differ only in kind, so six entries show that the kind is
    // part of the key.
    EXPECT_EQ(answers->size(), 6u);
    EXPECT_EQ(answers->at({"https://a.test", Kind::Location, {}}), Answer::Block);
    EXPECT_EQ(answers->at({"b.test", Kind::StorageAccess, "a.test"}), Answer::Block);
}

// Many rows differ from a valid text in one detail, such as "Camera" for "camera", a top_site on a
// camera record, or storage_access without one. Unknown members like "version" and "until" are
// refused and not skipped, so a new member in the format needs a change in the parser before files
// with it can be read.
TEST(PermissionsFile, RefusesWhatItDoesNotUnderstand) {
    const char* refused[] = {
        "",
        "not json",
        "[]",
        "{}",
        R"({"answers": {}})",
        R"({"answers": [], "version": 2})",
        R"({"answers": [], "answers": []})",
        R"({"answers": ["https://a.test"]})",
        R"({"answers": [{"kind": "camera", "answer": "allow"}]})",
        R"({"answers": [{"site": "", "kind": "camera", "answer": "allow"}]})",
        R"({"answers": [{"site": 7, "kind": "camera", "answer": "allow"}]})",
        R"({"answers": [{"site": "https://a.test", "kind": "midi", "answer": "allow"}]})",
        R"({"answers": [{"site": "https://a.test", "kind": "Camera", "answer": "allow"}]})",
        R"({"answers": [{"site": "https://a.test", "kind": "camera", "answer": "ask"}]})",
        R"({"answers": [{"site": "https://a.test", "kind": "camera", "answer": true}]})",
        R"({"answers": [{"site": "https://a.test", "kind": "camera", "answer": "allow", "until": 1}]})",
        R"({"answers": [{"site": "https://a.test", "kind": "camera", "top_site": "a.test", "answer": "allow"}]})",
        R"({"answers": [{"site": "b.test", "kind": "storage_access", "answer": "allow"}]})",
        R"({"answers": [{"site": "https://a.test", "kind": "camera", "answer": "block", "answer": "allow"}]})",
        // The same key twice would leave it to the order which answer holds.
        R"({"answers": [{"site": "https://a.test", "kind": "camera", "answer": "allow"},
                        {"site": "https://a.test", "kind": "camera", "answer": "block"}]})",
        R"({"answers": [{"site": "https://a.test", "kind": "camera", "answer": "allow", "x": [[1]]}]})",
        "{\"answers\": [{\"site\": \"https://a.test\xff\", \"kind\": \"camera\", \"answer\": "
        "\"allow\"}]}",
        R"({"answers": []} trailing)",
        R"({"answers": [] /* comment */})",
    };
    for (const char* text : refused) EXPECT_FALSE(parse_permissions(text)) << text;
}

// A refused text is not read past its first fault: here whatever follows the
// fault lies on a page the process may not read, so reading on would crash.
TEST(PermissionsFile, StopsReadingAtTheFirstFault) {
    // Memory protection works on whole pages. Two neighbouring pages are mapped: the faulty text
    // goes at the end of the first, and the second is closed to reading.
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void* area =
        mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(area, MAP_FAILED);
    char* const unreadable = static_cast<char*>(area) + page;
    ASSERT_EQ(mprotect(unreadable, page, PROT_NONE), 0);
    // Each row is already wrong at its last byte, so the parser has to refuse it there without
    // looking at what comes next. The second row, for example, ends right after the name "until",
    // before any colon or value.
    const std::string_view faults[] = {
        R"({"answers": [[)",             // nested deeper than a record
        R"({"answers": [{"until")",      // a member records do not have
        R"({"answers": [{"site": 7,)",   // a value that is not text
        R"({"answers": [], "answers")",  // the list twice
        R"({"answers": [{"site": "a", "kind": "midi", "answer": "allow"})",  // an unknown kind
    };
    for (const std::string_view fault : faults) {
        // The text is placed to end exactly where the closed page begins. The first row is 14
        // bytes long and so starts 14 bytes before it.
        char* const start = unreadable - fault.size();
        std::memcpy(start, fault.data(), fault.size());
        // The view claims a whole page more than the fault, so the parser meets no end of text at
        // the boundary. Only noticing the fault keeps it off the closed page. The failure message
        // prints the original row, not this longer view, which could not be read.
        EXPECT_FALSE(parse_permissions(std::string_view(start, fault.size() + page))) << fault;
    }
    munmap(area, 2 * page);
}

// Camera is named before microphone whichever was asked first. The host name passed in appears
// only in the storage access words.
TEST(PermissionPrompt, NamesWhatIsAsked) {
    const struct {
        std::vector<Kind> kinds;
        const char* words;
    } cases[] = {
        {{Kind::Notifications}, "wants to show notifications"},
        {{Kind::Microphone}, "wants to use your microphone"},
        {{Kind::Camera}, "wants to use your camera"},
        {{Kind::Microphone, Kind::Camera}, "wants to use your camera and microphone"},
        {{Kind::Camera, Kind::Microphone}, "wants to use your camera and microphone"},
        {{Kind::Location}, "wants to know your location"},
        {{Kind::ClipboardRead}, "wants to see text and images you copy"},
        {{Kind::StorageAccess}, "wants to use cookies and site data while you visit plenora.com"},
    };
    for (const auto& c : cases) EXPECT_EQ(prompt_words(c.kinds, "plenora.com"), c.words);
}

// These names differ from the words in the stored file. "geolocation" gives Location, while
// "location", the file's word for that kind, is unknown here, and "clipboard-read" has a hyphen
// where the file has an underscore. The two sets must not be swapped.
TEST(PermissionPrompt, QueryNamesOfTheKindsAsked) {
    EXPECT_EQ(kind_of_query("notifications"), Kind::Notifications);
    EXPECT_EQ(kind_of_query("geolocation"), Kind::Location);
    EXPECT_EQ(kind_of_query("camera"), Kind::Camera);
    EXPECT_EQ(kind_of_query("microphone"), Kind::Microphone);
    EXPECT_EQ(kind_of_query("clipboard-read"), Kind::ClipboardRead);
    EXPECT_EQ(kind_of_query("push"), std::nullopt);
    EXPECT_EQ(kind_of_query("location"), std::nullopt);
}

// A store over a file in a folder of its own.
class RememberedAnswers : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("plenora-permissions-" +
                   std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The folder name is built from the seed and the test name and can repeat between runs, so
        // leftovers of an aborted run are removed first. Nothing is created in its place: some
        // tests need both the file and its folder to be missing.
        fs::remove_all(folder_);
        file_ = folder_ / "profile" / "permissions.json";
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Makes the profile folder when needed and replaces the whole file, as if an earlier run or
    // the user had left this text.
    void write(std::string_view text) {
        fs::create_directories(file_.parent_path());
        std::ofstream(file_, std::ios::binary) << text;
    }
    // The marker lets a test tell a file that was not written from one that is empty.
    std::string text() const { return read_text_file(file_).value_or("<missing>"); }
    // A new store over the same file, as at the next start of the program. Whatever an earlier
    // store held only in memory is unknown to it.
    PermissionStore open() const {
        return PermissionStore(file_, std::make_shared<FileReplaceSteps>());
    }

    fs::path folder_;
    fs::path file_;
};

TEST_F(RememberedAnswers, DecidesFromTheRememberedAnswers) {
    write(format_permissions({
        {{service, Kind::Microphone, {}}, Answer::Allow},
        {{service, Kind::Location, {}}, Answer::Block},
        {{"https://other.test", Kind::Camera, {}}, Answer::Allow},
        {{"other.test", Kind::StorageAccess, "plenora.com"}, Answer::Allow},
    }));
    const PermissionStore store = open();
    // In this table ask holds the kinds that are still open and is empty when the request is
    // settled. One open kind is enough for Ask even when the others are allowed.
    const struct {
        std::string site;
        std::vector<Kind> kinds;
        std::string top_site;
        Resolution resolution;
        std::vector<Kind> ask;
    } cases[] = {
        {service, {Kind::Microphone}, "", Resolution::Allow, {}},
        {service, {Kind::Location}, "", Resolution::Deny, {}},
        {service, {Kind::Notifications}, "", Resolution::Ask, {Kind::Notifications}},
        // Only the camera is new: the prompt asks about it alone.
        {service, {Kind::Microphone, Kind::Camera}, "", Resolution::Ask, {Kind::Camera}},
        // Answers are per origin: another port is another site.
        {"https://plenora.com:8443", {Kind::Microphone}, "", Resolution::Ask, {Kind::Microphone}},
        {"https://www.plenora.com", {Kind::Location}, "", Resolution::Ask, {Kind::Location}},
        {"https://other.test",
         {Kind::Camera, Kind::Microphone},
         "",
         Resolution::Ask,
         {Kind::Microphone}},
        {"other.test", {Kind::StorageAccess}, "plenora.com", Resolution::Allow, {}},
        {"other.test",
         {Kind::StorageAccess},
         "example.org",
         Resolution::Ask,
         {Kind::StorageAccess}},
        // A page without an origin of its own (about:blank, data:) is never asked about.
        {"null", {Kind::Notifications}, "", Resolution::Deny, {}},
        {"", {Kind::Notifications}, "", Resolution::Deny, {}},
    };
    for (const auto& c : cases) {
        const auto decision = store.decide(c.site, c.kinds, c.top_site);
        EXPECT_EQ(decision.resolution, c.resolution) << c.site;
        EXPECT_EQ(decision.ask, c.ask) << c.site;
    }
    // A blocked kind denies the whole request, whatever else it asks.
    write(format_permissions({{{service, Kind::Camera, {}}, Answer::Block}}));
    // A new store is opened so that it decides from the rewritten file. That file no longer holds
    // the microphone answer, so the microphone is open again here, and the blocked camera has to
    // outweigh it: Deny, not Ask.
    EXPECT_EQ(open().decide(service, std::vector{Kind::Microphone, Kind::Camera}).resolution,
              Resolution::Deny);
}

// Escape three times, and the site is not asked about that kind again this run.
TEST_F(RememberedAnswers, AKindDismissedThreeTimesIsDeniedQuietlyForTheRun) {
    PermissionStore store = open();
    int told = 0;
    store.watch([&] { ++told; });
    const PermissionKey media[] = {{service, Kind::Microphone, {}}, {service, Kind::Camera, {}}};
    const std::vector both{Kind::Microphone, Kind::Camera};
    // Two dismissals of both kinds are still below the limit, so the joint request keeps being
    // asked.
    for (int i = 0; i < 2; ++i) {
        store.dismissed(media);
        EXPECT_EQ(store.decide(service, both).resolution, Resolution::Ask);
    }
    // The span covers only the first key: the microphone reaches three dismissals while the camera
    // stays at two.
    store.dismissed(std::span(media, 1));
    // Watchers are told once for each call, not for each key: three calls, though they carried
    // five keys in all.
    EXPECT_EQ(told, 3);
    EXPECT_EQ(store.decide(service, std::vector{Kind::Microphone}).resolution, Resolution::Deny);
    // The camera alone could still be asked about, but one kind denied this way denies the joint
    // request, as a remembered block does.
    EXPECT_EQ(store.decide(service, both).resolution, Resolution::Deny);
    // Per kind and per site; nothing of it is written.
    EXPECT_EQ(store.decide(service, std::vector{Kind::Camera}).resolution, Resolution::Ask);
    EXPECT_EQ(store.decide("https://www.plenora.com", std::vector{Kind::Microphone}).resolution,
              Resolution::Ask);
    EXPECT_EQ(text(), "<missing>");
    // The dismissals are counted in the store object, so a new store on the same path asks again.
    EXPECT_EQ(open().decide(service, std::vector{Kind::Microphone}).resolution, Resolution::Ask);
}

TEST_F(RememberedAnswers, MediaDevicesFollowTheCameraAndMicrophoneAnswers) {
    write(format_permissions({
        {{service, Kind::Camera, {}}, Answer::Allow},
        {{"https://other.test", Kind::Microphone, {}}, Answer::Block},
        {{"https://other.test", Kind::Notifications, {}}, Answer::Allow},
    }));
    const PermissionStore store = open();
    // An allowed camera is enough without a microphone answer. A blocked microphone, an allowed
    // kind that is not a media device, or no answer at all leaves the devices hidden.
    EXPECT_TRUE(store.media_devices_visible(service));
    EXPECT_FALSE(store.media_devices_visible("https://other.test"));
    EXPECT_FALSE(store.media_devices_visible("https://example.org"));
}

TEST_F(RememberedAnswers, RemembersForTheNextRun) {
    PermissionStore first = open();  // no file yet, nor its folder
    EXPECT_TRUE(first.answers().empty());
    const PermissionKey both[] = {{service, Kind::Microphone, {}}, {service, Kind::Camera, {}}};
    // One call gives the same answer to all keys of a joint prompt. This first save also has to
    // create the missing folder, or it would fail.
    ASSERT_TRUE(first.remember(both, Answer::Allow));
    const PermissionKey location[] = {{service, Kind::Location, {}}};
    ASSERT_TRUE(first.remember(location, Answer::Block));
    // A later answer for the same key replaces the earlier one.
    ASSERT_TRUE(first.remember(std::span(both, 1), Answer::Block));

    const PermissionStore next = open();
    // The second store knows only what reached the disk, so equality shows that memory and file
    // agree after three saves, the last of which overwrote an earlier answer.
    EXPECT_EQ(next.answers(), first.answers());
    EXPECT_EQ(next.answer(both[0]), Answer::Block);
    EXPECT_EQ(next.answer(both[1]), Answer::Allow);
    EXPECT_EQ(next.answer(location[0]), Answer::Block);
}

TEST_F(RememberedAnswers, AFileItRefusesGivesNoAnswersAndIsReplacedByTheNextOne) {
    write(
        R"({"answers": [{"site": "https://plenora.com", "kind": "notifications", "answer": "allow"},
                          {"site": "https://plenora.com", "kind": "midi", "answer": "allow"}]})");
    PermissionStore store = open();
    // The first record is valid by itself, but the unknown kind in the second discards the whole
    // file, so notifications are asked about again.
    EXPECT_TRUE(store.answers().empty());
    EXPECT_EQ(store.decide(service, std::vector{Kind::Notifications}).resolution, Resolution::Ask);

    const PermissionKey key[] = {{service, Kind::Camera, {}}};
    // Saving writes what the store holds, which is this one answer. The refused text is
    // overwritten and nothing of it is carried over.
    ASSERT_TRUE(store.remember(key, Answer::Allow));
    EXPECT_EQ(parse_permissions(text()), (PermissionAnswers{{key[0], Answer::Allow}}));
}

TEST_F(RememberedAnswers, AFileOverTheSizeLimitIsNotRead) {
    const std::string answers = format_permissions({{{service, Kind::Camera, {}}, Answer::Allow}});
    // The limit itself is still allowed: a file of exactly permissions_max_bytes gives its one
    // answer, and a single byte more gives none.
    for (const std::size_t size : {permissions_max_bytes, permissions_max_bytes + 1}) {
        SCOPED_TRACE(size);
        std::string text = answers;
        // This pads only as long as the limit is larger than the answers. A smaller limit would
        // cut the JSON short and test something else.
        text.resize(size, ' ');  // trailing white space: still the same answers
        write(text);
        EXPECT_EQ(open().answers().size(), size == permissions_max_bytes ? 1u : 0u);
    }
}

TEST_F(RememberedAnswers, WatchersHearEachAnswerUntilTheyUnwatch) {
    PermissionStore store = open();
    std::vector<std::string> heard;
    // Captured by reference below, because the id exists only after the second watch call. It is
    // read when the first watcher runs, and by then it is set.
    std::uint64_t second = 0;
    const auto first = store.watch([&] {
        heard.push_back("first");
        // A watcher that goes during the round is not called after it.
        store.unwatch(second);
    });
    // Registered after the first watcher and called after it, so the removal comes before this
    // one's turn.
    second = store.watch([&] { heard.push_back("second"); });
    const PermissionKey key[] = {{service, Kind::Notifications, {}}};
    ASSERT_TRUE(store.remember(key, Answer::Allow));
    // The single entry shows that the first watcher ran and the second was skipped. The store
    // therefore has to cope with its watchers changing while it is calling them.
    EXPECT_EQ(heard, (std::vector<std::string>{"first"}));
    store.unwatch(first);
    ASSERT_TRUE(store.remember(key, Answer::Block));
    // Both watchers are gone by now: the answer is still saved, but the count stays at one.
    EXPECT_EQ(heard.size(), 1u);
}

TEST_F(RememberedAnswers, AFileTheUserMadeReadOnlyKeepsItsAnswers) {
    const std::string old = format_permissions({{{service, Kind::Location, {}}, Answer::Block}});
    write(old);
    // Renaming a new file over an old one needs write access to the folder, not to the file, and
    // the folder stays writable here. A save that relied on the rename to fail would replace the
    // file in spite of its read-only mode.
    fs::permissions(file_, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    PermissionStore store = open();
    EXPECT_EQ(store.answer({service, Kind::Location, {}}), Answer::Block);
    const PermissionKey key[] = {{service, Kind::Location, {}}};
    // The failure is reported, yet the new answer holds in memory: the store now says Allow while
    // the file still says Block.
    EXPECT_FALSE(store.remember(key, Answer::Allow));
    EXPECT_EQ(store.answer(key[0]), Answer::Allow);
    EXPECT_EQ(text(), old);
    fs::permissions(file_, fs::perms::owner_all);
}

// Fails only the rename and inherits the other steps, so a save breaks at the point where the new
// file would take the place of the old one.
class RefusingRename : public FileReplaceSteps {
public:
    Result<void> rename(const fs::path&, const fs::path&) override { return fail("read-only"); }
};

TEST_F(RememberedAnswers, AnAnswerThatCannotBeWrittenHoldsForThisRunAndLeavesTheFile) {
    const std::string old = format_permissions({{{service, Kind::Camera, {}}, Answer::Block}});
    write(old);
    // Built directly, since open() would give the store the working steps.
    PermissionStore store(file_, std::make_shared<RefusingRename>());
    const PermissionKey key[] = {{service, Kind::Notifications, {}}};
    bool heard = false;
    store.watch([&] { heard = true; });
    EXPECT_FALSE(store.remember(key, Answer::Allow));
    EXPECT_EQ(store.answer(key[0]), Answer::Allow);
    EXPECT_TRUE(heard) << "the other windows follow the answer all the same";
    EXPECT_EQ(text(), old);
    // A failed save must not leave its temporary file beside the real one.
    EXPECT_FALSE(fs::exists(file_.string() + ".tmp"));
}

}  // namespace
}  // namespace plenora::host::gtk
