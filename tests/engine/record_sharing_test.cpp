// The record shared without locks: a download thread publishes while a monitor thread reads the
// state with acquire order and takes bytesSinceTick, as the window's timer does. Meaningful under
// ThreadSanitizer; the counts hold under any build.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/download_threads.h"
#include "engine/real_pacer.h"
#include "tests/support/download_harness.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_bytes.h"

namespace kestrel::testing {
namespace {

// Every pause a ten-thousandth of its length: the download runs in about a millisecond of pauses
// while still handing the processor to the monitor between its writes.
constexpr double TINY_PACE = 0.0001;
constexpr std::size_t FILE_LENGTH = 40 * 65530 + 123;

TEST(RecordSharingTest, MonitorCountsEveryByteOnceAndSeesTheContextOfEachState) {
    TempDir dir;
    DownloadHarness plain(0);
    DownloadHarness chain(1);
    plain.owner.SetSlotPath(0, dir.Write("a.bin", PatternBytes(FILE_LENGTH)));
    chain.owner.SetSlotPath(0, dir.Write("chain.lst", "+NK.bin\r\nEBOOT.nb0\r\n"));
    dir.Write("NK.bin", BinImage(1, 2, 3 * 65530));
    dir.Write("EBOOT.nb0", BinImage(3, 4, 2 * 65530));
    plain.links.ScriptReads({Reply("ACK")});
    chain.links.ScriptReads({Reply("ACK")});
    RealPacer pacer(TINY_PACE);

    std::atomic<bool> downloadsDone{false};
    std::uint64_t bytesCounted = 0;
    int contextFaults = 0;
    std::jthread monitor([&] {
        const auto watch = [&](DeviceRecord& record, bool countBytes) {
            const std::int32_t state = record.LoadState();
            const std::uint32_t taken = record.TakeBytesSinceTick();
            if (countBytes) {
                bytesCounted += taken;
            }
            if (state == STATE_SEND_IMAGE && countBytes &&
                record.currentFileLength.load(std::memory_order_relaxed) != FILE_LENGTH) {
                ++contextFaults;
            }
            if (state == STATE_SEND_CHAIN_IMAGE) {
                const auto names = record.chainNames.load();
                const int entry = record.currentChainEntry.load(std::memory_order_relaxed);
                // The table may be released once the last image is sent; a state still at 13
                // after the reads says that it was not.
                const bool stillSending = record.LoadState() == STATE_SEND_CHAIN_IMAGE;
                if (stillSending &&
                    (!names || entry < 0 || static_cast<std::size_t>(entry) >= names->size())) {
                    ++contextFaults;
                }
            }
        };
        while (!downloadsDone.load(std::memory_order_acquire)) {
            watch(plain.record, true);
            watch(chain.record, false);
            std::this_thread::yield();
        }
    });
    {
        DownloadThreads threads;
        threads.Start(plain.record, plain.links, pacer, &plain.observer);
        threads.Start(chain.record, chain.links, pacer, &chain.observer);
        threads.JoinAll();
    }
    downloadsDone.store(true, std::memory_order_release);
    monitor.join();
    bytesCounted += plain.record.TakeBytesSinceTick();

    EXPECT_EQ(bytesCounted, FILE_LENGTH);
    EXPECT_EQ(contextFaults, 0);
    EXPECT_EQ(plain.record.LoadState(), STATE_ALL_DONE);
    EXPECT_EQ(chain.record.LoadState(), STATE_ALL_DONE);
}

}  // namespace
}  // namespace kestrel::testing
