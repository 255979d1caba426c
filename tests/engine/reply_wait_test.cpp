// The wait for the device's reply: pieces, failed reads, stray bytes, "NAK", replies that never
// come, and stale bytes that are no reply because they came before the checksum.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/stale_reply.h"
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

// Where stale bytes wait, the download reads them away before they could be taken for a reply:
// the two files are answered "ACK" and "NAK", and the "NAK" is what the second file gets.
struct StaleCase {
    const char* what;
    // Waiting on the reply pipe when the link is opened.
    const char* waitingAtOpen;
    // Sent by the device during the pause after the header.
    const char* sentAfterHeader;
    // What the device sends for the first file's reply, all at once.
    const char* firstReply;
    // What each read that does not wait finds, when the link is opened and before each checksum.
    std::vector<std::string> readAtOpen;
    std::vector<std::string> readBeforeFirstChecksum;
    std::vector<std::string> readBeforeSecondChecksum;
    // What the observer is told, in order.
    std::vector<std::string> notes;
};

class StaleReplyTest : public ::testing::TestWithParam<StaleCase> {};

TEST_P(StaleReplyTest, IsReadAwayBeforeTheChecksumAndNeverTakenForTheReply) {
    const StaleCase& c = GetParam();
    TempDir dir;
    DownloadHarness h;
    h.owner.SetSlotPath(0, dir.Write("a.bin", "a"));
    h.owner.SetSlotPath(1, dir.Write("b.bin", "b"));
    if (c.waitingAtOpen != nullptr) {
        h.links.ScriptReads({Waiting(c.waitingAtOpen)});
    }
    if (c.sentAfterHeader != nullptr) {
        // Pauses: 100 ms between the pipes, 1000 ms before the header, 2000 ms after it.
        h.pacer.AtPause(3, [&h, &c] { h.links.Send(c.sentAfterHeader); });
    }
    h.links.ScriptReads({Reply(c.firstReply), Reply("NAK")});

    h.Run();

    const Trace expected = ExpectedTrace(h)
                               .Opening(c.readAtOpen)
                               .NameAndLength()
                               .Data(1)
                               .Checksum(c.readBeforeFirstChecksum)
                               .Poll("ACK")
                               .Replied(STATE_PROGRAM_DONE)
                               .NameAndLength()
                               .Data(1)
                               .Checksum(c.readBeforeSecondChecksum)
                               .Poll("NAK")
                               .Replied(STATE_PROGRAM_ERROR)
                               .Closing()
                               .Lines();
    EXPECT_EQ(DownloadTrace(h.log), expected);
    EXPECT_EQ(h.log.Trace({EventKind::StaleBytes}), c.notes);
    EXPECT_EQ(h.record.firstFailure.load(), STATE_PROGRAM_ERROR);
}

const std::string LONG_STALE(STALE_READ_SIZE + 10, '?');

INSTANTIATE_TEST_SUITE_P(
    Stale, StaleReplyTest,
    ::testing::Values(StaleCase{"none", nullptr, nullptr, "ACK", {}, {}, {}, {}},
                      StaleCase{"a_late_reply_waiting_when_the_link_opens",
                                "ACK",
                                nullptr,
                                "ACK",
                                {"ACK"},
                                {},
                                {},
                                {trace::StaleBytes("ACK", 3)}},
                      StaleCase{"a_late_reply_sent_during_the_header",
                                nullptr,
                                "ACK",
                                "ACK",
                                {},
                                {"ACK"},
                                {},
                                {trace::StaleBytes("ACK", 3)}},
                      StaleCase{"bytes_after_a_reply_wait_for_the_next_checksum",
                                nullptr,
                                nullptr,
                                "ACKACK",
                                {},
                                {},
                                {"ACK"},
                                {trace::StaleBytes("ACK", 3)}},
                      StaleCase{"more_than_one_read_holds",
                                LONG_STALE.c_str(),
                                nullptr,
                                "ACK",
                                {LONG_STALE.substr(0, STALE_READ_SIZE),
                                 LONG_STALE.substr(STALE_READ_SIZE)},
                                {},
                                {},
                                {trace::StaleBytes(LONG_STALE.substr(0, 32), LONG_STALE.size())}}),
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
