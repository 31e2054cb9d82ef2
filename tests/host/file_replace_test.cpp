/*
 * Checks that replace_file leaves either the whole old text or the whole new one at the path, and
 * that read_text_file turns down what is not a regular file within a size limit. Each test works
 * in a folder emptied beforehand and looks at what is on disk afterwards. To reach the middle of a
 * replace, tests subclass FileReplaceSteps: an override inspects the disk, fails, hands out a
 * chosen suffix or runs a second replace, then mostly calls the base step so that the real work
 * still happens. The order they rely on is write the temporary, sync, rename.
 */
#include "host/file_replace.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace plenora::host {
namespace {

namespace fs = std::filesystem;

// A replace in a folder of its own, with steps that can be made to fail.
class FileReplace : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's name keeps tests that run side by side in separate processes apart. The seed
        // can be the same from run to run, so the folder may still hold what an interrupted run
        // left, and is cleared before use.
        folder_ = fs::temp_directory_path() /
                  ("plenora-replace-" +
                   std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        path_ = folder_ / "state.json";
    }
    void TearDown() override { fs::remove_all(folder_); }

    // The unnamed stream closes at the end of the statement, so the text is in the file when this
    // returns. Binary mode stops Windows from rewriting line ends.
    void write_old(std::string_view text) { std::ofstream(path_, std::ios::binary) << text; }
    // Directory order is unspecified, so comparing with a list works only while one name is
    // expected, as it is in the tests here. A temporary left behind shows up as a second entry.
    std::vector<std::string> names() const {
        std::vector<std::string> all;
        for (const auto& entry : fs::directory_iterator(folder_))
            all.push_back(entry.path().filename().string());
        return all;
    }

    fs::path folder_;
    fs::path path_;
};

enum class FailAt { Nothing, Sync, Rename };

// Looks at the disk in the middle of a replace. A chosen failure is returned in place of the base
// class's work, so a refused rename has moved nothing.
class Steps : public FileReplaceSteps {
public:
    explicit Steps(FailAt fail) : fail_(fail) {}

    Result<void> sync(int descriptor) override {
        // Set before the failure check: it says that the step was reached, not that it succeeded.
        synced = true;
        if (fail_ == FailAt::Sync) return fail("disk gone");
        return FileReplaceSteps::sync(descriptor);
    }
    Result<void> rename(const fs::path& from, const fs::path& to) override {
        // By now the new text is complete beside the untouched old file.
        temporary_text = read_text_file(from).value_or("<missing>");
        // Both files are read before the base rename, which moves one over the other. A replace
        // with no old file leaves "<missing>" here.
        target_text = read_text_file(to).value_or("<missing>");
        if (fail_ == FailAt::Rename) return fail("rename refused");
        return FileReplaceSteps::rename(from, to);
    }

    bool synced = false;
    std::string temporary_text;
    std::string target_text;

private:
    FailAt fail_;
};

TEST_F(FileReplace, WritesInFullFlushesThenRenames) {
    write_old("old");
    Steps steps(FailAt::Nothing);
    ASSERT_TRUE(replace_file(path_, "new text", steps).has_value());
    EXPECT_TRUE(steps.synced);
    EXPECT_EQ(steps.temporary_text, "new text");
    EXPECT_EQ(steps.target_text, "old");
    EXPECT_EQ(read_text_file(path_), "new text");
    EXPECT_EQ(names(), std::vector<std::string>{"state.json"});
}

TEST_F(FileReplace, CreatesMissingFolders) {
    const auto deep = folder_ / "a" / "b" / "state.json";
    Steps steps(FailAt::Nothing);
    ASSERT_TRUE(replace_file(deep, "{}", steps).has_value());
    EXPECT_EQ(read_text_file(deep), "{}");
}

TEST_F(FileReplace, FailureAfterTheTemporaryIsWrittenKeepsTheOldFile) {
    for (const FailAt step : {FailAt::Sync, FailAt::Rename}) {
        SCOPED_TRACE(step == FailAt::Sync ? "flush fails" : "rename fails");
        write_old("old content");
        Steps steps(step);
        EXPECT_FALSE(replace_file(path_, "new content", steps).has_value());
        EXPECT_EQ(read_text_file(path_), "old content");
        // The failed replace has to clear away its own temporary too, or the listing would hold
        // two names.
        EXPECT_EQ(names(), std::vector<std::string>{"state.json"});
    }
}

TEST_F(FileReplace, FolderThatIsAFileFailsWithoutTouchingIt) {
    write_old("old");
    Steps steps(FailAt::Nothing);
    // path_ is a regular file, so state.json/inner.json asks for a folder where a file already
    // stands.
    EXPECT_FALSE(replace_file(path_ / "inner.json", "new", steps).has_value());
    EXPECT_EQ(read_text_file(path_), "old");
}

