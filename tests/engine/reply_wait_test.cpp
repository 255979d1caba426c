// The wait for the device's reply: pieces, failed reads, stray bytes, "NAK" and replies that
// never come.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/expected_download.h"
#include "tests/support/download_harness.h"
#include "tests/support/temp_dir.h"
#include "tests/support/trace.h"

namespace kestrel::testing {
namespace {

// One read of the script: the bytes it hands out, or a failed read when null.
struct Piece {
    const char* bytes;
};

struct ReplyCase {
    const char* what;
    std::vector<Piece> reads;
    // The state the reply sets; STATE_PROGRAMMING when no reply is found before the download is
    // stopped during the next read.
    DownloadState outcome;
};

class ReplyWaitTest : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ReplyWaitTest, ReplyIsTheFirstAckOrNakAmongTheBytesReceived) {
    const ReplyCase& c = GetParam();
    TempDir dir;
    DownloadHarness h;
    h.owner.SetSlotPath(0, dir.Write("a.bin", "abc"));
    ExpectedTrace expected(h);
    expected.Opening().NameAndLength().Data(3).Checksum();
    for (const Piece& piece : c.reads) {
        if (piece.bytes == nullptr) {
            h.links.ScriptReads({FailedRead()});
            expected.FailedPoll();
        } else {
            h.links.ScriptReads({Reply(piece.bytes)});
            expected.Poll(piece.bytes);
        }
    }
    if (c.outcome == STATE_PROGRAMMING) {
        h.links.ScriptReads({h.StopDuringRead()});
        expected.FailedPoll().CloseLink();
    } else {
        expected.Replied(c.outcome).Closing();
    }

    h.Run();

    EXPECT_EQ(DownloadTrace(h.log), expected.Lines());
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ReplyWaitTest,
    ::testing::Values(
        ReplyCase{"ack", {{"ACK"}}, STATE_PROGRAM_DONE},
        ReplyCase{"nak", {{"NAK"}}, STATE_PROGRAM_ERROR},
        ReplyCase{"ack_in_two_pieces", {{"A"}, {"CK"}}, STATE_PROGRAM_DONE},
        ReplyCase{"ack_in_two_other_pieces", {{"AC"}, {"K"}}, STATE_PROGRAM_DONE},
        ReplyCase{"nak_byte_by_byte", {{"N"}, {""}, {"A"}, {"K"}}, STATE_PROGRAM_ERROR},
        ReplyCase{"failed_reads_then_ack", {{nullptr}, {nullptr}, {"ACK"}}, STATE_PROGRAM_DONE},
        ReplyCase{"failed_read_between_pieces", {{"A"}, {nullptr}, {"CK"}}, STATE_PROGRAM_DONE},
        ReplyCase{"garbage_window_then_ack", {{"XYZ"}, {"ACK"}}, STATE_PROGRAM_DONE},
        ReplyCase{"garbage_then_split_ack", {{"XA"}, {"CK"}}, STATE_PROGRAM_DONE},
        ReplyCase{"garbage_then_nak", {{"\x01\x02"}, {"NAK"}}, STATE_PROGRAM_ERROR},
        ReplyCase{"lower_case_is_no_reply", {{"ack"}, {"nak"}}, STATE_PROGRAMMING},
        ReplyCase{"garbage_alone_keeps_waiting", {{"XYZ"}}, STATE_PROGRAMMING},
        ReplyCase{"reads_that_always_fail", {{nullptr}, {nullptr}, {nullptr}}, STATE_PROGRAMMING},
        ReplyCase{"ac_then_garbage", {{"AC"}, {"X"}, {"NAK"}}, STATE_PROGRAM_ERROR}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(ReplyWaitDropTest, BytesAfterTheReplyInTheSameReadAreDropped) {
    TempDir dir;
    DownloadHarness h;
    h.owner.SetSlotPath(0, dir.Write("a.bin", "a"));
    h.owner.SetSlotPath(1, dir.Write("b.bin", "b"));
    // The device sends six bytes at once, read three at a time: "NA" follows the first reply in
    // its read and, kept, would make the next reply "NAK".
    h.links.ScriptReads({Reply("XACKNA"), Reply("K"), Reply("ACK")});

    h.Run();

    const Trace expected = ExpectedTrace(h)
                               .Opening()
                               .NameAndLength()
                               .Data(1)
                               .Checksum()
                               .Poll("XAC")
                               .Poll("KNA")
                               .Replied(STATE_PROGRAM_DONE)
                               .NameAndLength()
                               .Data(1)
                               .Checksum()
                               .Poll("K")
                               .Poll("ACK")
                               .Replied(STATE_PROGRAM_DONE)
                               .Closing()
                               .Lines();
    EXPECT_EQ(DownloadTrace(h.log), expected);
}

}  // namespace
}  // namespace kestrel::testing
