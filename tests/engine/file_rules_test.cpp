// The file rules that the download and the image check both ask: which sizes each kind of file
// may have, what a package's parts announce, and what opening a file tells of it.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "engine/file_rules.h"
#include "engine/messages.h"
#include "tests/support/temp_dir.h"

namespace kestrel::testing {
namespace {

// Pins down which file sizes are refused, how a package is split in two, which kind a slot's path
// gets, what CheckFile reports and which list endings are told. The size tests pass plain numbers
// to the rules and need no files, while the CheckFile and chain list tests work on real files in a
// temporary folder. FOUR_GIB is the first length that does not fit in 32 bits, so the tables step
// across it one byte at a time.
constexpr std::uint64_t FOUR_GIB = std::uint64_t{1} << 32;

struct SizeCase {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* what;
    FileKind kind;
    std::uint64_t size;
    // Holds no value when the size is accepted.
    std::optional<std::string_view> refusal;
};

class SizeRefusalTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(SizeRefusalTest, RefusesWhatTheWireCannotAnnounce) {
    // Comparing the whole optional checks acceptance and the exact text at once, as an empty
    // optional equals only another empty one.
    EXPECT_EQ(SizeRefusal(GetParam().kind, GetParam().size), GetParam().refusal);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, SizeRefusalTest,
    ::testing::Values(
        SizeCase{"empty_plain_file", FileKind::Plain, 0, std::nullopt},
        SizeCase{"plain_file_of_4_gib_less_1", FileKind::Plain, FOUR_GIB - 1, std::nullopt},
        SizeCase{"plain_file_of_4_gib", FileKind::Plain, FOUR_GIB, TEXT_FILE_TOO_LARGE},
        SizeCase{"chain_list_of_4_gib", FileKind::ChainList, FOUR_GIB, TEXT_FILE_TOO_LARGE},
        SizeCase{"listed_image_of_4_gib_less_1", FileKind::ListedImage, FOUR_GIB - 1, std::nullopt},
        SizeCase{"listed_image_of_4_gib", FileKind::ListedImage, FOUR_GIB, TEXT_FILE_TOO_LARGE},
        SizeCase{"empty_package", FileKind::Package, 0, TEXT_PACKAGE_TOO_SHORT},
        SizeCase{"package_one_byte_short", FileKind::Package, BOOT_PART_SIZE - 1,
                 TEXT_PACKAGE_TOO_SHORT},
        SizeCase{"package_of_the_boot_part_alone", FileKind::Package, BOOT_PART_SIZE, std::nullopt},
        SizeCase{"package_of_4_gib_and_1000", FileKind::Package, FOUR_GIB + 1000, std::nullopt},
        SizeCase{"package_whose_os_part_is_4_gib_less_1", FileKind::Package,
                 BOOT_PART_SIZE + FOUR_GIB - 1, std::nullopt},
        SizeCase{"package_whose_os_part_is_4_gib", FileKind::Package, BOOT_PART_SIZE + FOUR_GIB,
                 TEXT_FILE_TOO_LARGE}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(PackagePartTest, BootPartAnnouncesTheSplitAndTheOsPartTheRest) {
    const PackagePart& boot = PACKAGE_PARTS[0];
    const PackagePart& os = PACKAGE_PARTS[1];
    EXPECT_EQ(boot.name, "EBOOT.nb0");
    EXPECT_EQ(os.name, "NK.bin");
    EXPECT_EQ(os.offset, BOOT_PART_SIZE);
    // The smallest size leaves 0 bytes for the OS part and the largest leaves 0xFFFFFFFF, the
    // greatest length that 4 bytes can hold.
    for (const std::uint64_t size :
         {std::uint64_t{BOOT_PART_SIZE}, FOUR_GIB + 1000, BOOT_PART_SIZE + FOUR_GIB - 1}) {
        EXPECT_EQ(PackagePartLength(boot, size), BOOT_PART_SIZE) << size;
        EXPECT_EQ(PackagePartLength(os, size), size - BOOT_PART_SIZE) << size;
    }
}

TEST(SlotFileKindTest, PackageByExtensionThenChainListByName) {
    EXPECT_EQ(SlotFileKind("/img/os.PAK"), FileKind::Package);
    EXPECT_EQ(SlotFileKind("/img/chain.lst"), FileKind::ChainList);
    EXPECT_EQ(SlotFileKind("/img/CHAIN.LST"), FileKind::Plain);
    EXPECT_EQ(SlotFileKind("/img/nk.bin"), FileKind::Plain);
}

class CheckFileTest : public ::testing::Test {
protected:
    // The test framework builds a new fixture for each test, so no test sees another's files.
    TempDir dir;
};

TEST_F(CheckFileTest, RefusedFileKeepsItsRealSize) {
    const std::string path = dir.Write("huge.pak", "");
    std::filesystem::resize_file(path, BOOT_PART_SIZE + FOUR_GIB);

    const auto check = CheckFile(path, FileKind::Package, FileSystemImages());

    ASSERT_TRUE(check);
    EXPECT_EQ(check->file.Size(), BOOT_PART_SIZE + FOUR_GIB);
    EXPECT_EQ(check->refusal, TEXT_FILE_TOO_LARGE);
}

TEST_F(CheckFileTest, FileThatPassesIsOpenAtItsStart) {
    auto check = CheckFile(dir.Write("a.bin", "abc"), FileKind::Plain, FileSystemImages());

    ASSERT_TRUE(check);
    EXPECT_EQ(check->file.Size(), 3u);
    EXPECT_FALSE(check->refusal);
    std::array<std::uint8_t, 4> bytes{};
    EXPECT_EQ(check->file.Read(bytes), 3u);
    EXPECT_EQ(bytes[0], 'a');
}

TEST_F(CheckFileTest, MissingFileOrFolderCannotBeOpened) {
    const auto missing = CheckFile(dir.PathOf("gone.bin"), FileKind::Plain, FileSystemImages());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().cause, FileOpenFailure::Cause::SystemError);
    EXPECT_EQ(FileOpenFailureText(missing.error()), "No such file or directory");

    const auto folder = CheckFile(dir.Path().string(), FileKind::Plain, FileSystemImages());
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().cause, FileOpenFailure::Cause::NotRegularFile);
    EXPECT_EQ(FileOpenFailureText(folder.error()), "not a regular file (a folder)");
}

}  // namespace
}  // namespace kestrel::testing

