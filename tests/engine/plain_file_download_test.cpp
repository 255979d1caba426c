// Downloads of plain image files: the exact stream, write sizes, pauses, states and boxes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/constants.h"
#include "engine/image_file.h"
#include "engine/messages.h"
#include "engine/stale_reply.h"
#include "tests/engine/expected_download.h"
#include "tests/support/download_harness.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_bytes.h"
#include "tests/support/trace.h"

namespace kestrel::testing {
namespace {

using namespace std::chrono_literals;

class PlainFileDownloadTest : public ::testing::Test {
protected:
    // Writes the file below the temporary folder and points the slot at it. The path is returned
    // for tests that remove the file during the run.
    std::string AddSlot(int slot, std::string_view name, const std::vector<std::uint8_t>& bytes) {
        const std::string path = dir.Write(name, bytes);
        h.owner.SetSlotPath(slot, path);
        return path;
    }

    TempDir dir;
    DownloadHarness h;
};

TEST_F(PlainFileDownloadTest, EmptyFileIsAnnouncedWithOneEmptyWriteAndChecksumZero) {
    AddSlot(0, "empty.nb0", {});
    h.links.ScriptReads({Reply("ACK")});

    h.Run();

    // Written out line by line instead of through ExpectedTrace, so the full order is pinned
    // independently of that builder. PIPE01 is opened before PIPE00 with 100 ms between them, and
    // waiting input is read twice: once before the header and once before the checksum, so that an
    // old reply is not taken for the answer to this file.
    const Trace expected = {
        trace::TimerStart(1127),
        trace::State(STATE_CONFIGURATION),
        trace::Open("devices/2/PIPE01"),
        trace::Pause(100ms),
        trace::Open("devices/2/PIPE00"),
        trace::ReadWaiting(STALE_READ_SIZE, ""),
        trace::Pause(1000ms),
        trace::State(STATE_SEND_HEADER),
        trace::Write(4),
        trace::Pause(2000ms),
        trace::State(STATE_SEND_FILE_COUNT),
        trace::Write(4),
        trace::Pause(1000ms),
        trace::State(STATE_SEND_FILE_NAME),
        trace::Write(32),
        trace::Pause(1000ms),
        trace::State(STATE_SEND_LENGTH),
        trace::Write(4),
        trace::Pause(1000ms),
        trace::BarReset(2),
        trace::State(STATE_SEND_IMAGE),
        trace::Write(0),
        trace::Pause(10ms),
        trace::State(STATE_FILE_SENT),
        trace::Pause(1000ms),
        trace::ReadWaiting(STALE_READ_SIZE, ""),
        trace::Write(4),
        trace::State(STATE_PROGRAMMING),
        trace::Pause(1000ms),
        trace::Read(3, "ACK"),
        trace::State(STATE_PROGRAM_DONE),
        trace::Pause(1000ms),
        trace::Close("devices/2/PIPE01"),
        trace::Close("devices/2/PIPE00"),
        trace::State(STATE_ALL_DONE),
        trace::Pause(1000ms),
    };
    EXPECT_EQ(DownloadTrace(h.log), expected);
    const auto stream = ExpectedStream().Header().Number(1).PlainGroup("empty.nb0", {}).Stream();
    EXPECT_EQ(DescribeDifference(h.log.WrittenBytes(), stream), "");
    EXPECT_EQ(h.record.LoadState(), STATE_ALL_DONE);
    // The length of 0 must already be in the record when the image state is published.
    for (const ContextSnapshot& seen : h.observer.Snapshots()) {
        if (seen.state == STATE_SEND_IMAGE) {
            EXPECT_EQ(seen.fileLength, 0u);
        }
    }
}

// A file length and the sizes of the data writes it must be cut into, without the header, name,
// length and checksum writes.
struct ChunkCase {
    std::size_t length;
    std::vector<std::size_t> dataWrites;
};

// Takes the parameter through WithParamInterface because the fixture already derives from Test;
// TestWithParam would bring in a second Test base.
class ChunkRuleTest : public PlainFileDownloadTest,
                      public ::testing::WithParamInterface<ChunkCase> {};

TEST_P(ChunkRuleTest, DataGoesOutInChunksEndingWithTheFirstShortWrite) {
    const ChunkCase& c = GetParam();
    const auto data = PatternBytes(c.length, 7);
    AddSlot(0, "image.bin", data);
    h.links.ScriptReads({Reply("ACK")});

    h.Run();

    // The four writes before the data are header, count, name field and length; the single 4 after
    // it is the checksum.
    std::vector<std::size_t> writes = {4, 4, 32, 4};
    writes.insert(writes.end(), c.dataWrites.begin(), c.dataWrites.end());
    writes.push_back(4);
    EXPECT_EQ(h.log.WriteSizes(), writes);
    EXPECT_EQ(DownloadTrace(h.log),
              ExpectedTrace(h).Opening().PlainGroup(c.length).Closing().Lines());
    const auto stream = ExpectedStream().Header().Number(1).PlainGroup("image.bin", data).Stream();
    EXPECT_EQ(DescribeDifference(h.log.WrittenBytes(), stream), "");
    EXPECT_EQ(h.owner.SlotSize(0), c.length);
}

// Lengths on both sides of each chunk limit. 65529 bytes end with their only write, since it is
// short; 65530 need an empty write to mark the end; 131059 go out as 65530 and 65529 with nothing
// after them, and 131060 as two full chunks and an empty one.
INSTANTIATE_TEST_SUITE_P(Boundaries, ChunkRuleTest,
                         ::testing::Values(ChunkCase{1, {1}}, ChunkCase{65529, {65529}},
                                           ChunkCase{65530, {65530, 0}},
                                           ChunkCase{65531, {65530, 1}},
                                           ChunkCase{2 * 65530 - 1, {65530, 65529}},
                                           ChunkCase{2 * 65530, {65530, 65530, 0}}));

// The name length counts the extension; bytesKept is that length, but at most 32.
struct NameCase {
    std::size_t nameLength;
    std::size_t bytesKept;
};

class NameFieldTest : public PlainFileDownloadTest,
                      public ::testing::WithParamInterface<NameCase> {};

TEST_P(NameFieldTest, NameFieldHoldsTheFirst32BytesOfTheBaseNameAndZerosAfter) {
    // Leaves room for the four bytes of the extension added below. The letters run through the
    // alphabet so that a shifted or wrongly cut name shows up, which equal letters would hide.
    std::string name(GetParam().nameLength - 4, 'n');
    for (std::size_t i = 0; i < name.size(); ++i) {
        name[i] = static_cast<char>('a' + i % 26);
    }
    name += ".bin";
    // The folder is there to show that only the base name reaches the field.
    AddSlot(0, "sub/" + name, {1, 2, 3});
    h.links.ScriptReads({Reply("ACK")});

    h.Run();

    const auto written = h.log.WrittenBytes();
    // The slice below reads up to byte 40, so a shorter stream has to stop the test here. The
    // field starts at 8, after the 4-byte header and the 4-byte count.
    ASSERT_GE(written.size(), 8 + NAME_FIELD_SIZE);
    std::vector<std::uint8_t> field(NAME_FIELD_SIZE, 0);
    // For a name of 31 bytes one zero remains at the end; for 40 bytes the 32 kept are all
    // letters, and the extension is lost.
    std::copy_n(name.begin(), GetParam().bytesKept, field.begin());
    EXPECT_EQ(std::vector<std::uint8_t>(written.begin() + 8, written.begin() + 40), field);
}

INSTANTIATE_TEST_SUITE_P(Lengths, NameFieldTest,
                         ::testing::Values(NameCase{31, 31}, NameCase{32, 32}, NameCase{40, 32}));

TEST_F(PlainFileDownloadTest, NonAsciiNameGoesOutAsItsPathBytes) {
    // Two three-byte characters and the extension make 10 bytes in UTF-8, well within the field,
    // so nothing is cut and a difference can only come from a conversion.
    const std::string name = "한글.bin";
    AddSlot(0, name, {9});
    h.links.ScriptReads({Reply("ACK")});

    h.Run();

    const auto stream =
        ExpectedStream().Header().Number(1).PlainGroup(name, std::vector<std::uint8_t>{9}).Stream();
    EXPECT_EQ(DescribeDifference(h.log.WrittenBytes(), stream), "");
}

TEST_F(PlainFileDownloadTest, TwoFilesAnsweredAckRunTheirStatesTwiceThenAllDone) {
    // More than one chunk, sent as 65530 and 4470 bytes, so a write count or checksum carried over
    // into the second file would show.
    const auto first = PatternBytes(70000, 1);
    const auto second = PatternBytes(5, 2);
    AddSlot(0, "a/first.nb0", first);
    AddSlot(1, "b/second.bin", second);
    h.links.ScriptReads({Reply("ACK"), Reply("ACK")});

    h.Run();

    // Plain numbers instead of the constants, which pins the values themselves. The run from 4 to
    // 15 comes once for each file, and 11, all done, once at the end.
    const Trace states = {
        trace::State(1),  trace::State(2),  trace::State(3),  trace::State(4),
        trace::State(5),  trace::State(6),  trace::State(9),  trace::State(14),
        trace::State(15), trace::State(4),  trace::State(5),  trace::State(6),
        trace::State(9),  trace::State(14), trace::State(15), trace::State(11),
    };
    EXPECT_EQ(h.log.Trace({EventKind::State}), states);
    EXPECT_EQ(DownloadTrace(h.log),
              ExpectedTrace(h).Opening().PlainGroup(70000).PlainGroup(5).Closing().Lines());
    const auto stream = ExpectedStream()
                            .Header()
                            .Number(2)
                            .PlainGroup("first.nb0", first)
                            .PlainGroup("second.bin", second)
                            .Stream();
    EXPECT_EQ(DescribeDifference(h.log.WrittenBytes(), stream), "");
}

TEST_F(PlainFileDownloadTest, NakEndsOnlyItsOwnGroupAndTheNextFileFollowsInFull) {
    AddSlot(0, "first.bin", PatternBytes(3));
    AddSlot(1, "second.bin", PatternBytes(4));
    h.links.ScriptReads({Reply("NAK"), Reply("ACK")});

    h.Run();

    // The first group is built from its steps, as PlainGroup stands for a file answered with ACK.
    // No box appears for the NAK, and the second file starts as usual.
    const Trace expected = ExpectedTrace(h)
                               .Opening()
                               .NameAndLength()
                               .Data(3)
                               .Checksum()
                               .Poll("NAK")
                               .Replied(STATE_PROGRAM_ERROR)
                               .PlainGroup(4)
                               .Closing()
                               .Lines();
    EXPECT_EQ(DownloadTrace(h.log), expected);
    // The refusal of one file does not stay in the record: the final state is the same as after a
    // full success.
    EXPECT_EQ(h.record.LoadState(), STATE_ALL_DONE);
}

TEST_F(PlainFileDownloadTest, EmptyFirstSlotSendsACountOfZeroAndNoGroup) {
    // Slot 1 is filled, but counting stops at the first empty slot, so nothing after slot 0 is
    // looked at. No replies are scripted because no checksum is sent.
    h.owner.SetSlotPath(1, dir.Write("later.bin", "never sent"));

    h.Run();

    EXPECT_EQ(DownloadTrace(h.log), ExpectedTrace(h).Opening().Closing().Lines());
    EXPECT_EQ(
        DescribeDifference(h.log.WrittenBytes(), ExpectedStream().Header().Number(0).Stream()), "");
}

TEST_F(PlainFileDownloadTest, EmptySlotInTheMiddleEndsTheCountAndTheDownload) {
    AddSlot(0, "a.bin", {1});
    // Leaves slot 1 empty. The count is 1 and not 2, and c.bin is never sent.
    AddSlot(2, "c.bin", {3});
    h.links.ScriptReads({Reply("ACK")});

    h.Run();

    EXPECT_EQ(DownloadTrace(h.log), ExpectedTrace(h).Opening().PlainGroup(1).Closing().Lines());
    const auto stream = ExpectedStream()
                            .Header()
                            .Number(1)
                            .PlainGroup("a.bin", std::vector<std::uint8_t>{1})
                            .Stream();
    EXPECT_EQ(DescribeDifference(h.log.WrittenBytes(), stream), "");
}

TEST_F(PlainFileDownloadTest, FileDeletedBeforeItsTurnEndsTheDownloadAfterBothBoxes) {
    const auto first = PatternBytes(10);
    AddSlot(0, "a.bin", first);
    const std::string second = AddSlot(1, "b.bin", PatternBytes(20));
    AddSlot(2, "c.bin", PatternBytes(30));
    // Removed while the reply to a.bin is read, after the count of 3 has gone out and before b.bin
    // has its turn.
    h.links.ScriptReads({During(Reply("ACK"), [&] { std::filesystem::remove(second); })});

    h.Run();

    // Two boxes with different texts are told for the one failure, and c.bin is not tried,
    // although it could be opened.
    const Trace expected = ExpectedTrace(h)
                               .Opening()
                               .PlainGroup(10)
                               .ErrorBox(TEXT_CANNOT_OPEN_FILE, TITLE_FILE_ERROR)
                               .FileErrorEnd(TEXT_CANNOT_OPEN_ROM)
                               .Lines();
    EXPECT_EQ(DownloadTrace(h.log), expected);
    const auto stream = ExpectedStream().Header().Number(3).PlainGroup("a.bin", first).Stream();
    EXPECT_EQ(DescribeDifference(h.log.WrittenBytes(), stream), "");
    // The error stays as the final state; all done is not published after it.
    EXPECT_EQ(h.record.LoadState(), STATE_FILE_OPEN_ERROR);
}

TEST_F(PlainFileDownloadTest, FirstFileThatCannotBeOpenedSendsNoGroup) {
    // A file that is there but no regular file is told with the reason below each box.
    const auto told = [](std::string_view text, const std::string& path, bool folder) {
        // The folder case has a path and reason added to both texts, while a missing file leaves
        // them bare.
        return folder ? FileBoxText(text, path, "not a regular file (a folder)")
                      : std::string(text);
    };
    const std::vector<std::string> unopenable = {dir.PathOf("missing.bin"), dir.Path().string()};
    for (const std::string& path : unopenable) {
        // A new harness for each path, so that the log and record of one run do not reach the
        // next.
        DownloadHarness run;
        run.owner.SetSlotPath(0, path);
        const bool folder = path == dir.Path().string();

        run.Run();

        const Trace expected =
            ExpectedTrace(run)
                .Opening()
                .ErrorBox(told(TEXT_CANNOT_OPEN_FILE, path, folder), TITLE_FILE_ERROR)
                .FileErrorEnd(told(TEXT_CANNOT_OPEN_ROM, path, folder))
                .Lines();
        EXPECT_EQ(DownloadTrace(run.log), expected) << path;
        // Just the 8 bytes of header and count: the file is still announced, as the count does not
        // depend on whether it can be opened.
        EXPECT_EQ(run.log.WrittenBytes(), ExpectedStream().Header().Number(1).Stream()) << path;
    }
}

TEST_F(PlainFileDownloadTest, ContextIsInPlaceWhenEachStateIsPublished) {
    AddSlot(0, "a.bin", PatternBytes(11));
    AddSlot(1, "b.bin", PatternBytes(22));
    h.links.ScriptReads({Reply("ACK"), Reply("ACK")});

    h.Run();

    for (const ContextSnapshot& seen : h.observer.Snapshots()) {
        // Only these four states are tied to the file length; the others are left unchecked here.
        if (seen.state == STATE_SEND_FILE_NAME || seen.state == STATE_SEND_LENGTH ||
            seen.state == STATE_SEND_IMAGE || seen.state == STATE_FILE_SENT) {
            EXPECT_EQ(seen.fileLength, seen.slot == 0 ? 11u : 22u) << seen.state;
        }
        // A plain file must not show chain data: a reader of the record finds entry 0 and no table
        // of names.
        if (seen.state == STATE_SEND_IMAGE) {
            EXPECT_EQ(seen.chainEntry, 0);
            EXPECT_EQ(seen.chainNames, nullptr);
        }
    }
    EXPECT_EQ(h.owner.SlotSize(0), 11u);
    EXPECT_EQ(h.owner.SlotSize(1), 22u);
    // 22 and not 33: what is left in the counter is the second file alone, even though nothing
    // took the first file's 11 bytes during the run.
    EXPECT_EQ(h.record.bytesSinceTick.load(), 22u);
}

TEST_F(PlainFileDownloadTest, ObserverHearsEachGroupBeforeItsNameAndEachChecksumBeforeItIsSent) {
    const auto data = PatternBytes(300, 3);
    AddSlot(0, "a.bin", data);
    h.links.ScriptReads({Reply("ACK")});

    h.Run();

    // The group is reported before the name state, and the checksum after the file-sent state but
    // before its 4-byte write, so an observer knows both values ahead of the device.
    const Trace expected = {
        trace::State(STATE_SEND_FILE_COUNT),
        trace::Write(4),
        trace::FileGroup(0, "a.bin", 300),
        trace::State(STATE_SEND_FILE_NAME),
        trace::Write(32),
        trace::State(STATE_SEND_LENGTH),
        trace::Write(4),
        trace::State(STATE_SEND_IMAGE),
        trace::Write(300),
        trace::State(STATE_FILE_SENT),
        trace::Checksum(ByteSum(data)),
        trace::Write(4),
        trace::State(STATE_PROGRAMMING),
        trace::State(STATE_PROGRAM_DONE),
        trace::State(STATE_ALL_DONE),
    };
    // Keeps four kinds of event and drops pauses, reads and pipe events, which leaves the order
    // between reports, states and writes.
    auto seen = h.log.Trace(
        {EventKind::State, EventKind::Write, EventKind::FileGroup, EventKind::Checksum});
    // Drops the configuration state, the header state and the header write, so that the list
    // starts at the file count.
    seen.erase(seen.begin(), seen.begin() + 3);
    EXPECT_EQ(seen, expected);
}

// The output pipe, PIPE01, is opened first. outputOpened is therefore true only when PIPE00 is the
// one that fails, and the output pipe then has to be closed again.
struct OpenFailureCase {
    const char* failingPipe;
    bool outputOpened;
    OpenRefusal refusal;
    // The box says why, where the cause is known; the cable otherwise.
    std::string_view boxText;
};

class LinkOpenFailureTest : public ::testing::TestWithParam<OpenFailureCase> {};

TEST_P(LinkOpenFailureTest, ConnectErrorAndTheCableBoxWithNothingLeftOpen) {
    DownloadHarness h;
    // No such file is needed: the pipes are opened before any file, so the connect error must come
    // without a file error box.
    h.owner.SetSlotPath(0, "/never/opened.bin");
    const std::string failing = h.DevicePath() + "/" + GetParam().failingPipe;
    h.links.FailOpen(failing, GetParam().refusal);

    h.Run();

    // The usual opening steps cannot be used, as the run ends in the middle of them.
    ExpectedTrace expected(h);
    expected.Line(trace::TimerStart(h.record.timerId)).State(STATE_CONFIGURATION);
    if (GetParam().outputOpened) {
        expected.Line(trace::Open(h.OutputPipe())).Pause(100ms);
    }
    expected.Line(trace::OpenFailed(failing));
    // The close has to come before the error state and its box, so the pipe is not held while the
    // operator reads the message.
    if (GetParam().outputOpened) {
        expected.Line(trace::Close(h.OutputPipe()));
    }
    expected.State(STATE_CONNECT_ERROR).ErrorBox(GetParam().boxText, TITLE_CONNECT_ERROR);
    EXPECT_EQ(DownloadTrace(h.log), expected.Lines());
    EXPECT_EQ(h.record.LoadState(), STATE_CONNECT_ERROR);
}

// A pipe that is not there gives the cable text for either pipe; the other refusals each have a
// text naming their own cause.
INSTANTIATE_TEST_SUITE_P(
    Pipes, LinkOpenFailureTest,
    ::testing::Values(
        OpenFailureCase{"PIPE01", false, OpenRefusal::NotThere, TEXT_CHECK_USB_CABLE},
        OpenFailureCase{"PIPE00", true, OpenRefusal::NotThere, TEXT_CHECK_USB_CABLE},
        OpenFailureCase{"PIPE01", false, OpenRefusal::InUse, TEXT_DEVICE_IN_USE},
        OpenFailureCase{"PIPE00", true, OpenRefusal::PermissionDenied, TEXT_PIPE_PERMISSION_DENIED},
        OpenFailureCase{"PIPE01", false, OpenRefusal::NotAPipe, TEXT_NOT_A_DEVICE_PIPE}));

}  // namespace
}  // namespace kestrel::testing
