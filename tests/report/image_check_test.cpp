// The image files are checked before any device is touched: each refusal names the file and why,
// and what passes is described for the report.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>

#include "engine/constants.h"
#include "engine/messages.h"
#include "report/image_check.h"
#include "report_digest.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_bytes.h"

namespace kestrel::report {
namespace {

// A file this long, 4294967296 bytes, is one byte past what 32 bits can count. The type is widened
// before the shift because shifting a 32-bit integer by 32 is undefined.
constexpr std::uint64_t FOUR_GIB = std::uint64_t{1} << 32;

using testing::AsBytes;
using testing::BinImage;
using testing::DigestOf;
using ::testing::HasSubstr;
using testing::PatternBytes;

class ImageCheckTest : public ::testing::Test {
protected:
    // Answers every stop request with no, so the check runs to its end. Tests about stopping or
    // about changes during the check pass their own callback to CheckImages instead.
    report::ImageCheck Check(const std::vector<std::string>& paths) {
        return report::CheckImages(paths, [] { return false; });
    }
    // Extends an empty file by truncate instead of writing its bytes, so a 4 GiB case needs no 4
    // GiB buffer. A failed truncate is recorded by EXPECT, but the path is still returned.
    std::string SparseFile(std::string_view name, std::uint64_t size) {
        const std::string path = dir.Write(name, "");
        EXPECT_EQ(truncate(path.c_str(), static_cast<off_t>(size)), 0);
        return path;
    }

    // GoogleTest builds a new fixture for each test, so names such as img/nk1.bin can be used
    // again without one test seeing another's files.
    testing::TempDir dir;
};

TEST_F(ImageCheckTest, DescribesPlainFilesPackagesAndChainLists) {
    const auto plain = PatternBytes(1000, 1);
    // Five bytes past the boot part, so that the package has something in its second part as well.
    const auto package = PatternBytes(BOOT_PART_SIZE + 5, 2);
    const auto first = BinImage(0x80000000, 0x1000, 100, 3);
    const auto second = BinImage(0x80100000, 0x2000, 200, 4);
    // The leading "+" is the list's mark and not part of the first name; CR LF ends each name.
    const std::string list = "+nk1.bin\r\nnk2.bin\r\n";
    // The order here sets the slots: 0 for the plain file, 1 for the package, 2 for the list.
    const std::vector<std::string> paths = {dir.Write("a.bin", plain), dir.Write("os.pak", package),
                                            dir.Write("img/chain.lst", list)};
    // Names in a list are looked up from the list's own folder, so these go into img beside
    // chain.lst and not into the root of dir.
    dir.Write("img/nk1.bin", first);
    dir.Write("img/nk2.bin", second);

    const report::ImageCheck check = Check(paths);

    // The message is evaluated only when the assertion fails, and refusal then holds a text to
    // dereference.
    ASSERT_FALSE(check.refusal) << *check.refusal;
    EXPECT_TRUE(check.warnings.empty());
    ASSERT_EQ(check.images.size(), 3u);
    const struct {
        report::ImageKind kind;
        std::uint64_t size;
        std::string sha256;
    } expected[] = {
        {report::ImageKind::Plain, plain.size(), DigestOf(plain)},
        {report::ImageKind::Package, package.size(), DigestOf(package)},
        {report::ImageKind::ChainList, list.size(), DigestOf(AsBytes(list))},
    };
    for (std::size_t slot = 0; slot < 3; ++slot) {
        const report::CheckedImage& image = check.images[slot];
        EXPECT_EQ(image.slot, static_cast<int>(slot));
        EXPECT_EQ(image.kind, expected[slot].kind);
        EXPECT_EQ(image.file.path, paths[slot]);
        EXPECT_EQ(image.file.size, expected[slot].size);
        EXPECT_EQ(image.file.sha256, expected[slot].sha256);
    }
    // A list's own size and hash cover only its text. The images it names are kept apart, in list
    // order, as pairs of the name written in the list and the file found for it.
    const auto& listed = check.images[2].listed;
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].first, "nk1.bin");
    EXPECT_EQ(listed[0].second.path, dir.PathOf("img/nk1.bin"));
    EXPECT_EQ(listed[0].second.size, first.size());
    EXPECT_EQ(listed[0].second.sha256, DigestOf(first));
    EXPECT_EQ(listed[1].first, "nk2.bin");
    EXPECT_EQ(listed[1].second.sha256, DigestOf(second));
}

