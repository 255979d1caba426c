// Slot kinds and path operations, slot access, record identity and state classes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/device_record.h"
#include "engine/download_state.h"
#include "engine/image_slot.h"
#include "engine/reply_timeout.h"
#include "tests/support/event_log.h"
#include "tests/support/recording_owner.h"

namespace kestrel {
namespace {

// Runs table rows through the path and slot helpers, then drives device records through states,
// byte counts and timeouts. Each row reaches its parameterised test through GetParam, so a new
// case needs only a new row. The record tests mostly work on entries of the global
// g_deviceRecords, which outlive a test: entry 6 serves two of them, so a test has to publish or
// clear the state it relies on. Timeout checks pass made-up times to ReplyTimedOut instead of
// sleeping.
struct PathCase {
    const char* path;
    bool package;
    bool chainList;
    const char* baseName;
};

class SlotPathTest : public ::testing::TestWithParam<PathCase> {};

// The rows tell a package by a final .pak in any case, but a chain list only by the whole base
// name chain.lst in lower case, so my-chain.lst and CHAIN.LST are neither. Both slashes separate
// folders and the last one counts: C:/x/y\z.bin gives z.bin, and a path ending in a separator
// gives an empty name.
TEST_P(SlotPathTest, KindAndBaseName) {
    const PathCase& c = GetParam();
    EXPECT_EQ(IsPackage(c.path), c.package);
    EXPECT_EQ(IsChainList(c.path), c.chainList);
    EXPECT_EQ(GetBaseName(c.path), c.baseName);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, SlotPathTest,
    ::testing::Values(PathCase{R"(D:\img\NK.PAK)", true, false, "NK.PAK"},
                      PathCase{"/img/os.Pak", true, false, "os.Pak"},
                      PathCase{R"(D:\img\nk.pak.bin)", false, false, "nk.pak.bin"},
                      PathCase{R"(D:\img\nk)", false, false, "nk"},
                      PathCase{R"(D:\img.pak\image)", false, false, "image"},
                      PathCase{"/img/x.paks", false, false, "x.paks"},
                      PathCase{"/img/chain.lst", false, true, "chain.lst"},
                      PathCase{"chain.lst", false, true, "chain.lst"},
                      PathCase{"/img/CHAIN.LST", false, false, "CHAIN.LST"},
                      PathCase{"/img/my-chain.lst", false, false, "my-chain.lst"},
                      PathCase{"/img/chain.lst.bak", false, false, "chain.lst.bak"},
                      PathCase{R"(C:/x/y\z.bin)", false, false, "z.bin"},
                      PathCase{"z.bin", false, false, "z.bin"},
                      PathCase{R"(C:\dir\)", false, false, ""}));

struct ReplaceCase {
    const char* path;
    const char* name;
    const char* replaced;
};

class ReplaceFileNameTest : public ::testing::TestWithParam<ReplaceCase> {};

// The separator itself stays, so an empty name turns /img/chain.lst into /img/. A path without a
// separator gives the name alone, and a leading space in the name is kept rather than trimmed.
TEST_P(ReplaceFileNameTest, KeepsTheFolderUpToTheLastSeparator) {
    EXPECT_EQ(ReplaceFileName(GetParam().path, GetParam().name), GetParam().replaced);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ReplaceFileNameTest,
    ::testing::Values(ReplaceCase{R"(D:\img\chain.lst)", "NK.bin", R"(D:\img\NK.bin)"},
                      ReplaceCase{"/img/sub/chain.lst", "NK.bin", "/img/sub/NK.bin"},
                      ReplaceCase{R"(C:/x\chain.lst)", "NK.bin", R"(C:/x\NK.bin)"},
                      ReplaceCase{"chain.lst", "NK.bin", "NK.bin"},
                      ReplaceCase{"/img/chain.lst", "", "/img/"},
                      ReplaceCase{"/img/chain.lst", " NK.bin", "/img/ NK.bin"}));

struct CountCase {
    // Also becomes the test's name, so it must be unique and, apart from spaces, hold only
    // letters, digits and underscores.
    const char* what;
    // Fills the slots from index 0; there must be no more paths than slots, because the test
    // writes slots[i] without a check.
    std::vector<std::string> paths;
    int count;
    // Indexes of the filled slots that lie behind the first empty one, in rising order.
    std::vector<int> notSent;
};

class CountImageFilesTest : public ::testing::TestWithParam<CountCase> {};

// A package adds two and any other file one: a.pak, b.bin and c.nb0 make 2 + 1 + 1 = 4. With
// a.bin, a gap, c.bin, a gap and e.bin the count ends at slot 1 with one file, and slots 2 and 4
// are reported as not sent.
TEST_P(CountImageFilesTest, StopsAtTheFirstEmptySlotAndCountsPackagesTwice) {
    ImageSlots slots;
    for (std::size_t i = 0; i < GetParam().paths.size(); ++i) {
        slots[i].path = GetParam().paths[i];
    }
    EXPECT_EQ(CountImageFiles(slots), GetParam().count);
    EXPECT_EQ(SlotsNotSent(slots), GetParam().notSent);
}

INSTANTIATE_TEST_SUITE_P(
    Slots, CountImageFilesTest,
    ::testing::Values(CountCase{"none", {}, 0, {}},
                      CountCase{"slot 0 empty", {"", "a.bin", "b.pak"}, 0, {1, 2}},
                      CountCase{"slot 1 empty", {"a.bin", "", "c.bin"}, 1, {2}},
                      CountCase{"two gaps", {"a.bin", "", "c.bin", "", "e.bin"}, 1, {2, 4}},
                      CountCase{"only the last slot", {"", "", "", "", "e.bin"}, 0, {4}},
                      CountCase{
                          "five packages", {"a.pak", "b.PAK", "c.pak", "d.pak", "e.pak"}, 10, {}},
                      CountCase{"package and two files", {"a.pak", "b.bin", "c.nb0"}, 4, {}},
                      CountCase{"chain list counts once", {"/x/chain.lst", "b.bin"}, 2, {}}),
    [](const auto& info) {
        std::string name = info.param.what;
        // GoogleTest does not accept spaces in the name of a parameterised test.
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST(OwnerSlotsTest, IndexesOutsideTheFiveSlotsReadAsEmptyAndIgnoreWrites) {
    testing::EventLog log;
    testing::RecordingOwner owner(log);
    // The last valid slot is filled first and read again at the end, so an outside index that was
    // clamped to 4 instead of ignored would show up as x.bin and size 9.
    owner.SetSlotPath(4, "/img/e.bin");
    owner.SetSlotSize(4, 77);
    for (const int outside : {-1, 5, 100}) {
        owner.SetSlotPath(outside, "/img/x.bin");
        owner.SetSlotSize(outside, 9);
        EXPECT_EQ(owner.SlotPath(outside), "");
        EXPECT_EQ(owner.SlotSize(outside), 0u);
    }
    EXPECT_EQ(owner.SlotPath(4), "/img/e.bin");
    EXPECT_EQ(owner.SlotSize(4), 77u);
}

TEST(DownloadStateTest, EveryCodeBelongsToExactlyOneClass) {
    // Together the two lists hold each number from 1 to 16 exactly once; a new state code needs a
    // place in one of them.
    const std::vector<std::int32_t> busy = {1, 2, 3, 4, 5, 6, 9, 12, 13, 14, 15};
    const std::vector<std::int32_t> end = {7, 8, 10, 11, 16};
    for (std::int32_t code = STATE_READY; code <= STATE_PROGRAM_ERROR; ++code) {
        const bool isBusy = std::find(busy.begin(), busy.end(), code) != busy.end();
        const bool isEnd = std::find(end.begin(), end.end(), code) != end.end();
        EXPECT_EQ(IsBusyState(code), isBusy) << code;
        EXPECT_EQ(IsEndState(code), isEnd) << code;
        // Of the end states, STATE_ALL_DONE alone is no failure.
        EXPECT_EQ(IsFailureState(code), isEnd && code != STATE_ALL_DONE) << code;
    }
}

TEST(DeviceRecordTest, ClearRecordLeavesAReadyRecordWithNoContext) {
    DeviceRecord& record = g_deviceRecords[7];
    record.devicePath = "/dev/bus/usb/001/009";
    record.progressBar = 7;
    record.timerId = TIMER_ID_BASE + 7;
    record.bytesSinceTick = 123;
    record.chainNames.store(std::make_shared<const ChainNames>(ChainNames{"NK.bin"}));
    record.currentFileLength = 9;
    record.PublishState(STATE_PROGRAM_ERROR);
    // Pins the numbering of timer ids: the base is 1125, so record 7 has 1125 + 7 = 1132. A
    // cleared record has id 0.
    EXPECT_EQ(record.timerId, 1132u);

    ClearRecord(record);

    EXPECT_EQ(record.devicePath, "");
    EXPECT_EQ(record.timerId, 0u);
    EXPECT_EQ(record.owner, nullptr);
    EXPECT_EQ(record.TakeBytesSinceTick(), 0u);
    EXPECT_EQ(record.chainNames.load(), nullptr);
    EXPECT_EQ(record.currentFileLength, 0u);
    EXPECT_EQ(record.LoadState(), STATE_READY);
}

TEST(DeviceRecordTest, KeepsTheFirstFailureUntilTheNextDownloadBegins) {
    struct {
        const char* what;
        std::vector<std::int32_t> states;
        // STATE_READY here means that no failure was kept.
        std::int32_t kept;
    } const cases[] = {
        {"every group ACK", {4, 14, 15, 4, 14, 15, 11}, STATE_READY},
        {"NAK then ACK", {4, 14, 16, 4, 14, 15, 11}, STATE_PROGRAM_ERROR},
        {"package then NAK", {4, 14, 15, 11, 4, 14, 16, 11}, STATE_PROGRAM_ERROR},
        {"connect error after a package", {4, 14, 15, 11, 7, 4, 14, 15, 11}, STATE_CONNECT_ERROR},
        {"two failures", {8, 16, 10}, STATE_FILE_OPEN_ERROR},
    };
    DeviceRecord& record = g_deviceRecords[6];
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        record.PublishState(STATE_READY);
        // The record still holds the previous row's failure. STATE_READY published after the end
        // mark begins a new download and drops both; otherwise the fourth row would still report
        // the third row's STATE_PROGRAM_ERROR instead of its own STATE_CONNECT_ERROR.
        record.MarkDownloadEnded();
        record.PublishState(STATE_READY);
        EXPECT_FALSE(record.DownloadEnded());
        // Neither STATE_ALL_DONE after a package nor a later group's success clears a kept
        // failure, and a later failure does not replace it: 8, 16, 10 keeps 8.
        for (const std::int32_t state : test.states) {
            record.PublishState(state);
        }
        EXPECT_EQ(record.firstFailure.load(), test.kept);
    }
}

TEST(DeviceRecordTest, CountsTheBytesOfTheFilePartBesidesThoseSinceTheLastTake) {
    SentBytes sent;
    sent.store(0);
    sent.fetch_add(65530);
    // Taking the count empties only the bytes since the last take. The file part's total runs on,
    // so 100 more bytes make 65530 + 100 = 65630 there, while load gives 100.
    EXPECT_EQ(sent.exchange(0), 65530u);
    sent.fetch_add(100);
    EXPECT_EQ(sent.InFilePart(), 65630u);
    EXPECT_EQ(sent.load(), 100u);
    // Unlike exchange, store(0) restarts the file part's total too, so the next 7 bytes read as 7
    // and not 65637.
    sent.store(0);  // the next file part
    sent.fetch_add(7);
    EXPECT_EQ(sent.InFilePart(), 7u);
}

TEST(ReplyTimeoutTest, CountsOnlyAReadInProgrammingLongerThanTheLimit) {
    DeviceRecord& record = g_deviceRecords[5];
    record.PublishState(STATE_PROGRAMMING);
    // The host's pause before its first read is not the device's delay.
    EXPECT_EQ(
        ReplyTimedOut(record, 0.001, std::chrono::steady_clock::now() + std::chrono::hours(1)),
        WaitTimeout::None);
    record.MarkReplyReadStarted();
    // Later checks count from the record's own start time, which makes their results independent
    // of how fast the test runs.
    const auto since = *record.ReplyReadSince();
    record.MarkReplyReadStarted();  // later polls keep the first read's time
    EXPECT_EQ(record.ReplyReadSince(), since);
    // The limit itself is still allowed: exactly 2 s is no timeout, 2001 ms is one.
    EXPECT_EQ(ReplyTimedOut(record, 2.0, since + std::chrono::seconds(2)), WaitTimeout::None);
    EXPECT_EQ(ReplyTimedOut(record, 2.0, since + std::chrono::milliseconds(2001)),
              WaitTimeout::NoReply);
    EXPECT_EQ(ReplyTimedOut(record, 0.001, since + std::chrono::seconds(1)), WaitTimeout::NoReply);
    // Leaving STATE_PROGRAMMING ends the wait, so even an hour after the read began nothing is
    // reported.
    record.PublishState(STATE_PROGRAM_DONE);
    EXPECT_EQ(ReplyTimedOut(record, 2.0, since + std::chrono::hours(1)), WaitTimeout::None);
    // Entering STATE_PROGRAMMING again forgets the earlier read's start; until a new read is
    // marked, no time counts.
    record.PublishState(STATE_PROGRAMMING);  // the next file's wait starts anew
    EXPECT_EQ(ReplyTimedOut(record, 2.0, since + std::chrono::hours(1)), WaitTimeout::None);
}

TEST(ReplyTimeoutTest, CountsEachWriteOnItsOwnInAnyState) {
    DeviceRecord& record = g_deviceRecords[6];
    // None of these states waits for a reply, so a timeout here can come only from the write's own
    // clock, and it is reported as NoDataTaken rather than NoReply.
    for (const DownloadState state : {STATE_SEND_HEADER, STATE_SEND_IMAGE, STATE_FILE_SENT}) {
        SCOPED_TRACE(state);
        record.PublishState(state);
        record.MarkWriteStarted();
        // WriteSince has a value only between MarkWriteStarted and MarkWriteEnded, so it must be
        // read before the write is ended.
        const auto since = *record.WriteSince();
        EXPECT_EQ(ReplyTimedOut(record, 2.0, since + std::chrono::seconds(2)), WaitTimeout::None);
        EXPECT_EQ(ReplyTimedOut(record, 2.0, since + std::chrono::milliseconds(2001)),
                  WaitTimeout::NoDataTaken);
        // A write that has returned is no wait: a slow device that keeps taking data is never
        // stopped, however long its writes take together.
        record.MarkWriteEnded();
        EXPECT_EQ(record.WriteSince(), std::nullopt);
        EXPECT_EQ(ReplyTimedOut(record, 2.0, since + std::chrono::hours(1)), WaitTimeout::None);
    }
    // Entry 6 is shared with the first-failure test, so it is left without this test's state.
    ClearRecord(record);
}

TEST(ReplyTimeoutTest, AcceptsOnlyFiniteLimitsAboveZero) {
    // The upper bound belongs to the range, whereas zero does not.
    for (const double seconds : {0.001, 30.0, REPLY_TIMEOUT_RANGE.high}) {
        EXPECT_TRUE(REPLY_TIMEOUT_RANGE.Contains(seconds)) << seconds;
    }
    // NaN compares false with every number, so a check that only looked for values outside the
    // bounds would let it through.
    for (const double seconds :
         {0.0, -1.0, REPLY_TIMEOUT_RANGE.high * 2, std::numeric_limits<double>::quiet_NaN(),
          std::numeric_limits<double>::infinity()}) {
        EXPECT_FALSE(REPLY_TIMEOUT_RANGE.Contains(seconds)) << seconds;
    }
}

}  // namespace
}  // namespace kestrel