TEST_F(FileReplace, ReadOnlyFileKeepsItsContentAndMode) {
    write_old("old");
    // On POSIX a rename needs write permission on the folder, not on the file it replaces, so a
    // bare rename would succeed here. The refusal has to come from replace_file.
    fs::permissions(path_, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    Steps steps(FailAt::Nothing);
    EXPECT_FALSE(replace_file(path_, "new", steps).has_value());
    EXPECT_EQ(read_text_file(path_), "old");
    EXPECT_EQ(fs::status(path_).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(names(), std::vector<std::string>{"state.json"});
    // Write permission is given back because Windows does not delete a read-only file, and
    // TearDown has to.
    fs::permissions(path_, fs::perms::owner_all);
}

#ifndef _WIN32
TEST_F(FileReplace, KeepsTheModeOfTheFileItReplaces) {
    write_old("old");
    // The rename puts a new file at the path, so the old file's mode, 0600 here, survives only if
    // it is carried over to the temporary.
    fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write);
    Steps steps(FailAt::Nothing);
    ASSERT_TRUE(replace_file(path_, "new", steps).has_value());
    EXPECT_EQ(fs::status(path_).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}
#endif

// Steps that draw the temporary names from a list.
class NamedSteps : public FileReplaceSteps {
public:
    explicit NamedSteps(std::vector<std::string> suffixes) : suffixes_(std::move(suffixes)) {}
    // Hands out the listed suffixes in order, then falls back to the base class's own, so a
    // replace that needs more names than were listed can still finish.
    std::string unique_suffix() override {
        return next_ < suffixes_.size() ? suffixes_[next_++] : FileReplaceSteps::unique_suffix();
    }

private:
    std::vector<std::string> suffixes_;
    std::size_t next_ = 0;
};

// Whatever sits at a temporary name is neither written to nor removed: a
// crash's leftover, another writer's file, or a link planted there to aim the
// write at another file. The write takes the next fresh name.
TEST_F(FileReplace, ATakenTemporaryNameIsPassedOver) {
    // The name that suffix "1" leads to. With the suffixes "1" and "2" the write meets this one
    // first and has to move on to state.json.2.tmp.
    const auto taken = folder_ / "state.json.1.tmp";
    const auto victim = folder_ / "victim";
    struct Case {
        const char* name;
        std::function<void()> plant;
    };
    const Case cases[] = {
        {"leftover file", [&] { std::ofstream(taken) << "half a write"; }},
#ifndef _WIN32
        {"link to another file", [&] { fs::create_symlink(victim, taken); }},
        {"dangling link", [&] { fs::create_symlink(folder_ / "nowhere", taken); }},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_old("old");
        std::ofstream(victim) << "victim";
        c.plant();
        NamedSteps steps({"1", "2"});
        ASSERT_TRUE(replace_file(path_, "new", steps).has_value());
        EXPECT_EQ(read_text_file(path_), "new");
        EXPECT_EQ(read_text_file(victim), "victim");
        // Opening the dangling link for writing would have created its target. Renaming a link
        // into place would have made path_ itself a link, which the next check rules out.
        EXPECT_FALSE(fs::exists(folder_ / "nowhere"));
        EXPECT_FALSE(fs::is_symlink(path_));
        EXPECT_TRUE(fs::is_symlink(taken) || read_text_file(taken) == "half a write");
        fs::remove(victim);
        // Removes a link itself, not what it points to. With the victim gone as well, the listing
        // below shows that the second temporary was cleared away.
        fs::remove(taken);
        EXPECT_EQ(names(), std::vector<std::string>{"state.json"});
    }
}

// Two copies of the program saving at once: the second writes its whole file
// while the first's is written but not yet renamed. Each puts its own whole
// text in place; the last rename wins, and nothing is left beside the file.
TEST_F(FileReplace, TwoWritersAtOnceEachPutTheirOwnText) {
    class FirstWriter : public FileReplaceSteps {
    public:
        // Runs a callback inside sync, when the first temporary is complete and not yet renamed.
        // Both writers share one thread, so the overlap is the same on each run.
        explicit FirstWriter(std::function<void()> meanwhile) : meanwhile_(std::move(meanwhile)) {}
        Result<void> sync(int descriptor) override {
            meanwhile_();
            return FileReplaceSteps::sync(descriptor);
        }

    private:
        std::function<void()> meanwhile_;
    };

    write_old("old");
    // Starts as an error, so the check below also fails if the callback is not reached.
    Result<void> second = fail("not run");
    std::string seen_between;
    FirstWriter first([&] {
        FileReplaceSteps steps;
        second = replace_file(path_, "from the second writer", steps);
        seen_between = read_text_file(path_).value_or("<missing>");
    });
    const Result<void> done = replace_file(path_, "from the first writer", first);

    EXPECT_TRUE(second.has_value());
    EXPECT_EQ(seen_between, "from the second writer");
    EXPECT_TRUE(done.has_value()) << done.error().message;
    EXPECT_EQ(read_text_file(path_), "from the first writer");
    EXPECT_EQ(names(), std::vector<std::string>{"state.json"});
}

// Things at the path that are not a file to read, each of which once stopped
// or sank start-up.
TEST_F(FileReplace, ReadsOnlyRegularFilesWithinTheLimit) {
    std::ofstream(folder_ / "small") << "12345678";
    std::ofstream(folder_ / "large") << std::string(9, 'x');
    fs::create_directory(folder_ / "folder");
    // The limit is inclusive: 8 bytes pass a limit of 8, and 9 bytes do not.
    EXPECT_EQ(read_text_file(folder_ / "small", 8), "12345678");
    EXPECT_EQ(read_text_file(folder_ / "large", 8), std::nullopt);
    EXPECT_EQ(read_text_file(folder_ / "folder", 8), std::nullopt);
    EXPECT_EQ(read_text_file(folder_ / "missing", 8), std::nullopt);
#ifndef _WIN32
    // Reading this device to its end would never return, so it has to be turned down by its kind
    // or at the limit.
    EXPECT_EQ(read_text_file("/dev/zero", 8), std::nullopt);

    // A FIFO with no writer: a blocking open would wait for one forever.
    ASSERT_EQ(::mkfifo((folder_ / "fifo").c_str(), 0600), 0);
    // Read on another thread so that this one can give up after five seconds.
    auto fifo = std::async(std::launch::async, [&] { return read_text_file(folder_ / "fifo", 8); });
    if (fifo.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        ::close(::open((folder_ / "fifo").c_str(), O_WRONLY));  // lets the reader go
        FAIL() << "reading a FIFO waited for a writer";
    }
    EXPECT_EQ(fifo.get(), std::nullopt);
#endif
}

}  // namespace
}  // namespace plenora::host
