// Discovery with the USB form against emulated devices: which devices are taken, in which order,
// at most eight, and what the operator is told when one cannot be opened.
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "device/device_access.h"
#include "engine/messages.h"
#include "tests/support/event_log.h"
#include "tests/support/recording_owner.h"
#include "tests/support/temp_dir.h"
#include "tests/support/trace.h"
#include "tests/usb/usb_testbed.h"

namespace kestrel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Runs DeviceAccess::FindDevices on emulated devices and compares its return value, the device
// records it filled and the error boxes it raised. The records start out with this marker as their
// path, so a test can tell entries that were written from those left alone. Devices are added to a
// testbed first, then discovery runs, and their logs show whether a probe opened them. The last
// test does its search in a child process without root rights.
constexpr const char* UNTOUCHED = "untouched";
constexpr uid_t NOBODY = 65534;

class UsbDiscovery : public ::testing::Test {
protected:
    // The owner is built from the log, so log has to stay declared before it.
    UsbDiscovery() : owner(log) {
        for (auto& record : records) {
            record.devicePath = UNTOUCHED;
        }
    }

    // The nodes come back in the order the devices were added, which the tests use to state the
    // order they expect.
    std::vector<std::string> AddDevices(int count, UsbDeviceSetup setup = {}) {
        std::vector<std::string> nodes;
        for (int i = 0; i < count; ++i) {
            nodes.push_back(testbed.AddDevice(setup).Node());
        }
        return nodes;
    }
    std::vector<std::string> Stored(int count) const {
        std::vector<std::string> paths;
        for (int i = 0; i < count; ++i) {
            paths.push_back(records[static_cast<std::size_t>(i)].devicePath);
        }
        return paths;
    }
    // With first equal to the size of the array the range is empty and the result is true, as
    // after a search that filled all the records.
    bool UntouchedFrom(int first) const {
        return std::all_of(records.begin() + first, records.end(), [](const DeviceRecord& record) {
            return record.devicePath == UNTOUCHED;
        });
    }
    std::vector<std::string> Boxes() const { return log.Trace({EventKind::ErrorBox}); }

    UsbTestbed testbed;
    EventLog log;
    RecordingOwner owner;
    std::array<DeviceRecord, MAX_DEVICES> records;
    // The second option is the root folder of the file forms. Left empty, it limits the search to
    // USB devices.
    DeviceAccess usbOnly{DeviceAccessOptions{true, std::nullopt}};
};

TEST_F(UsbDiscovery, TakesTheMarkedDevicesUpToEight) {
    struct Case {
        int count;
        int stored;
    };
    // The records are not reset between cases, so the counts have to grow. Were nine devices tried
    // before two, the records from the third on would still hold old paths and UntouchedFrom(2)
    // would fail.
    for (const Case c : {Case{0, 0}, Case{2, 2}, Case{9, 8}}) {
        // A testbed for each case keeps the devices of the case before out of the search; the
        // fixture's own testbed stays empty in this test.
        UsbTestbed bed;
        std::vector<EmulatedUsbDevice*> devices;
        for (int i = 0; i < c.count; ++i) {
            devices.push_back(&bed.AddDevice({}));
        }
        DeviceAccess access(DeviceAccessOptions{true, std::nullopt});

        ASSERT_EQ(access.FindDevices(owner, records), c.stored) << c.count << " devices";

        // The testbed learns of opens in the order they were made, a little later.
        for (int i = 0; i < c.stored; ++i) {
            EmulatedUsbDevice& device = *devices[static_cast<std::size_t>(i)];
            EXPECT_EQ(records[static_cast<std::size_t>(i)].devicePath, device.Node());
            EXPECT_TRUE(device.WaitFor([](const UsbDeviceLog& seen) { return seen.opens == 1; }))
                << "the probe opens device " << i;
        }
        // Only the last case gets here: of nine devices, the one at index 8 finds no record left.
        for (int i = c.stored; i < c.count; ++i) {
            EXPECT_EQ(devices[static_cast<std::size_t>(i)]->Log().opens, 0)
                << "device " << i << " is never probed";
        }
        EXPECT_TRUE(UntouchedFrom(c.stored));
    }
    EXPECT_THAT(Boxes(), IsEmpty());
}

TEST_F(UsbDiscovery, PassesOverDevicesThatUdevDidNotMark) {
    UsbDeviceSetup unmarked;
    unmarked.marked = false;
    const auto first = AddDevices(1);
    // The unmarked device sits between two marked ones, so the search has to go on past it, and
    // without an error box.
    AddDevices(1, unmarked);
    const auto second = AddDevices(1);

    ASSERT_EQ(usbOnly.FindDevices(owner, records), 2);
    EXPECT_THAT(Stored(2), ElementsAre(first[0], second[0]));
    EXPECT_THAT(Boxes(), IsEmpty());
}