namespace kestrel::testing {
namespace {

// Names end in CR or CR LF: a list that would name nothing, or drop its last name, is told.
TEST(ChainListEndings, EachEndingAndWhatIsToldOfIt) {
    const struct {
        const char* what;
        std::string list;
        std::size_t names;
        std::string told;
    } endings[] = {
        {"CR", "+a.bin\rb.bin\r", 2, ""},
        {"CR LF", "+a.bin\r\nb.bin\r\n", 2, ""},
        {"LF only", "+a.bin\nb.bin\n", 0, "no CR ends, so it names no image: 'a.bin'"},
        {"\"+\" only", "+", 0, "names no image"},
        {"\"+\" and LF", "+\n", 0, "names no image"},
        {"no final CR", "+a.bin\r\nb.bin", 1, "no CR ends, so it names no image: 'b.bin'"},
        {"an empty name is a name", "+\r", 1, ""},
        {"\\ names", "+sub\\NK.bin\r\n", 1, ""},
        {"case", "+nk.BIN\r\n", 1, ""},
    };
    TempDir dir;
    for (const auto& ending : endings) {
        const auto parsed = ParseChainList(dir.Write("chain.lst", ending.list), FileSystemImages());
        ASSERT_TRUE(parsed) << ending.what;
        const ChainListParse& list = *parsed;
        EXPECT_EQ(list.names.size(), ending.names) << ending.what;
        const auto checked = CheckChainListEnding(list.names, list.unended);
        if (ending.told.empty()) {
            EXPECT_TRUE(checked) << ending.what << ": " << checked.error();
            continue;
        }
        ASSERT_FALSE(checked) << ending.what;
        const std::string& told = checked.error();
        EXPECT_NE(told.find(ending.told), std::string::npos) << told;
        EXPECT_NE(told.find("ends in CR or CR LF"), std::string::npos) << told;
    }
}

}  // namespace
}  // namespace kestrel::testing
