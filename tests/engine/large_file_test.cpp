// Files of 4 GiB or more, whose length the wire's 4-byte field cannot hold, are refused before
// they are announced; a file one byte shorter is announced whole, and so is a package's OS part
// of less than 4 GiB. The files are sparse.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/messages.h"
#include "tests/engine/expected_download.h"
#include "tests/support/download_harness.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_bytes.h"
#include "tests/support/trace.h"

namespace kestrel::testing {
namespace {

constexpr std::uint64_t FOUR_GIB = std::uint64_t{1} << 32;

class LargeFileTest : public ::testing::Test {
protected:
    std::string SparseFile(const std::string& name, std::string_view head, std::uint64_t size) {
        const std::string path = dir.Write(name, head);
        std::filesystem::resize_file(path, size);
        return path;
    }

    TempDir dir;
    DownloadHarness h;
};

TEST_F(LargeFileTest, PlainFileOf4GibIsRefusedBeforeItsNameIsSent) {
    h.owner.SetSlotPath(0, SparseFile("big.bin", "", FOUR_GIB));
    h.owner.SetSlotPath(1, dir.Write("next.bin", "never sent"));

    h.Run();

    const Trace expected = ExpectedTrace(h).Opening().FileErrorEnd(TEXT_FILE_TOO_LARGE).Lines();
    EXPECT_EQ(DownloadTrace(h.log), expected);
    EXPECT_EQ(h.log.WrittenBytes(), ExpectedStream().Header().Number(2).Stream());
}

TEST_F(LargeFileTest, PlainFileOneByteShorterIsAnnouncedWithItsWholeLength) {
    h.owner.SetSlotPath(0, SparseFile("big.bin", "", FOUR_GIB - 1));
    // Stop at the pause after the first data write: 4 before the name, then name, length, data.
    h.StopAtPause(7);

    h.Run();

    const std::vector<std::uint8_t> firstChunk(65530, 0);
    const auto stream = ExpectedStream()
                            .Header()
                            .Number(1)
                            .Name("big.bin")
                            .Number(0xFFFFFFFF)
                            .Bytes(firstChunk)
                            .Stream();
    EXPECT_EQ(DescribeDifference(h.log.WrittenBytes(), stream), "");
    EXPECT_EQ(h.record.currentFileLength.load(), 0xFFFFFFFFu);
    EXPECT_EQ(h.owner.SlotSize(0), 0xFFFFFFFFu);
}

TEST_F(LargeFileTest, PackageOver4GibWhoseOsPartFitsIsSplitAndItsOsPartAnnouncedWhole) {
    const std::uint64_t size = FOUR_GIB + 1000;
    h.owner.SetSlotPath(0, SparseFile("big.pak", "", size));
    h.links.ScriptReads({Reply("ACK")});
    // Stop at the pause after the OS part's length: 4 before the boot part, its name and length,
    // its 5 chunks, the checksum's, the reply's and the one after it, then the OS part's name.
    h.StopAtPause(16);

    h.Run();

    const std::vector<std::uint8_t> bootPart(BOOT_PART_SIZE, 0);
    const auto stream = ExpectedStream()
                            .Header()
                            .Number(2)
                            .Name("EBOOT.nb0")
                            .Number(BOOT_PART_SIZE)
                            .Bytes(bootPart)
                            .Number(0)
                            .Name("NK.bin")
                            .Number(static_cast<std::uint32_t>(size - BOOT_PART_SIZE))
                            .Stream();
    EXPECT_EQ(DescribeDifference(h.log.WrittenBytes(), stream), "");
    EXPECT_EQ(h.record.currentFileLength.load(), size - BOOT_PART_SIZE);
}

TEST_F(LargeFileTest, ListedImageOf4GibIsRefusedWhenItsTurnComes) {
    h.owner.SetSlotPath(0, dir.Write("chain.lst", "+BIG.bin\r\n"));
    // One record that fills the file up to its closing record, the last 12 (zero) bytes.
    auto head = BinImage(0x80000000, 0x10, 0);
    const auto record = BinRecordHead(0x80000000, static_cast<std::uint32_t>(FOUR_GIB - 15 - 24));
    head.insert(head.end(), record.begin(), record.end());
    SparseFile("BIG.bin", std::string(head.begin(), head.end()), FOUR_GIB);

    h.Run();

    const Trace expected = ExpectedTrace(h)
                               .Opening()
                               .NameAndLength()
                               .State(STATE_SEND_REGION_INFO)
                               .Write(7)
                               .Write(4)
                               .Write(4)
                               .Write(268)
                               .Line(trace::BarReset(h.Row()))
                               .FileErrorEnd(TEXT_FILE_TOO_LARGE)
                               .Lines();
    EXPECT_EQ(DownloadTrace(h.log), expected);
}

}  // namespace
}  // namespace kestrel::testing