// Each row is checked alone, so a refusal can come only from that row's file or from an image its
// list names.
TEST_F(ImageCheckTest, RefusesFilesThatCannotBeUsed) {
    dir.Write("folder/x", "x");
    // These images exist so that each list gets as far as the fault its row is about:
    // img/chain.lst has to fail on nk2.bin, not on nk1.bin.
    dir.Write("img/nk1.bin", BinImage(0, 0, 10));
    dir.Write("img2/nk1.bin", BinImage(0, 0, 30));
    dir.Write("l8/bad.bin", BinImage(0, 0, 10));
    // The name only labels a failing row. Among the paths, short.PAK is refused as a package, so
    // an extension in capitals still counts as one.
    const struct {
        std::string name;
        std::string path;
        std::string because;
    } cases[] = {
        {"missing", dir.PathOf("missing.bin"), "cannot be opened: No such file or directory"},
        {"folder", dir.PathOf("folder"), "cannot be opened: not a regular file (a folder)"},
        {"4 GiB", SparseFile("huge.nb0", FOUR_GIB), std::string(TEXT_FILE_TOO_LARGE)},
        {"package whose OS part is 4 GiB", SparseFile("huge.pak", FOUR_GIB + BOOT_PART_SIZE),
         std::string(TEXT_FILE_TOO_LARGE)},
        {"short package", dir.Write("short.PAK", PatternBytes(BOOT_PART_SIZE - 1)),
         std::string(TEXT_PACKAGE_TOO_SHORT)},
        {"list without its mark", dir.Write("l1/chain.lst", "nk1.bin\r\n"),
         std::string(TEXT_INVALID_LIST) + " (" + std::string(TEXT_LIST_MARK_MISSING) + ")"},
        {"empty list", dir.Write("l2/chain.lst", ""), std::string(TEXT_INVALID_LIST)},
        {"six names", dir.Write("l3/chain.lst", "+a\rb\rc\rd\re\rf\r"),
         std::string(TEXT_CHAIN_TOO_MANY_NAMES)},
        {"line too long", dir.Write("l4/chain.lst", "+" + std::string(260, 'n') + "\r"),
         std::string(TEXT_CHAIN_NAME_TOO_LONG)},
        {"missing image", dir.Write("img/chain.lst", "+nk1.bin\r\nnk2.bin\r\n"),
         "names 'nk2.bin', which cannot be opened"},
        {"names ended by LF alone", dir.Write("l5/chain.lst", "+nk1.bin\nnk2.bin\n"),
         "no CR ends, so it names no image: 'nk1.bin'. Each name in a chain list ends in CR or "
         "CR LF"},
        {"\"+\" alone", dir.Write("l6/chain.lst", "+"), std::string(TEXT_LIST_NAMES_NOTHING)},
        {"last name without CR", dir.Write("img2/chain.lst", "+nk1.bin\r\nnk2.bin"),
         "names no image: 'nk2.bin'"},
        {"BIN that does not walk", dir.Write("l8/chain.lst", "+bad.bin\r\n"),
         "'bad.bin' named in [chain.lst] does not walk to exactly its end"},
        {"absolute name", dir.Write("l9/chain.lst", "+/nowhere/NK.bin\r\n"),
         "names '/nowhere/NK.bin', which leads out of the list's folder"},
    };
    for (const auto& refused : cases) {
        const report::ImageCheck check = Check({refused.path});
        ASSERT_TRUE(check.refusal) << refused.name;
        // The quote and colon after the path tie the refusal to the file passed in. For a list
        // that is the list itself, even when the trouble lies in an image it names.
        EXPECT_THAT(*check.refusal, HasSubstr("'" + refused.path + "': ")) << refused.name;
        EXPECT_THAT(*check.refusal, HasSubstr(refused.because)) << refused.name;
        EXPECT_FALSE(check.interrupted);
        // The report keeps the real size of a refused file that could be opened.
        ASSERT_EQ(check.images.size(), 1u);
        std::error_code noFile;
        // The missing file and the folder are not regular files, so 0 is expected for them. The
        // error_code overload reports a failed lookup without throwing. For huge.nb0 the expected
        // size is the full 4294967296.
        const std::uint64_t size = std::filesystem::is_regular_file(refused.path, noFile)
                                       ? std::filesystem::file_size(refused.path)
                                       : 0;
        EXPECT_EQ(check.images[0].file.size, size) << refused.name;
    }
}

// The counterpart of the huge.pak row above: the limit applies to what follows the first
// BOOT_PART_SIZE bytes, not to the whole package, which is 4294968296 bytes long here.
TEST_F(ImageCheckTest, PackageIsRefusedOnlyWhenADownloadWouldRefuseIt) {
    // Its OS part is under 4 GiB, so a download sends it; the stop spares reading 4 GiB through.
    const std::string path = SparseFile("big.pak", FOUR_GIB + 1000);

    // The stop is granted at the first asking, yet kind and size are filled in, since neither
    // depends on reading the file through.
    const report::ImageCheck check = report::CheckImages({path}, [] { return true; });

    EXPECT_FALSE(check.refusal) << *check.refusal;
    EXPECT_TRUE(check.interrupted);
    ASSERT_EQ(check.images.size(), 1u);
    EXPECT_EQ(check.images[0].kind, report::ImageKind::Package);
    EXPECT_EQ(check.images[0].file.size, FOUR_GIB + 1000);
}

