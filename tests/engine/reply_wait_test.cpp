// The wait for the device's reply: pieces, failed reads, "NAK", bytes that are no reply (text
// around one included), replies that never come, and stale bytes that are no reply because they
// came before the checksum.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/file_transfer.h"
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

// One read of the script: the bytes it hands out, or a failed read when null.
struct Piece {
    const char* bytes;
};

struct ReplyCase {
    const char* what;
    std::vector<Piece> reads;
    // The reply the observer is told of (the first three bytes received), or null when none is
    // complete before the download is stopped during the next read.
    const char* reply;
};

class ReplyWaitTest : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ReplyWaitTest, ReplyIsExactlyTheFirstThreeBytesReceived) {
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
            expected.Poll(std::string_view(piece.bytes).substr(0, REPLY_SIZE));
        }
    }
    const std::string reply = c.reply == nullptr ? "" : c.reply;
    if (c.reply == nullptr) {
        h.links.ScriptReads({h.StopDuringRead()});
        expected.FailedPoll().CloseLink();
    } else if (reply == REPLY_ACK) {
        expected.Replied(STATE_PROGRAM_DONE).Closing();
    } else if (reply == REPLY_NAK) {
        expected.Replied(STATE_PROGRAM_ERROR).Closing();
    } else {
        // No success, and no "NAK" either: the group fails with what the device said.
        expected.State(STATE_PROGRAM_ERROR)
            .ErrorBox(NotAReplyText(AsBytes(reply)), TITLE_CONNECT_ERROR)
            .Pause(1000ms)
            .Closing();
    }

    h.Run();

    EXPECT_EQ(DownloadTrace(h.log), expected.Lines());
    EXPECT_EQ(h.log.Trace({EventKind::Reply}),
              c.reply == nullptr ? Trace{} : Trace{trace::ReplyBytes(reply)});
    EXPECT_EQ(h.record.firstFailure.load(),
              reply == REPLY_ACK || c.reply == nullptr ? STATE_READY : STATE_PROGRAM_ERROR);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ReplyWaitTest,
    ::testing::Values(ReplyCase{"ack", {{"ACK"}}, "ACK"}, ReplyCase{"nak", {{"NAK"}}, "NAK"},
                      ReplyCase{"ack_in_two_pieces", {{"A"}, {"CK"}}, "ACK"},
                      ReplyCase{"ack_in_two_other_pieces", {{"AC"}, {"K"}}, "ACK"},
                      ReplyCase{"nak_byte_by_byte", {{"N"}, {""}, {"A"}, {"K"}}, "NAK"},
                      ReplyCase{"failed_reads_then_ack", {{nullptr}, {nullptr}, {"ACK"}}, "ACK"},
                      ReplyCase{"failed_read_between_pieces", {{"A"}, {nullptr}, {"CK"}}, "ACK"},
                      ReplyCase{"text_then_nak", {{"BACKUP BLOCK 3 FAILED\r\nNAK"}}, "BAC"},
                      ReplyCase{"text_around_ack", {{"XACKY"}}, "XAC"},
                      ReplyCase{"text_then_ack_in_pieces", {{"XA"}, {"CK"}}, "XAC"},
                      ReplyCase{"control_bytes_then_nak", {{"\x01\x02"}, {"NAK"}}, "\x01\x02N"},
                      ReplyCase{"ack_cut_by_garbage", {{"AC"}, {"X"}}, "ACX"},
                      ReplyCase{"lower_case_is_no_reply", {{"ack"}}, "ack"},
                      ReplyCase{"garbage", {{"XYZ"}}, "XYZ"},
                      ReplyCase{"a_piece_then_silence", {{"A"}, {nullptr}}, nullptr},
                      ReplyCase{
                          "reads_that_always_fail", {{nullptr}, {nullptr}, {nullptr}}, nullptr}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(ReplyWaitTextTest, WhatFollowsAReplyThatIsNoneIsReadAwayBeforeTheNextChecksum) {
    TempDir dir;
    DownloadHarness h;
    h.owner.SetSlotPath(0, dir.Write("a.bin", "a"));
    h.owner.SetSlotPath(1, dir.Write("b.bin", "b"));
    // Its text's "NAK" is never taken for a reply, to this file or the next.
    const std::string text = "BACKUP BLOCK 3 FAILED\r\nNAK";
    h.links.ScriptReads({Reply(text), Reply("ACK")});

    h.Run();

    const Trace expected = ExpectedTrace(h)
                               .Opening()
                               .NameAndLength()
                               .Data(1)
                               .Checksum()
                               .Poll("BAC")
                               .State(STATE_PROGRAM_ERROR)
                               .ErrorBox(NotAReplyText(AsBytes("BAC")), TITLE_CONNECT_ERROR)
                               .Pause(1000ms)
                               .NameAndLength()
                               .Data(1)
                               .Checksum({text.substr(REPLY_SIZE)})
                               .Poll("ACK")
                               .Replied(STATE_PROGRAM_DONE)
                               .Closing()
                               .Lines();
    EXPECT_EQ(DownloadTrace(h.log), expected);
    EXPECT_EQ(h.log.Trace({EventKind::Reply, EventKind::StaleBytes}),
              (Trace{trace::ReplyBytes("BAC"),
                     trace::StaleBytes(text.substr(REPLY_SIZE), text.size() - REPLY_SIZE),
                     trace::ReplyBytes("ACK")}));
    EXPECT_EQ(h.record.firstFailure.load(), STATE_PROGRAM_ERROR);
}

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
    // "NA" follows the first reply in its read and, kept, would begin the next reply.
    h.links.ScriptReads({Reply("AC"), Reply("KNA"), Reply("ACK")});

    h.Run();

    const Trace expected = ExpectedTrace(h)
                               .Opening()
                               .NameAndLength()
                               .Data(1)
                               .Checksum()
                               .Poll("AC")
                               .Poll("KNA")
                               .Replied(STATE_PROGRAM_DONE)
                               .NameAndLength()
                               .Data(1)
                               .Checksum()
                               .Poll("ACK")
                               .Replied(STATE_PROGRAM_DONE)
                               .Closing()
                               .Lines();
    EXPECT_EQ(DownloadTrace(h.log), expected);
}

}  // namespace
}  // namespace kestrel::testing
