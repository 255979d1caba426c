// Chain lists written on Windows: '\' between folders below the list's folder, and names in any
// letter case, found when the exact name is not there.
#include "engine/listed_image.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace kestrel {
namespace {

TEST(ListedImage, FoundAsWindowsWouldFindIt) {
    testing::TempDir dir;
    const std::string list = dir.Write("L/chain.lst", "+");
    for (const char* name : {"L/NK.bin", "L/sub/EBOOT.nb0", "L/dup/a.bin", "L/dup/A.BIN",
                             "L/odd\\name.bin", "L/odd/name.bin", "above.bin"}) {
        dir.Write(name, "x");
    }
    const std::string L = dir.PathOf("L") + "/";
    const struct {
        const char* name;
        std::string path;
        std::string note;
    } cases[] = {
        {"NK.bin", L + "NK.bin", ""},
        {"nk.BIN", L + "NK.bin", ""},
        {"sub\\EBOOT.nb0", L + "sub/EBOOT.nb0", ""},
        {"SUB\\eboot.NB0", L + "sub/EBOOT.nb0", ""},
        {"sub/EBOOT.nb0", L + "sub/EBOOT.nb0", ""},
        {".\\sub\\\\EBOOT.nb0", L + "sub/EBOOT.nb0", ""},
        {"dup\\a.bin", L + "dup/a.bin", ""},
        {"odd\\name.bin", L + "odd\\name.bin", ""},
        {"ODD\\name.bin", L + "odd/name.bin", ""},
        {"dup\\A.bin", L + "dup\\A.bin", "more than one file"},
        {"missing.bin", L + "missing.bin", ""},
        {"sub\\missing.bin", L + "sub\\missing.bin", ""},
        {"..\\above.bin", L + "..\\above.bin", ""},
        {"/img/NK.bin", L + "/img/NK.bin", "relative to the list's folder"},
        {"\\img\\NK.bin", L + "\\img\\NK.bin", "relative to the list's folder"},
        {"C:\\img\\NK.bin", L + "C:\\img\\NK.bin", "relative to the list's folder"},
    };
    for (const auto& c : cases) {
        const ListedImage found = FindListedImage(list, c.name);
        EXPECT_EQ(found.path, c.path) << c.name;
        if (c.note.empty()) {
            EXPECT_FALSE(found.note) << c.name << ": " << *found.note;
        } else {
            ASSERT_TRUE(found.note) << c.name;
            EXPECT_NE(found.note->find(c.note), std::string::npos) << *found.note;
            EXPECT_NE(found.note->find(std::string("'") + c.name + "'"), std::string::npos)
                << *found.note;
        }
    }
}

TEST(ListedImage, AListInTheWorkingFolderLooksThere) {
    testing::TempDir dir;
    dir.Write("NK.bin", "x");
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    const ListedImage exact = FindListedImage("chain.lst", "NK.bin");
    const ListedImage anyCase = FindListedImage("chain.lst", "nk.bin");
    std::filesystem::current_path(previous);
    EXPECT_EQ(exact.path, "NK.bin");
    EXPECT_EQ(anyCase.path, "NK.bin");
}

}  // namespace
}  // namespace kestrel
