#include "host/file_replace.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace plenora::host {
namespace {

namespace fs = std::filesystem;

// A replace in a folder of its own, with steps that can be made to fail.
class FileReplace : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("plenora-replace-" +
                   std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        path_ = folder_ / "state.json";
    }
    void TearDown() override { fs::remove_all(folder_); }

    void write_old(std::string_view text) { std::ofstream(path_, std::ios::binary) << text; }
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

class Steps : public FileReplaceSteps {
public:
    explicit Steps(FailAt fail) : fail_(fail) {}

    Result<void> sync(int descriptor) override {
        synced = true;
        if (fail_ == FailAt::Sync) return fail("disk gone");
        return FileReplaceSteps::sync(descriptor);
    }
    Result<void> rename(const fs::path& from, const fs::path& to) override {
        // By now the new text is complete beside the untouched old file.
        temporary_text = read_text_file(from).value_or("<missing>");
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
        EXPECT_EQ(names(), std::vector<std::string>{"state.json"});
    }
}

TEST_F(FileReplace, FolderThatIsAFileFailsWithoutTouchingIt) {
    write_old("old");
    Steps steps(FailAt::Nothing);
    EXPECT_FALSE(replace_file(path_ / "inner.json", "new", steps).has_value());
    EXPECT_EQ(read_text_file(path_), "old");
}

}  // namespace
}  // namespace plenora::host
