// Chain lists written on Windows: '\' between folders below the list's folder, and names in any
// letter case, found when the exact name is not there; never a file outside the list's folder.
#include "engine/listed_image.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/temp_dir.h"

namespace kestrel {
namespace {

// Checks how a name in a chain list becomes the path of an image beside or below the list.
// FindListedImage answers with a path, with a path and a note when several files fit, or with a
// refusal and an empty path when the name leads outside. Each test builds a small folder tree and
// looks names up in it; the names come from the tables and not from the list file, whose content
// plays no part. The tree holds names that differ only in letter case, so it needs a file system
// that tells them apart.
TEST(ListedImage, FoundAsWindowsWouldFindIt) {
    testing::TempDir dir;
    const std::string list = dir.Write("L/chain.lst", "+");
    // The dup pair differs only in case, and the odd pair sets a file with '\' in its very name
    // against a file in a folder.
    for (const char* name : {"L/NK.bin", "L/sub/EBOOT.nb0", "L/dup/a.bin", "L/dup/A.BIN",
                             "L/odd\\name.bin", "L/odd/name.bin", "above.bin"}) {
        dir.Write(name, "x");
    }
    // The link's target is relative to L, so it stays inside the list's folder and is allowed. The
    // path found is the link's own, not its target's.
    std::filesystem::create_symlink("NK.bin", dir.PathOf("L/same.bin"));
    const std::string L = dir.PathOf("L") + "/";
    // An exact name wins: odd\name.bin finds the file with the backslash, while ODD\name.bin is
    // split into folders and finds odd/name.bin. For dup\A.bin neither a.bin nor A.BIN is exact,
    // so the name stays as written and a note tells why. A missing file also keeps its name as
    // written, but without a note.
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
        {"SUB\\..\\nk.bin", L + "NK.bin", ""},
        {"same.bin", L + "same.bin", ""},
        {"dup\\a.bin", L + "dup/a.bin", ""},
        {"odd\\name.bin", L + "odd\\name.bin", ""},
        {"ODD\\name.bin", L + "odd/name.bin", ""},
        {"dup\\A.bin", L + "dup\\A.bin", "more than one file"},
        {"missing.bin", L + "missing.bin", ""},
        {"sub\\missing.bin", L + "sub\\missing.bin", ""},
    };
    for (const auto& c : cases) {
        const ListedImage found = FindListedImage(list, c.name);
        EXPECT_EQ(found.path, c.path) << c.name;
        EXPECT_FALSE(found.refusal) << c.name << ": " << *found.refusal;
        if (c.note.empty()) {
            EXPECT_FALSE(found.note) << c.name << ": " << *found.note;
        } else {
            ASSERT_TRUE(found.note) << c.name;
            EXPECT_NE(found.note->find(c.note), std::string::npos) << *found.note;
            // The note has to quote the name as the list spells it, so that the user can find the
            // entry.
            EXPECT_NE(found.note->find(std::string("'") + c.name + "'"), std::string::npos)
                << *found.note;
        }
    }
}

// However it is spelt, a name that leads out of the list's folder is refused and nothing is
// opened by it, also when a file is there.
TEST(ListedImage, NameLeadingOutOfTheListsFolderIsRefused) {
    testing::TempDir dir;
    const std::string list = dir.Write("L/chain.lst", "+");
    const std::string secret = dir.Write("secret/private.bin", "x");
    dir.Write("L/sub/x.bin", "x");
    // Here '\' is an ordinary character, so this is one file inside L. The name is refused all the
    // same, which shows that climbing is judged before an exact match is accepted.
    dir.Write("L/..\\secret\\private.bin", "a file of that very name beside the list");
    std::filesystem::create_symlink("../secret/private.bin", dir.PathOf("L/linked.bin"));
    // A link to a folder, in the middle of the name, must be noticed as well as a link at its end.
    std::filesystem::create_symlink(dir.PathOf("secret"), dir.PathOf("L/sub/inner"));
    // The refusal shows the resolved target, and the temporary folder's own path may contain
    // links, so the expected path is resolved too.
    const std::string real = std::filesystem::canonical(secret).string();
    // Climbing is counted along the way: sub/../../secret goes one folder down and two up, which
    // ends above L, while SUB\..\nk.bin in the test before comes back to L and is accepted.
    // Windows forms with a leading '\' or a drive letter count as absolute here too.
    const struct {
        std::string name;
        std::string how;
    } cases[] = {
        {"../secret/private.bin", "'..' climbs"},
        {"..\\secret\\private.bin", "'..' climbs"},
        {"sub/../../secret/private.bin", "'..' climbs"},
        {"SUB\\..\\..\\secret\\private.bin", "'..' climbs"},
        {"../../../../../../../../etc/passwd", "'..' climbs"},
        {secret, "absolute name"},
        {"\\secret\\private.bin", "absolute name"},
        {"C:\\secret\\private.bin", "absolute name"},
        {"linked.bin", "symbolic link on its way leads to '" + real + "'"},
        {"LINKED.BIN", "symbolic link on its way leads to '" + real + "'"},
        {"sub\\inner\\private.bin", "symbolic link on its way leads to '" + real + "'"},
    };
    for (const auto& c : cases) {
        const ListedImage found = FindListedImage(list, c.name);
        // With an empty path, a caller that overlooks the refusal has no outside file to open.
        EXPECT_EQ(found.path, "") << c.name;
        ASSERT_TRUE(found.refusal) << c.name;
        EXPECT_TRUE(found.refusal->starts_with("leads out of the list's folder")) << *found.refusal;
        EXPECT_NE(found.refusal->find(c.how), std::string::npos) << *found.refusal;
    }
}

// The list is given without a folder, so the path found must be the bare name, with no separator
// before it. No chain.lst is written, as only its place matters.
TEST(ListedImage, AListInTheWorkingFolderLooksThere) {
    testing::TempDir dir;
    dir.Write("NK.bin", "x");
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    const ListedImage exact = FindListedImage("chain.lst", "NK.bin");
    const ListedImage anyCase = FindListedImage("chain.lst", "nk.bin");
    // The working folder belongs to the whole process, so it is put back before the temporary
    // folder goes and later tests run.
    std::filesystem::current_path(previous);
    EXPECT_EQ(exact.path, "NK.bin");
    EXPECT_EQ(anyCase.path, "NK.bin");
}

}  // namespace
}  // namespace kestrel
