// Stopping a download at any point: nothing more is written or shown, the link is closed, and the
// record keeps the last state it published.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/constants.h"
#include "engine/download_threads.h"
#include "tests/engine/expected_download.h"
#include "tests/support/download_harness.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_bytes.h"
#include "tests/support/trace.h"
#include "tests/support/wait_until.h"

namespace kestrel::testing {
namespace {

// A plain file of two chunks, a package and a chain list of one image: every kind of group.
void FillMixedSlots(const TempDir& dir, DownloadHarness& h) {
    h.owner.SetSlotPath(0, dir.Write("a.bin", PatternBytes(70000)));
    h.owner.SetSlotPath(1, dir.Write("b.pak", PatternBytes(BOOT_PART_SIZE + 10)));
    h.owner.SetSlotPath(2, dir.Write("chain.lst", "+NK.bin\r\n"));
    // NK.bin gets no slot of its own. It is reached through the chain list, which names it and
    // lies in the same folder.
    dir.Write("NK.bin", BinImage(1, 2, 100));
}

// One reply for the plain file, two for the package and one for the chain list's single image: 1 +
// 2 + 1 = 4.
constexpr int MIXED_REPLIES = 4;

// Checks that after events[last] the download did nothing but close its link, and that the record
// kept the last state it published.
void ExpectNothingButClosingAfter(const DownloadHarness& h, std::size_t last) {
    const std::vector<Event> events = h.log.Events();
    // IndexOf returns the number of events when it finds nothing, so a stop that never happened
    // fails here and does not pass as an empty loop. A fatal failure leaves only this helper, and
    // the calling test goes on.
    ASSERT_LT(last, events.size());
    for (std::size_t i = last + 1; i < events.size(); ++i) {
        EXPECT_EQ(events[i].kind, EventKind::Close) << "after the stop: " << events[i].text;
    }
    const Trace states = h.log.Trace({EventKind::State});
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back(), trace::State(h.record.LoadState()));
}

// The index of the n-th event of this kind (1 for the first).
std::size_t IndexOf(const EventLog& log, EventKind kind, std::size_t n) {
    const std::vector<Event> events = log.Events();
    for (std::size_t i = 0; i < events.size(); ++i) {
        // The kind is compared first, so n goes down only on matching events and reaches zero at
        // the n-th of them.
        if (events[i].kind == kind && --n == 0) {
            return i;
        }
    }
    return events.size();
}

TEST(StopTest, StopDuringAnyPauseEndsTheDownloadThere) {
    TempDir dir;
    // The run without a stop is the reference: it supplies the number of pauses to try and the
    // trace that each stopped run must match up to its stop. It has to end in STATE_ALL_DONE, or
    // the loop would cover only part of a download.
    DownloadHarness full;
    FillMixedSlots(dir, full);
    full.links.ScriptReads(std::vector<ReadStep>(MIXED_REPLIES, Reply("ACK")));
    full.Run();
    const Trace fullTrace = full.log.Trace();
    const std::size_t pauses = full.pacer.PauseCount();
    ASSERT_EQ(full.record.LoadState(), STATE_ALL_DONE);

    for (std::size_t n = 1; n <= pauses; ++n) {
        SCOPED_TRACE("stop at pause " + std::to_string(n));
        DownloadHarness h;
        FillMixedSlots(dir, h);
        h.links.ScriptReads(std::vector<ReadStep>(MIXED_REPLIES, Reply("ACK")));
        h.StopAtPause(n);

        h.Run();

        // The unfiltered trace is used with the same indexes as the events, so this position
        // serves both. The comparison takes in the pause itself, hence the + 1.
        const std::size_t stopAt = IndexOf(h.log, EventKind::Pause, n);
        const Trace trace = h.log.Trace();
        ASSERT_GT(trace.size(), stopAt);
        EXPECT_TRUE(std::equal(trace.begin(), trace.begin() + static_cast<long>(stopAt) + 1,
                               fullTrace.begin()));
        ExpectNothingButClosingAfter(h, stopAt);
        // A stopped download must not begin another pause, even while closing.
        EXPECT_EQ(h.pacer.PauseCount(), n);
    }
}

TEST(StopTest, StopDuringAnyReplyReadEndsTheDownloadInProgramming) {
    TempDir dir;
    for (int n = 1; n <= MIXED_REPLIES; ++n) {
        SCOPED_TRACE("stop during read " + std::to_string(n));
        DownloadHarness h;
        FillMixedSlots(dir, h);
        // The reads before the n-th answer "ACK" and the n-th asks for the stop. For n = 3, two
        // replies arrive and the third wait is cut short, which leaves the record in
        // STATE_PROGRAMMING.
        h.links.ScriptReads(std::vector<ReadStep>(static_cast<std::size_t>(n - 1), Reply("ACK")));
        h.links.ScriptReads({h.StopDuringRead()});

        h.Run();

        ExpectNothingButClosingAfter(h,
                                     IndexOf(h.log, EventKind::Read, static_cast<std::size_t>(n)));
        EXPECT_EQ(h.record.LoadState(), STATE_PROGRAMMING);
    }
}

// A package too short to send (one box, and the download would go on), then a chain list whose
// two images are missing (one box each while the list is read, then two when the first is due).
void FillSlotsWithBoxes(const TempDir& dir, DownloadHarness& h) {
    h.owner.SetSlotPath(0, dir.Write("short.pak", "too short"));
    h.owner.SetSlotPath(1, dir.Write("chain.lst", "+GONE1.bin\r\nGONE2.bin\r\n"));
}

// One box for the short package, two while the list is read and two when the first image is due: 1
// + 2 + 2 = 5. The full run below confirms the sum before any box is chosen for a stop.
constexpr std::size_t BOXES = 5;

TEST(StopTest, StopWhileABoxIsUpShowsNoFurtherBox) {
    TempDir dir;
    DownloadHarness full;
    FillSlotsWithBoxes(dir, full);
    full.Run();
    ASSERT_EQ(full.log.Trace({EventKind::ErrorBox, EventKind::ApplicationBox}).size(), BOXES);

    for (std::size_t n = 1; n <= BOXES; ++n) {
        SCOPED_TRACE("stop during box " + std::to_string(n));
        DownloadHarness h;
        FillSlotsWithBoxes(dir, h);
        h.StopDuringBox(n);

        h.Run();

        const std::vector<Event> events = h.log.Events();
        // Boxes come in two kinds that are numbered together, and IndexOf counts a single kind, so
        // the n-th box is searched for here.
        std::size_t shown = 0;
        std::size_t last = 0;
        for (std::size_t i = 0; i < events.size() && shown < n; ++i) {
            if (events[i].kind == EventKind::ErrorBox ||
                events[i].kind == EventKind::ApplicationBox) {
                ++shown;
                last = i;
            }
        }
        ASSERT_EQ(shown, n);
        ExpectNothingButClosingAfter(h, last);
    }
}

// Both downloads are scripted to block in their first reply read, so each stays in
// STATE_PROGRAMMING until it is told to stop. The threads work on the harnesses' records, links
// and pacers by reference. Each test therefore keeps its DownloadThreads as a local, which is
// destroyed before these members.
class DownloadThreadsStopTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (DownloadHarness* h : {&first, &second}) {
            h->owner.SetSlotPath(0, dir.Write("a.bin", "abc"));
            h->links.ScriptReads({BlockingRead()});
        }
    }
    std::size_t Start(DownloadThreads& threads, DownloadHarness& h) {
        return threads.Start(h.record, h.links, h.pacer, &h.observer).value();
    }

    TempDir dir;
    DownloadHarness first{0};
    DownloadHarness second{1};
};

