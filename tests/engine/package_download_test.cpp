// Downloads of packages: the boot-loader part and the OS part, one running checksum, and the
// failures that cost only the package's own slot.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/constants.h"
#include "engine/messages.h"
#include "tests/engine/expected_download.h"
#include "tests/support/download_harness.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_bytes.h"
#include "tests/support/trace.h"

namespace kestrel::testing {
namespace {

using namespace std::chrono_literals;

// Name, length, data, checksum and "ACK" of one part.
ExpectedTrace& PartGroup(ExpectedTrace& trace, std::uint64_t dataLength) {
    // Hands back the same trace, so a caller can chain what follows the part. Only the length is
    // needed, as the trace holds write sizes; the bytes themselves are compared through
    // ExpectedStream.
    return trace.NameAndLength().Data(dataLength).ChecksumAndAck();
}

// What goes on the wire for a package of at least BOOT_PART_SIZE bytes.
ExpectedStream& PackageGroups(ExpectedStream& stream, std::span<const std::uint8_t> package) {
    // Both calls need the package to reach BOOT_PART_SIZE. At exactly that size the OS span is
    // empty, yet its name, a length of 0 and a checksum still go out.
    const auto boot = package.first(BOOT_PART_SIZE);
    const auto os = package.subspan(BOOT_PART_SIZE);
    // The second checksum covers the whole package, not the OS part alone: a boot part summing to
    // 1000 and an OS part summing to 50 give 1000 and then 1050.
    return stream.Name("EBOOT.nb0")
        .Number(BOOT_PART_SIZE)
        .Bytes(boot)
        .Number(ByteSum(boot))
        .Name("NK.bin")
        .Number(static_cast<std::uint32_t>(os.size()))
        .Bytes(os)
        .Number(ByteSum(package));
}

// Bytes after the boot part, and the data writes they must produce. A write shorter than 65530
// ends the data, so 65530 bytes need an empty write after the full one, and an OS part of 0 bytes
// is a single empty write.
struct PackageCase {
    std::size_t osLength;
    std::vector<std::size_t> osWrites;
};

class PackageSplitTest : public ::testing::TestWithParam<PackageCase> {};

TEST_P(PackageSplitTest, PartsSplitAtTheBootPartSizeAndTheSecondChecksumRunsOn) {
    const PackageCase& c = GetParam();
    TempDir dir;
    DownloadHarness h;
    const auto package = PatternBytes(BOOT_PART_SIZE + c.osLength, 5);
    // The capital extension checks that a package is recognised whatever the case of its letters.
    h.owner.SetSlotPath(0, dir.Write("os.PAK", package));
    // One slot, but each part waits for a reply of its own.
    h.links.ScriptReads({Reply("ACK"), Reply("ACK")});

    h.Run();

    // Header, count, name and length come first, then the boot part as 4 * 65530 + 24 = 262144
    // bytes and its checksum. The closing 32 and 4 are the OS part's name and length; its data
    // writes and checksum are added below.
    std::vector<std::size_t> writes = {4, 4, 32, 4, 65530, 65530, 65530, 65530, 24, 4, 32, 4};
    writes.insert(writes.end(), c.osWrites.begin(), c.osWrites.end());
    writes.push_back(4);
    EXPECT_EQ(h.log.WriteSizes(), writes);
    ExpectedTrace expected(h);
    expected.Opening();
    PartGroup(expected, BOOT_PART_SIZE);
    // A package publishes the all-done state itself after its OS part, with a pause, ahead of the
    // closing steps of the whole download.
    PartGroup(expected, c.osLength).State(STATE_ALL_DONE).Pause(1000ms).Closing();
    EXPECT_EQ(DownloadTrace(h.log), expected.Lines());
    ExpectedStream stream;
    PackageGroups(stream.Header().Number(2), package);
    EXPECT_EQ(DescribeDifference(h.log.WrittenBytes(), stream.Stream()), "");
    // The slot is left with the length of the part sent last, not with the size of the package
    // file.
    EXPECT_EQ(h.owner.SlotSize(0), c.osLength);
}

INSTANTIATE_TEST_SUITE_P(OsLengths, PackageSplitTest,
                         ::testing::Values(PackageCase{0, {0}}, PackageCase{100, {100}},
                                           PackageCase{65530, {65530, 0}}));

class PackageDownloadTest : public ::testing::Test {
protected:
    // Declared before the harness and so destroyed after it, as the slots hold paths into this
    // folder.
    TempDir dir;
    DownloadHarness h;
};

TEST_F(PackageDownloadTest, EachPartPublishesItsOwnLengthBeforeItsStates) {
    h.owner.SetSlotPath(0, dir.Write("os.pak", PatternBytes(BOOT_PART_SIZE + 100)));
    h.links.ScriptReads({Reply("ACK"), Reply("ACK")});

    h.Run();

    // Goes to 0 at the boot part's name and to 1 at the OS part's. It can serve as the part index
    // because the name state is the first of the checked states in each group.
    int part = -1;
    for (const ContextSnapshot& seen : h.observer.Snapshots()) {
        if (seen.state == STATE_SEND_FILE_NAME) {
            ++part;
        }
        if (seen.state == STATE_SEND_FILE_NAME || seen.state == STATE_SEND_LENGTH ||
            seen.state == STATE_SEND_IMAGE || seen.state == STATE_FILE_SENT) {
            EXPECT_EQ(seen.fileLength, part == 0 ? BOOT_PART_SIZE : 100u) << seen.state;
            EXPECT_EQ(seen.slot, 0);
        }
    }
    // Guards the loop above: without two name states its checks would have covered too little.
    EXPECT_EQ(part, 1);
    EXPECT_EQ(h.log.Trace({EventKind::FileGroup}),
              (Trace{trace::FileGroup(0, "EBOOT.nb0", BOOT_PART_SIZE),
                     trace::FileGroup(0, "NK.bin", 100)}));
}

TEST_F(PackageDownloadTest, NakAfterTheBootPartIsFollowedByTheWholeOsPart) {
    const auto package = PatternBytes(BOOT_PART_SIZE + 10, 1);
    h.owner.SetSlotPath(0, dir.Write("os.pak", package));
    h.links.ScriptReads({Reply("NAK"), Reply("ACK")});

    h.Run();

    ExpectedTrace expected(h);
    // Spelled out step by step because PartGroup stands for a part answered with ACK. The refusal
    // changes only the state after the reply; the OS part and the all-done state still follow.
    expected.Opening()
        .NameAndLength()
        .Data(BOOT_PART_SIZE)
        .Checksum()
        .Poll("NAK")
        .Replied(STATE_PROGRAM_ERROR);
    PartGroup(expected, 10).State(STATE_ALL_DONE).Pause(1000ms).Closing();
    EXPECT_EQ(DownloadTrace(h.log), expected.Lines());
    ExpectedStream stream;
    // The same bytes as for an accepted package: after a NAK the second checksum still includes
    // the boot part.
    PackageGroups(stream.Header().Number(2), package);
    EXPECT_EQ(DescribeDifference(h.log.WrittenBytes(), stream.Stream()), "");
}

TEST_F(PackageDownloadTest, PackageBetweenTwoPlainFilesIsCountedTwiceAndSentInOrder) {
    const auto first = PatternBytes(3, 1);
    const auto package = PatternBytes(BOOT_PART_SIZE + 7, 2);
    const auto last = PatternBytes(4, 3);
    h.owner.SetSlotPath(0, dir.Write("a.bin", first));
    h.owner.SetSlotPath(1, dir.Write("b.pak", package));
    h.owner.SetSlotPath(2, dir.Write("c.nb0", last));
    // Four replies for three slots, matching the count of 1 + 2 + 1 = 4 sent below.
    h.links.ScriptReads({Reply("ACK"), Reply("ACK"), Reply("ACK"), Reply("ACK")});

    h.Run();

    ExpectedTrace expected(h);
    expected.Opening().PlainGroup(3);
    PartGroup(expected, BOOT_PART_SIZE);
    // The package's all-done state falls in the middle of the download here, with c.nb0 still to
    // come.
    PartGroup(expected, 7).State(STATE_ALL_DONE).Pause(1000ms).PlainGroup(4).Closing();
    EXPECT_EQ(DownloadTrace(h.log), expected.Lines());
    ExpectedStream stream;
    stream.Header().Number(4).PlainGroup("a.bin", first);
    PackageGroups(stream, package).PlainGroup("c.nb0", last);
    EXPECT_EQ(DescribeDifference(h.log.WrittenBytes(), stream.Stream()), "");
}

TEST_F(PackageDownloadTest, LengthSentIsTheThreadsOwnNotTheSharedSlotSize) {
    const auto package = PatternBytes(BOOT_PART_SIZE + 100, 6);
    h.owner.SetSlotPath(0, dir.Write("os.pak", package));
    h.links.ScriptReads({Reply("ACK"), Reply("ACK")});
    // Pause 15 follows the OS part's name: another device, still in its boot-loader part, writes
    // the shared slot size meanwhile.
    h.pacer.AtPause(15, [&] { h.owner.SetSlotSize(0, BOOT_PART_SIZE); });

    h.Run();

    ExpectedStream stream;
    // The OS length on the wire must still be 100, although the slot size reads BOOT_PART_SIZE
    // when it is sent.
    PackageGroups(stream.Header().Number(2), package);
    EXPECT_EQ(DescribeDifference(h.log.WrittenBytes(), stream.Stream()), "");
}

struct RefusedPackageCase {
    // Also becomes the name of the test, so it may hold only letters, digits and underscores, and
    // must be unique.
    const char* what;
    // Size of the package file; none when there is no file at the path.
    std::optional<std::uint64_t> size;
    std::string_view text;
};

class RefusedPackageTest : public ::testing::TestWithParam<RefusedPackageCase> {};

TEST_P(RefusedPackageTest, RefusedBeforeAnyOfItIsSentAndTheNextSlotFollows) {
    TempDir dir;
    DownloadHarness h;
    const std::string path = dir.PathOf("os.pak");
    if (GetParam().size) {
        dir.Write("os.pak", PatternBytes(16));
        // Resizing gives the exact length without building the contents in memory, which matters
        // for the case of more than 4 GiB.
        std::filesystem::resize_file(path, *GetParam().size);
    }
    const auto next = PatternBytes(5);
    h.owner.SetSlotPath(0, path);
    h.owner.SetSlotPath(1, dir.Write("next.bin", next));
    h.links.ScriptReads({Reply("ACK")});

    h.Run();

    // One box only, and the download goes on, unlike a plain file that cannot be opened, which
    // ends it.
    const Trace expected = ExpectedTrace(h)
                               .Opening()
                               .State(STATE_FILE_OPEN_ERROR)
                               .ErrorBox(GetParam().text, TITLE_FILE_ERROR)
                               .PlainGroup(5)
                               .Closing()
                               .Lines();
    EXPECT_EQ(DownloadTrace(h.log), expected);
    // The count stays 3, two for the refused package and one for next.bin, although just one group
    // is sent.
    const auto stream = ExpectedStream().Header().Number(3).PlainGroup("next.bin", next).Stream();
    EXPECT_EQ(DescribeDifference(h.log.WrittenBytes(), stream), "");
}

// The sizes sit on the limits: one byte less than the boot part is too short, and an OS part of
// 2^32 bytes is one more than a 32-bit length can hold.
INSTANTIATE_TEST_SUITE_P(
    Packages, RefusedPackageTest,
    ::testing::Values(
        RefusedPackageCase{"missing", std::nullopt, TEXT_CANNOT_OPEN_ROM},
        RefusedPackageCase{"empty", 0, TEXT_PACKAGE_TOO_SHORT},
        RefusedPackageCase{"hundred_bytes", 100, TEXT_PACKAGE_TOO_SHORT},
        RefusedPackageCase{"one_byte_short", BOOT_PART_SIZE - 1, TEXT_PACKAGE_TOO_SHORT},
        RefusedPackageCase{"os_part_of_4_gib", BOOT_PART_SIZE + (std::uint64_t{1} << 32),
                           TEXT_FILE_TOO_LARGE}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(PackageDownloadTest, PackageGoneBeforeItsOsPartEndsTheSlotWithoutAllDone) {
    const auto package = PatternBytes(BOOT_PART_SIZE + 10);
    const std::string path = dir.Write("os.pak", package);
    const auto next = PatternBytes(2);
    h.owner.SetSlotPath(0, path);
    h.owner.SetSlotPath(1, dir.Write("next.bin", next));
    // The file vanishes while the boot part's reply is being read, so the boot part is complete
    // and the OS part finds nothing to open.
    h.links.ScriptReads(
        {During(Reply("ACK"), [&] { std::filesystem::remove(path); }), Reply("ACK")});

    h.Run();

    ExpectedTrace expected(h);
    expected.Opening();
    // No all-done state or pause after the boot part, as the package did not finish; the one
    // inside the closing steps belongs to the download.
    PartGroup(expected, BOOT_PART_SIZE)
        .State(STATE_FILE_OPEN_ERROR)
        .ErrorBox(TEXT_CANNOT_OPEN_ROM, TITLE_FILE_ERROR)
        .PlainGroup(2)
        .Closing();
    EXPECT_EQ(DownloadTrace(h.log), expected.Lines());
    const std::span<const std::uint8_t> boot(package.data(), BOOT_PART_SIZE);
    // The count was sent before the file vanished and still promises three groups, of which two
    // arrive.
    const auto stream = ExpectedStream()
                            .Header()
                            .Number(3)
                            .Name("EBOOT.nb0")
                            .Number(BOOT_PART_SIZE)
                            .Bytes(boot)
                            .Number(ByteSum(boot))
                            .PlainGroup("next.bin", next)
                            .Stream();
    EXPECT_EQ(DescribeDifference(h.log.WrittenBytes(), stream), "");
}

}  // namespace
}  // namespace kestrel::testing