TEST_F(UsbDiscovery, TakesDevicesByBusThenPortPath) {
    // Added so that neither node numbers nor sysfs names sort them right.
    const char* ports[][2] = {{"2", "1"}, {"1", "10"}, {"1", "2"}, {"1", "1.3"}, {"1", "1"}};
    std::vector<std::string> nodes;
    for (const auto& [bus, port] : ports) {
        UsbDeviceSetup setup;
        setup.bus = std::atoi(bus);
        setup.ports = port;
        nodes.push_back(testbed.AddDevice(setup).Node());
    }

    ASSERT_EQ(usbOnly.FindDevices(owner, records), 5);
    // The expected order is the exact reverse of the order of adding. Port numbers compare as
    // numbers: as text, 1-10 would come before 1-2. A hub's port follows its parent, so 1-1.3
    // comes between 1-1 and 1-2, and the bus counts first, which puts 2-1 last.
    EXPECT_THAT(Stored(5), ElementsAre(nodes[4], nodes[3], nodes[2], nodes[1], nodes[0]));
    std::vector<std::string> portPaths;
    for (const DeviceEntry& entry : usbOnly.ListDevices()) {
        EXPECT_EQ(entry.form, "usb");
        portPaths.push_back(entry.usbPortPath);
    }
    EXPECT_THAT(portPaths, ElementsAre("1-1", "1-1.3", "1-2", "1-10", "2-1"));
}

TEST_F(UsbDiscovery, AProbeThatFailsAfterTwoEndsDiscoveryWithOneBox) {
    UsbDeviceSetup noNode;
    noNode.hasNode = false;
    const auto good = AddDevices(2);
    AddDevices(1, noNode);
    EmulatedUsbDevice& later = testbed.AddDevice({});

    // The failed third probe does not undo the first two: the call still returns 2, and the device
    // after the failure is not opened.
    ASSERT_EQ(usbOnly.FindDevices(owner, records), 2);

    EXPECT_THAT(Stored(2), ElementsAreArray(good));
    EXPECT_TRUE(UntouchedFrom(2));
    EXPECT_EQ(later.Log().opens, 0);
    EXPECT_THAT(Boxes(), ElementsAre(trace::ErrorBox(NO_DEVICE_ROW, TEXT_CANNOT_OPEN_FILE,
                                                     TITLE_FILE_ERROR)));
}

TEST_F(UsbDiscovery, UsbDevicesComeBeforeTheFileFormsEightInAll) {
    const auto usb = AddDevices(6);
    TempDir root;
    const auto classFolder = root.Path() / DEVICE_INTERFACE_CLASS;
    // Six USB devices and three folders make nine candidates for eight places, so dev0 and dev1
    // are stored and dev2 drops out.
    for (const char* name : {"dev0", "dev1", "dev2"}) {
        std::filesystem::create_directories(classFolder / name);
        // A device folder holds its pipe "PIPE01".
        root.Write(std::string(DEVICE_INTERFACE_CLASS) + "/" + name + "/PIPE01", "");
    }
    DeviceAccess both(DeviceAccessOptions{true, root.Path().string()});

    ASSERT_EQ(both.FindDevices(owner, records), MAX_DEVICES);

    std::vector<std::string> expected = usb;
    // The path stored for a file form is the device folder, not the pipe file in it.
    expected.push_back((classFolder / "dev0").string());
    expected.push_back((classFolder / "dev1").string());
    EXPECT_THAT(Stored(MAX_DEVICES), ElementsAreArray(expected));
}

// Runs as an unprivileged user: root may open any node. The child re-runs this test from its
// start, so the testbed it uses is its own.
void DropRootPrivileges() {
    // The groups go first, because once setuid has given up root the process may no longer change
    // them. A process that is not root skips all three calls.
    if (geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(NOBODY) != 0 || setuid(NOBODY) != 0)) {
        std::fprintf(stderr, "cannot drop root privileges\n");
        // Any exit code but 0 fails the EXPECT_EXIT below, so the test cannot pass while still
        // running as root.
        std::_Exit(2);
    }
}

TEST_F(UsbDiscovery, ANodeThatMayNotBeOpenedIsToldWithTheUdevRuleThatGrantsIt) {
    // This style starts the test program anew for the child instead of only forking, since a fork
    // would not carry over the testbed's worker thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    UsbDeviceSetup plainNode;
    plainNode.answersIoctls = false;
    const auto nodes = AddDevices(1, plainNode);
    // Readable for the unprivileged user, but not writable.
    std::filesystem::permissions(testbed.RealPath(""), std::filesystem::perms::owner_all |
                                                           std::filesystem::perms::group_read |
                                                           std::filesystem::perms::group_exec |
                                                           std::filesystem::perms::others_read |
                                                           std::filesystem::perms::others_exec);
    chmod(testbed.RealPath(nodes[0]).c_str(), 0444);
    // umockdev's own socket, which every emulated open connects to.
    chmod(testbed.RealPath("/ioctl/_default").c_str(), 0777);

    // Used as a regular expression, hence the escaped dot. The node name comes from the parent's
    // testbed while the output comes from the child's, so both runs must give the device the same
    // node.
    const std::string advice =
        "Permission denied on " + nodes[0] + ": install the udev rule " + "60-kestrel\\.rules";
    EXPECT_EXIT(
        {
            DropRootPrivileges();
            const int found = usbOnly.FindDevices(owner, records);
            std::string boxes;
            for (const std::string& box : Boxes()) {
                // The separator lets the pattern below ask for two boxes in order: first the one
                // saying that the file cannot be opened, then the one with the advice. The leading
                // 0 is the number of devices found.
                boxes += box + " | ";
            }
            std::fprintf(stderr, "%d: %s\n", found, boxes.c_str());
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0),
        "0: .*" + std::string(TEXT_CANNOT_OPEN_FILE) + ".* \\| .*" + advice);
}

}  // namespace
}  // namespace kestrel::testing
