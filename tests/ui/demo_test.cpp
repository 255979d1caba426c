// The demo as the program starts it: its samples in the slots, and the first Download writes every
// kind into each of its simulated devices.
#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <optional>

#include "device/device_access.h"
#include "engine/real_pacer.h"
#include "tests/support/done.h"
#include "ui/demo_devices.h"
#include "ui/kestrel_dlg.h"
#include "ui/resource_ids.h"
#include "window_fixture.h"

namespace kestrel::test {
namespace {

// Runs a whole demo in one process: simulated devices are started under the demo's own root, a
// DeviceAccess is opened on that root, and a real window downloads the sample files to them. The
// demo must have started before the window looks for devices, and the global records are cleared
// first so that no row shows an earlier test's state. Devices and pacer share one pace.
constexpr int WAIT_MS = 30000;
constexpr double PACE = 0.01;
constexpr int DEVICES = 3;

TEST(Demo, OpensWithTheSamplesInItsSlotsAndItsFirstDownloadCompletesOnEveryDevice) {
    for (DeviceRecord& record : g_deviceRecords) {
        ClearRecord(record);
    }
    DemoDevices demo(DEVICES, PACE, std::nullopt);
    ASSERT_TRUE(testing::Done(demo.Started()));
    DeviceAccess access(DeviceAccessOptions{false, demo.DeviceRoot()}, std::nullopt);
    RealPacer pacer(PACE);
    CKestrelDlg window(access, pacer);
    window.SetStartingSlots(demo.SamplePaths());
    window.Create();
    window.show();

    ASSERT_EQ(demo.SamplePaths().size(), 3u);
    for (int slot = 0; slot < MAX_SLOTS; ++slot) {
        // Three samples fill slots 0 to 2; from slot 3 on, each path must be empty.
        const std::string expected = slot < 3 ? demo.SamplePaths()[slot] : "";
        EXPECT_EQ(window.GetDlgItemText(PATH_IDS[slot]).toStdString(), expected) << slot;
    }
    ASSERT_TRUE(window.GetDlgItem(IDC_DOWNLOAD)->isEnabled());
    // Watches from before the download, so a box raised at any point of it fails the last check.
    const BoxWatcher boxes;

    window.OnDownload();
    for (int row = 0; row < DEVICES; ++row) {
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return window.GetDlgItemText(STATE_IDS[row]) == "All Files Download Complete"; },
            WAIT_MS))
            << "row " << row << " shows " << window.GetDlgItemText(STATE_IDS[row]).toStdString();
    }
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return window.GetDlgItem(IDC_DOWNLOAD)->isEnabled(); }, WAIT_MS));
    // Rows count from zero, so this is the fourth row, the first one without a device, and the run
    // must have left it alone.
    EXPECT_EQ(window.GetDlgItemText(STATE_IDS[DEVICES]), "Ready");
    EXPECT_TRUE(boxes.Seen().empty());
}

}  // namespace
}  // namespace kestrel::test
