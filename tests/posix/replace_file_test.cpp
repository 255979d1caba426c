// A file is replaced whole or not at all, and no new file is left beside it either way.
#include "posix/replace_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace kestrel {
namespace {

// Replaces files through ReplacementFile in a temporary folder, then checks the target's contents
// and the names in the folder. The calls go from opening to Write to Place, and the checks come
// after the object is destroyed, because the removal of an unplaced file is part of what is
// tested. A leftover would show up as one more name.
std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The order of a directory listing is unspecified; the comparisons hold because they expect a
// single name.
std::vector<std::string> Names(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

TEST(ReplacementFile, TakesThePlaceOnlyOnceWrittenAndPlaced) {
    const struct {
        const char* what;
        bool place;
        std::string expected;
    } cases[] = {
        {"written and placed", true, "new"},
        {"written, never placed", false, "old"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const testing::TempDir dir;
        const std::string target = dir.Write("bench.json", "old");
        {
            ReplacementFile file(target, ".partial-");
            ASSERT_TRUE(file.IsOpen());
            // The new file has to be in the target's own folder, since a rename is atomic only
            // within one file system.
            EXPECT_EQ(std::filesystem::path(file.Path()).parent_path(), dir.Path());
            ASSERT_TRUE(file.Write("new"));
            if (c.place) {
                ASSERT_TRUE(file.Place());
            }
        }
        EXPECT_EQ(Contents(target), c.expected);
        EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"bench.json"});
    }
}

TEST(ReplacementFile, AFolderThatIsNotThereTakesNoFile) {
    const testing::TempDir dir;
    const ReplacementFile file(dir.PathOf("missing/bench.json"), ".");
    EXPECT_FALSE(file.IsOpen());
    // The missing folder is not created, and errno still holds the reason after the constructor
    // and IsOpen.
    EXPECT_EQ(errno, ENOENT);
}

TEST(ReplacementFile, AFailedPlaceLeavesNothingBehind) {
    const testing::TempDir dir;
    std::filesystem::create_directories(dir.Path() / "taken" / "inside");
    {
        // A folder that is not empty cannot be renamed over.
        ReplacementFile file(dir.PathOf("taken"), ".");
        ASSERT_TRUE(file.IsOpen());
        ASSERT_TRUE(file.Write("new"));
        EXPECT_FALSE(file.Place());
    }
    // Just the top level is listed, so inside does not appear, but a leftover beside taken would.
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"taken"});
}

}  // namespace
}  // namespace kestrel