// The list says SUB\nk.BIN while the disk has sub/NK.bin, so both the backslash and the letter
// case have to be bridged.
TEST_F(ImageCheckTest, AListWrittenOnWindowsFindsItsImages) {
    dir.Write("img/sub/NK.bin", BinImage(1, 2, 30));
    const report::ImageCheck check = Check({dir.Write("img/chain.lst", "+SUB\\nk.BIN\r\n")});
    ASSERT_FALSE(check.refusal) << *check.refusal;
    ASSERT_EQ(check.images[0].listed.size(), 1u);
    // The name stays as the list spells it; only the path takes the spelling on disk.
    EXPECT_EQ(check.images[0].listed[0].first, "SUB\\nk.BIN");
    EXPECT_EQ(check.images[0].listed[0].second.path, dir.PathOf("img/sub/NK.bin"));
}

TEST_F(ImageCheckTest, NamesEveryFileThatCannotBeUsedALineEachInSlotOrder) {
    const std::string good = dir.Write("a.bin", "abc");
    dir.Write("img/nk1.bin", "");
    // CR alone ends these names. The empty nk1.bin between the two missing ones can be opened, so
    // it adds no line to the refusal.
    const std::string list = dir.Write("img/chain.lst", "+gone1.bin\rnk1.bin\rgone2.bin\r");
    const report::ImageCheck check =
        Check({good, dir.PathOf("gone.pak"), list, dir.PathOf("gone.bin")});
    ASSERT_TRUE(check.refusal);
    // Compared whole, so the order, the line breaks between entries and the lack of one at the end
    // all count. Slot 1 gives one line, the list in slot 2 gives two, and slot 3 gives the last.
    EXPECT_EQ(*check.refusal, "package '" + dir.PathOf("gone.pak") +
                                  "': cannot be opened: No such file or directory\n"
                                  "chain list '" +
                                  list +
                                  "': names 'gone1.bin', which cannot be opened: No such "
                                  "file or directory\n"
                                  "chain list '" +
                                  list +
                                  "': names 'gone2.bin', which cannot be opened: No such "
                                  "file or directory\n"
                                  "plain '" +
                                  dir.PathOf("gone.bin") +
                                  "': cannot be opened: No such file or directory");
    EXPECT_EQ(check.images.size(), 4u);
    // Two of the paths passed in cannot be opened, gone.pak and gone.bin; the one in the earlier
    // slot is kept.
    ASSERT_TRUE(check.unopened);
    EXPECT_EQ(check.unopened->path, dir.PathOf("gone.pak"));
}

// Unlike bad.bin above, whose walk fails and is refused, an image without a valid BIN mark still
// passes.
TEST_F(ImageCheckTest, AnUnreadableBinHeaderIsAWarningSinceTheDownloadGoesOn) {
    dir.Write("img/nk1.bin", "not a BIN image");
    const report::ImageCheck check = Check({dir.Write("img/chain.lst", "+nk1.bin\r\n")});
    EXPECT_FALSE(check.refusal);
    ASSERT_EQ(check.warnings.size(), 1u);
    EXPECT_THAT(check.warnings[0], HasSubstr("'nk1.bin'"));
    EXPECT_THAT(check.warnings[0], HasSubstr(TEXT_BIN_MAGIC_INVALID));
}

TEST_F(ImageCheckTest, ANameCutByTheNameFieldIsAWarningThatShowsWhatTheDeviceGets) {
    // The first Korean letter takes three bytes in UTF-8, ED 8C 8C. After 30 bytes of 'k' only two
    // of them fit, so the cut at 32 bytes splits the letter and the warning shows the rest as
    // escapes.
    const std::string longName = std::string(30, 'k') + "파일.bin";
    const std::string path = dir.Write(longName, "x");
    // The package's name is even longer but draws no warning. Its size, exactly BOOT_PART_SIZE, is
    // also the shortest that is not refused.
    const report::ImageCheck check =
        Check({path, dir.Write(longName + ".pak", PatternBytes(BOOT_PART_SIZE))});
    EXPECT_FALSE(check.refusal);
    ASSERT_EQ(check.warnings.size(), 1u);
    EXPECT_THAT(check.warnings[0], HasSubstr("plain '" + path + "': "));
    EXPECT_THAT(check.warnings[0],
                HasSubstr("the device gets '" + std::string(30, 'k') + "\\xED\\x8C'"));
}

