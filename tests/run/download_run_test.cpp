// The starts of a run: spaced on the pacer away from the caller's thread, cut short by a stop.
#include <gtest/gtest.h>
#include <signal.h>

#include "engine/device_link.h"
#include "run/download_run.h"
#include "tests/support/event_log.h"
#include "tests/support/fake_link_backend.h"
#include "tests/support/recording_owner.h"
#include "tests/support/virtual_pacer.h"
#include "tests/support/wait_until.h"

namespace kestrel::testing {
namespace {

constexpr int DEVICES = 3;

TEST(DownloadRunTest, StartsAwayFromTheCallerAndAStopEndsTheStartingAtOnce) {
    EventLog log;
    std::stop_source linkStop;
    FakeLinkBackend links(log, linkStop);
    RecordingOwner owner(log);
    VirtualPacer pacer(log);
    // Every pause lasts until it is stopped, as a slow pace's start spacing would.
    pacer.HoldWhile([] { return true; });
    std::array<DeviceRecord, MAX_DEVICES> records;
    std::vector<DeviceEntry> listed;
    for (int row = 0; row < DEVICES; ++row) {
        records[static_cast<std::size_t>(row)].devicePath = "/dev" + std::to_string(row);
        listed.push_back({"fake", records[static_cast<std::size_t>(row)].devicePath, "", ""});
        // Each download ends at its first open, so only the starting keeps the run going.
        links.FailOpen(PipePath(listed.back().devicePath, PIPE_OUT_NAME));
    }
    run::DownloadRun downloads("test", 1.0, std::nullopt, owner);
    downloads.AddDevices(records, DEVICES, listed, links);

    downloads.StartDevices(pacer, std::make_shared<HeldImages>(), nullptr);

    // Every row is its device's at once; the first device is started, the next waits its turn.
    for (int row = 0; row < DEVICES; ++row) {
        EXPECT_EQ(records[static_cast<std::size_t>(row)].owner, &owner) << row;
    }
    ASSERT_TRUE(WaitUntil([&] { return records[0].DownloadEnded(); }));
    EXPECT_TRUE(downloads.AnyRunning());
    EXPECT_FALSE(records[1].DownloadEnded());

    EXPECT_TRUE(downloads.Interrupt());
    downloads.Join();
    EXPECT_FALSE(downloads.AnyRunning());
    const report::RunReport report =
        downloads.End(downloads.Judge(ImageSlots{}, /*interrupted=*/true), SIGTERM);
    ASSERT_EQ(report.devices.size(), static_cast<std::size_t>(DEVICES));
    for (const report::DeviceReport& device : report.devices) {
        EXPECT_EQ(device.run.interrupted, device.run.row != 0) << device.run.row;
    }
    EXPECT_TRUE(report.interrupted);
    EXPECT_EQ(report.exitStatus, 143);
}

}  // namespace
}  // namespace kestrel::testing
