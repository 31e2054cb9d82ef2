/*
 * Checks the search for the folder that holds the web extension library, which starts from the
 * program's path. Each case lays out a small tree under a fresh temporary folder and passes
 * bin/plenora inside it as the program. The last test asks for the path of the running test
 * program itself.
 */
#include "host/gtk_webkitgtk/extension_folder.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <string>
#include <vector>

#include "host/gtk_webkitgtk/web_extension/page_scripts.hpp"

namespace plenora::host::gtk {
namespace {

// The library in the build tree's folder, then in the installed tree's; a
// folder without the library does not count.
TEST(ExtensionFolder, IsFoundBesideTheProgramBuildTreeFirst) {
    const struct {
        const char* name;
        std::vector<std::string> with_library;
        std::vector<std::string> empty;
        std::optional<std::string> expected;
    } cases[] = {
        {"build tree", {"bin/webkit-extensions"}, {}, "bin/webkit-extensions"},
        {"installed", {"lib/plenora"}, {}, "lib/plenora"},
        {"both", {"bin/webkit-extensions", "lib/plenora"}, {}, "bin/webkit-extensions"},
        {"empty build folder", {"lib/plenora"}, {"bin/webkit-extensions"}, "lib/plenora"},
        {"none", {}, {"bin/webkit-extensions", "lib/plenora"}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // mkdtemp writes the name it chose over the X's, so it needs a mutable string, which
        // afterwards holds the real path.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "extension-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        const std::filesystem::path root = pattern;
        std::filesystem::create_directories(root / "bin");
        for (const auto& folder : c.with_library) {
            std::filesystem::create_directories(root / folder);
            // An empty file is enough, since the search goes by the library's name and not by its
            // content.
            std::ofstream(root / folder / kExtensionLibrary) << "";
        }
        for (const auto& folder : c.empty) std::filesystem::create_directories(root / folder);

        // bin/plenora is never created; its path alone has to be enough.
        const auto found = find_extension_folder(root / "bin" / "plenora");
        // Paths compare element by element, so a result that still held a ".." step would not
        // equal the normalised one.
        if (c.expected)
            EXPECT_EQ(found, (root / *c.expected).lexically_normal());
        else
            EXPECT_EQ(found, std::nullopt);
        std::filesystem::remove_all(root);
    }
}

TEST(ExtensionFolder, TheRunningProgramIsFound) {
    const auto self = own_executable();
    ASSERT_TRUE(self.has_value());
    // This is the name of the test binary, so renaming that binary means changing it here too.
    EXPECT_EQ(self->filename(), "host_gtk_unit_tests");
}

}  // namespace
}  // namespace plenora::host::gtk