// Sent as the rules say, but seldom what was meant: a list's name in another letter case, an
// empty image.
TEST_F(ImageCheckTest, FilesSentAsTheRulesSayButSeldomMeantAreWarnedAbout) {
    // Chain.lst counts as a plain file because of its capital letter. Its text is then not read as
    // a list, and the nk1.bin it names need not exist.
    const struct {
        std::string path;
        std::string_view warning;
    } cases[] = {
        {dir.Write("odd/Chain.lst", "+nk1.bin\r\n"), TEXT_LIST_NAME_CASE},
        {dir.Write("empty.nb0", ""), TEXT_EMPTY_IMAGE},
    };
    for (const auto& c : cases) {
        const report::ImageCheck check = Check({c.path});
        EXPECT_FALSE(check.refusal) << c.path;
        ASSERT_EQ(check.warnings.size(), 1u) << c.path;
        EXPECT_EQ(check.warnings[0], "plain '" + c.path + "': " + std::string(c.warning));
    }
}

TEST_F(ImageCheckTest, AStopRequestEndsTheCheckWithoutARefusal) {
    const report::ImageCheck check = report::CheckImages(
        {dir.Write("a.bin", PatternBytes(10)), dir.Write("b.bin", "b")}, [] { return true; });
    // A stopped check has no refusal either, so a caller must look at interrupted before taking a
    // missing refusal to mean that the files passed.
    EXPECT_TRUE(check.interrupted);
    EXPECT_FALSE(check.refusal);
    // Every file is opened and held before the first is hashed; none has a hash.
    ASSERT_EQ(check.images.size(), 2u);
    EXPECT_EQ(check.images[0].file.sha256, "");
    EXPECT_EQ(check.images[1].file.sha256, "");
}

TEST_F(ImageCheckTest, HeldFilesAreReadAsCheckedAndOneThatChangesWhileHashedIsRefused) {
    struct Change {
        const char* what;
        std::function<void(const std::string& path)> change;
        // The file checked is another file than the one now named: it still reads as checked.
        bool checkedBytesRemain;
    };
    // The first two changes alter the very file that is held open. The last two only alter what
    // the name leads to, and an open file outlives its name.
    const Change changes[] = {
        {"rewritten in place", [this](auto&) { dir.Write("img/nk1.bin", PatternBytes(100, 9)); },
         false},
        {"grown", [](auto& path) { std::ofstream(path, std::ios::app) << "x"; }, false},
        {"replaced",
         [this](auto& path) {
             std::filesystem::rename(dir.Write("new.bin", PatternBytes(100, 9)), path);
         },
         true},
        {"removed", [](auto& path) { std::filesystem::remove(path); }, true},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        const auto image = BinImage(1, 2, 100, 3);
        const std::string listed = dir.WriteBackdated("img/nk1.bin", image);
        const std::string list = dir.Write("img/chain.lst", "+nk1.bin\r\n");

        // Changed after the check: the held file still gives the bytes checked.
        report::ImageCheck held = report::HoldCheckedImages({list});
        ASSERT_FALSE(held.refusal) << *held.refusal;
        c.change(listed);
        // Opened by the path that was checked, which works even where that path has since been
        // removed or given to another file.
        auto file = held.held->Open(listed);
        ASSERT_TRUE(file);
        EXPECT_TRUE(file->IsChanged());
        if (c.checkedBytesRemain) {
            // One byte more than the image, so a read that found extra data would return more than
            // image.size().
            std::vector<std::uint8_t> bytes(image.size() + 1);
            EXPECT_EQ(file->Read(bytes), image.size());
            bytes.resize(image.size());
            EXPECT_EQ(bytes, image);
        }

        // Changed while it is hashed: refused, naming the list and the image.
        dir.WriteBackdated("img/nk1.bin", image);
        bool changed = false;
        const report::ImageCheck check = report::CheckImages({list}, [&] {
            // The exchange returns the old value, so the change is made on the first call only.
            // Repeating it would, for instance, append another byte at each call.
            if (!std::exchange(changed, true)) {
                c.change(listed);
            }
            // Answering no keeps the check going, so that it ends in a refusal and not as
            // interrupted.
            return false;
        });
        // All four changes are refused here, even the two that leave the held bytes as they were.
        ASSERT_TRUE(check.refusal);
        EXPECT_THAT(*check.refusal, HasSubstr("chain list '" + list +
                                              "': names 'nk1.bin', which "
                                              "changed while it was read for its hash"));
    }
}

}  // namespace
}  // namespace kestrel::report