TEST_F(DownloadThreadsStopTest, StopWakesABlockedReadAndEndsOnlyThatDownload) {
    DownloadThreads threads;
    const std::size_t one = Start(threads, first);
    const std::size_t two = Start(threads, second);
    // Both must have got as far as the reply wait before the stop. An earlier stop would cut the
    // trace short of the Checksum and FailedPoll steps expected below.
    ASSERT_TRUE(WaitUntil([&] {
        return first.record.LoadState() == STATE_PROGRAMMING &&
               second.record.LoadState() == STATE_PROGRAMMING;
    }));

    threads.RequestStop(one);
    ASSERT_TRUE(WaitUntil([&] { return !threads.IsRunning(one); }));
    EXPECT_TRUE(threads.IsRunning(two));
    EXPECT_TRUE(threads.AnyRunning());
    threads.RequestStopAll();
    // The joins come before the logs are compared, so no download is still adding events.
    threads.JoinAll();

    EXPECT_FALSE(threads.AnyRunning());
    for (const DownloadHarness* h : {&first, &second}) {
        // Both downloads leave the same trace, whether stopped singly or with the rest: the woken
        // read counts as a failed poll, and then the link closes.
        const Trace expected = ExpectedTrace(*h)
                                   .Opening()
                                   .NameAndLength()
                                   .Data(3)
                                   .Checksum()
                                   .FailedPoll()
                                   .CloseLink()
                                   .Lines();
        EXPECT_EQ(DownloadTrace(h->log), expected);
        EXPECT_EQ(h->record.LoadState(), STATE_PROGRAMMING);
        EXPECT_EQ(h->links.OpenPipeCount(), 0u);
    }
}

TEST_F(DownloadThreadsStopTest, DestroyingTheThreadsStopsAndJoinsThem) {
    {
        // The inner scope runs the destructor while the read is blocked. The pipes are checked
        // right after it without waiting, so the destructor must have both woken the thread and
        // joined it.
        DownloadThreads threads;
        Start(threads, first);
        ASSERT_TRUE(WaitUntil([&] { return first.record.LoadState() == STATE_PROGRAMMING; }));
    }
    EXPECT_EQ(first.links.OpenPipeCount(), 0u);
    EXPECT_EQ(first.record.LoadState(), STATE_PROGRAMMING);
}

}  // namespace
}  // namespace kestrel::testing
