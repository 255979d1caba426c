// A download thread whose work throws ends that download as a connection failure with the
// reason, and the process, its other downloads and the link go on as after any failure.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/download_threads.h"
#include "engine/messages.h"
#include "tests/support/download_harness.h"
#include "tests/support/temp_dir.h"
#include "tests/support/trace.h"
#include "tests/support/wait_until.h"

namespace kestrel::testing {
namespace {

// Runs downloads on real DownloadThreads against a scripted link whose read throws, then checks
// the record and the logged boxes. The first test goes through the kinds of exception and the
// reason each one shows; the second also makes the box throw. Both wait until no thread runs
// before they look at the results.
struct BrokenCase {
    const char* name;
    std::function<void()> breakOff;
    std::string reason;
};

TEST(BrokenDownloadTest, AThrowingReadEndsTheDownloadAsAConnectionFailure) {
    // Only the runtime_error's own text reaches the box; bad_alloc and a thrown int, which is no
    // std::exception, get fixed texts.
    const BrokenCase cases[] = {
        {"memory", [] { throw std::bad_alloc(); }, std::string(TEXT_NO_MEMORY)},
        {"an error with a reason", [] { throw std::runtime_error("no buffer"); }, "no buffer"},
        {"anything else", [] { throw 7; }, std::string(TEXT_UNKNOWN_FAILURE)},
    };
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        DownloadHarness h;
        h.owner.SetSlotPath(0, dir.Write("a.bin", "abc"));
        // The exception leaves the read that would have brought the reply, so it starts inside the
        // download thread's own work.
        h.links.ScriptReads({During(Reply("ACK"), c.breakOff)});
        bool returned = false;
        {
            // The inner block ends this object before the checks, so the plain bool set by the
            // callback is not read while it still exists.
            DownloadThreads threads;
            ASSERT_TRUE(threads.Start(h.record, h.links, h.pacer, &h.observer, FileSystemImages(),
                                      [&] { returned = true; }));
            ASSERT_TRUE(WaitUntil([&] { return !threads.AnyRunning(); }));
        }
        EXPECT_TRUE(returned);
        EXPECT_TRUE(h.record.DownloadEnded());
        EXPECT_EQ(h.record.LoadState(), STATE_CONNECT_ERROR);
        EXPECT_EQ(h.record.firstFailure.load(), STATE_CONNECT_ERROR);
        // Both kinds of box are traced, so the comparison also fails on a second box or an
        // application box.
        const std::vector<std::string> boxes =
            h.log.Trace({EventKind::ErrorBox, EventKind::ApplicationBox});
        EXPECT_EQ(boxes,
                  std::vector<std::string>{trace::ErrorBox(
                      h.Row(), Filled(TEXT_DOWNLOAD_BROKE_OFF, {c.reason}), TITLE_CONNECT_ERROR)});
    }
}

TEST(BrokenDownloadTest, ABoxThatCannotBeShownStillLeavesTheFailure) {
    TempDir dir;
    DownloadHarness h;
    h.owner.SetSlotPath(0, dir.Write("a.bin", "abc"));
    h.links.ScriptReads({During(Reply("ACK"), [] { throw std::bad_alloc(); })});
    // The failure is now met by a second exception, from the box that reports it; the state and
    // firstFailure must hold all the same.
    h.owner.DuringBox(1, [] { throw std::bad_alloc(); });
    DownloadThreads threads;
    ASSERT_TRUE(threads.Start(h.record, h.links, h.pacer, &h.observer));
    ASSERT_TRUE(WaitUntil([&] { return !threads.AnyRunning(); }));
    threads.JoinAll();

    EXPECT_EQ(h.record.LoadState(), STATE_CONNECT_ERROR);
    EXPECT_EQ(h.record.firstFailure.load(), STATE_CONNECT_ERROR);
    // The box is logged although it threw, and it is not tried again.
    EXPECT_EQ(h.log.Trace({EventKind::ErrorBox}).size(), 1u);
}

}  // namespace
}  // namespace kestrel::testing
