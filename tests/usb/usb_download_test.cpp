// Whole downloads over libusb to an emulated device that runs the simulator's boot loader: the
// stream arrives byte for byte; an unplug or a stop in the middle ends the download cleanly.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "device/device_access.h"
#include "engine/download_threads.h"
#include "engine/messages.h"
#include "engine/real_pacer.h"
#include "engine/reply_timeout.h"
#include "host_stream.h"
#include "sim/boot_loader.h"
#include "tests/support/event_log.h"
#include "tests/support/recording_observer.h"
#include "tests/support/recording_owner.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_bytes.h"
#include "tests/support/trace.h"
#include "tests/support/wait_until.h"
#include "tests/usb/usb_testbed.h"

namespace kestrel::testing {
namespace {

using namespace std::chrono_literals;
using sim::testing::HostStream;
using ::testing::ElementsAre;

// Every protocol pause at a hundredth of its length.
constexpr double PACE_FACTOR = 0.01;
constexpr std::uint8_t IN_ENDPOINT = 0x81;

// The emulated device's logic: the boot loader reads each OUT URB, and the pieces of each reply
// it decides go back as IN packets, one piece each.
class BootLoaderDevice {
public:
    // staleReply: sent back for the first bytes the device takes, as a late reply of an earlier
    // run would be.
    BootLoaderDevice(EmulatedUsbDevice& device, const sim::BootLoaderFaults& faults,
                     std::string staleReply = {})
        : m_loader(faults), m_staleReply(std::move(staleReply)) {
        device.SetLogic([this](std::span<const std::uint8_t> bytes) {
            std::lock_guard lock(m_mutex);
            m_loader.Feed(bytes);
            ReplyPieces pieces;
            if (!m_staleReply.empty()) {
                pieces.push_back(AsBytes(std::exchange(m_staleReply, {})));
            }
            while (const auto reply = m_loader.TakeReply()) {
                for (const std::string& piece : reply->pieces) {
                    pieces.push_back(AsBytes(piece));
                }
            }
            return pieces;
        });
    }
    std::vector<sim::ReceivedGroup> Groups() const {
        std::lock_guard lock(m_mutex);
        return m_loader.Groups();
    }

private:
    mutable std::mutex m_mutex;
    sim::BootLoader m_loader;
    std::string m_staleReply;
};

sim::BootLoaderFaults NakToGroup(int group) {
    sim::BootLoaderFaults faults;
    faults.nakGroup = group;
    return faults;
}

class UsbDownload : public ::testing::Test {
protected:
    explicit UsbDownload(const UsbDeviceSetup& setup = {})
        : owner(log), device(testbed.AddDevice(setup)) {}
    // Every test waits for its download's end: no download thread may still run when it is over.
    ~UsbDownload() override {
        EXPECT_FALSE(threads.AnyRunning()) << "a download thread still runs";
    }

    // Finds the device and starts its download thread on the USB form's links, with the boot
    // loader behind the device.
    void Start(const sim::BootLoaderFaults& faults = {}, std::string staleReply = {}) {
        loader.emplace(device, faults, std::move(staleReply));
        ASSERT_EQ(access.FindDevices(owner, records), 1);
        DeviceRecord& record = records[0];
        FillRecord(record, 0, owner);
        threads.Start(record, access.Links(), pacer, &observer);
    }
    // Whether the download thread has returned. If not within a generous limit, the device is
    // unplugged so that a transfer stuck in flight ends and the test fails instead of hanging.
    bool Finished() {
        if (WaitUntil([this] { return !threads.AnyRunning(); })) {
            return true;
        }
        device.Unplug();
        return false;
    }
    Bytes Received() const {
        Bytes bytes;
        for (const OutUrb& urb : device.Log().outUrbs) {
            bytes.insert(bytes.end(), urb.bytes.begin(), urb.bytes.end());
        }
        return bytes;
    }
    // The download has begun to read the reply to its file (and not, before the checksum, what
    // might wait on the pipe).
    bool WaitForReplyRead() {
        return WaitUntil([this] {
            return records[0].LoadState() == STATE_PROGRAMMING && device.Log().pendingIn == 1;
        });
    }
    // Stops the download while it waits for a reply the device cannot give, and checks that it
    // ends there with its link closed.
    void StopInReplyWait() {
        threads.RequestStopAll();
        ASSERT_TRUE(Finished());
        EXPECT_EQ(records[0].LoadState(), STATE_PROGRAMMING);
        EXPECT_TRUE(device.WaitFor([](const UsbDeviceLog& seen) { return seen.openClients == 0; }));
        EXPECT_TRUE(log.Trace({EventKind::ErrorBox, EventKind::ApplicationBox}).empty());
    }

    TempDir dir;
    UsbTestbed testbed;
    EventLog log;
    RecordingOwner owner;
    RecordingObserver observer{log};
    EmulatedUsbDevice& device;
    std::optional<BootLoaderDevice> loader;
    std::array<DeviceRecord, MAX_DEVICES> records;
    DeviceAccess access{DeviceAccessOptions{true, std::nullopt}};
    RealPacer pacer{PACE_FACTOR};
    // Last: joined before the links, records and owner go.
    DownloadThreads threads;
};

TEST_F(UsbDownload, PlainFilePackageAndChainListArriveByteForByte) {
    const Bytes image = PatternBytes(CHUNK_SIZE + 1000, 1);
    const Bytes package = PatternBytes(BOOT_PART_SIZE + 5000, 2);
    const Bytes boot = BinImage(0x80000, {{0x80000, PatternBytes(3000, 3)}});
    const Bytes kernel =
        BinImage(0x90000, {{0x90000, PatternBytes(CHUNK_SIZE, 4)}, {0xA0000, PatternBytes(7, 5)}});
    const std::string list = "+EBOOT.bin\r\nNK.bin\r\n";
    owner.SetSlotPath(0, dir.Write("nk.nb0", image));
    owner.SetSlotPath(1, dir.Write("os.pak", package));
    owner.SetSlotPath(2, dir.Write("img/chain.lst", list));
    dir.Write("img/EBOOT.bin", boot);
    dir.Write("img/NK.bin", kernel);
    Start();
    ASSERT_TRUE(Finished());

    EXPECT_EQ(records[0].LoadState(), STATE_ALL_DONE);
    const Bytes expected =
        HostStream(4)
            .PlainGroup("nk.nb0", image)
            .Package(package)
            .ChainGroup(static_cast<std::uint32_t>(list.size()), {{"EBOOT", boot}, {"NK", kernel}})
            .Stream();
    EXPECT_EQ(DescribeDifference(Received(), expected), "");
    const auto groups = loader->Groups();
    ASSERT_EQ(groups.size(), 4u);
    for (const sim::ReceivedGroup& group : groups) {
        EXPECT_TRUE(group.complete) << group.name;
        EXPECT_EQ(group.checksumReceived, group.checksumComputed) << group.name;
        EXPECT_EQ(group.reply, "ACK") << group.name;
    }
    EXPECT_TRUE(device.WaitFor([](const UsbDeviceLog& seen) { return seen.openClients == 0; }));
    EXPECT_TRUE(log.Trace({EventKind::ErrorBox, EventKind::ApplicationBox}).empty());
}

TEST_F(UsbDownload, AReplyInPiecesAndANakAreTakenAsSent) {
    owner.SetSlotPath(0, dir.Write("a.bin", PatternBytes(100, 1)));
    owner.SetSlotPath(1, dir.Write("b.bin", PatternBytes(200, 2)));
    sim::BootLoaderFaults faults;
    faults.splitReply = true;
    faults.nakGroup = 0;

    Start(faults);
    ASSERT_TRUE(Finished());

    EXPECT_EQ(records[0].LoadState(), STATE_ALL_DONE);
    const auto groups = loader->Groups();
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].reply, "NAK");
    EXPECT_EQ(groups[1].reply, "ACK");
    // Each piece came in a read of its own.
    EXPECT_GE(device.Log().inEndpoints.size(), 4u);
}

struct UnplugCase {
    const char* name;
    bool inReplyWait;
};

class UsbUnplug : public UsbDownload, public ::testing::WithParamInterface<UnplugCase> {};

TEST_P(UsbUnplug, EndsTheDownloadAtOnceWithTheConnectError) {
    const Bytes image = PatternBytes(3 * CHUNK_SIZE, 1);
    owner.SetSlotPath(0, dir.Write("nk.nb0", image));
    const Bytes wholeStream = HostStream(1).PlainGroup("nk.nb0", image).Stream();
    sim::BootLoaderFaults faults;
    faults.silent = GetParam().inReplyWait;
    if (!GetParam().inReplyWait) {
        device.UnplugAfterOutBytes(wholeStream.size() / 2);
    }

    Start(faults);
    if (GetParam().inReplyWait) {
        ASSERT_TRUE(WaitForReplyRead());
        device.Unplug();
    }

    // No stop is asked for: the unplug alone ends the download.
    ASSERT_TRUE(Finished());
    EXPECT_EQ(records[0].LoadState(), STATE_CONNECT_ERROR);
    EXPECT_THAT(log.Trace({EventKind::ErrorBox}),
                ElementsAre(trace::ErrorBox(0, TEXT_DEVICE_WENT_AWAY, TITLE_CONNECT_ERROR)));
    const Bytes received = Received();
    EXPECT_LE(received.size(), wholeStream.size());
    EXPECT_TRUE(std::equal(received.begin(), received.end(), wholeStream.begin()));
    EXPECT_EQ(loader->Groups().at(0).complete, GetParam().inReplyWait);
}

INSTANTIATE_TEST_SUITE_P(Usb, UsbUnplug,
                         ::testing::Values(UnplugCase{"InTheMiddleOfAFile", false},
                                           UnplugCase{"InTheReplyWait", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UsbDownload, AStopDuringABlockedReadCancelsItAtOnce) {
    owner.SetSlotPath(0, dir.Write("nk.nb0", PatternBytes(1000, 1)));
    sim::BootLoaderFaults faults;
    faults.silent = true;

    Start(faults);
    ASSERT_TRUE(WaitForReplyRead());
    // Each look for stale bytes that found none ended in a discard of its own.
    const int discardsBefore = device.Log().discards;
    StopInReplyWait();

    const UsbDeviceLog seen = device.Log();
    EXPECT_EQ(seen.discards, discardsBefore + 1);
    EXPECT_EQ(seen.releases, 1);
}

// A late reply of an earlier run, on the USB form: it is read away with a warning, and the two
// files get the replies the device gave them, "ACK" and "NAK".
struct StaleReplyCase {
    const char* name;
    // Waiting in the device before the link is opened; otherwise sent once it takes the header.
    bool waitingAtOpen;
    // The device takes no data while its reply waits, as a boot loader that does one thing at a
    // time: without the reply read away, the download would wait on its first write for good.
    bool noDataWhileReplying;
};

class UsbStaleReply : public UsbDownload, public ::testing::WithParamInterface<StaleReplyCase> {};

TEST_P(UsbStaleReply, IsReadAwayAndNeverTakenForTheReply) {
    owner.SetSlotPath(0, dir.Write("a.bin", PatternBytes(100, 1)));
    owner.SetSlotPath(1, dir.Write("b.bin", PatternBytes(200, 2)));
    if (GetParam().noDataWhileReplying) {
        device.TakeNoDataWhileReplying();
    }
    if (GetParam().waitingAtOpen) {
        device.QueueReply({AsBytes("ACK")});
    }

    Start(NakToGroup(1), GetParam().waitingAtOpen ? "" : "ACK");
    ASSERT_TRUE(Finished());

    EXPECT_EQ(records[0].LoadState(), STATE_ALL_DONE);
    EXPECT_EQ(records[0].firstFailure.load(), STATE_PROGRAM_ERROR);
    const auto groups = loader->Groups();
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].reply, "ACK");
    EXPECT_EQ(groups[1].reply, "NAK");
    EXPECT_THAT(log.Trace({EventKind::StaleBytes}), ElementsAre(trace::StaleBytes("ACK", 3)));
}

INSTANTIATE_TEST_SUITE_P(
    Usb, UsbStaleReply,
    ::testing::Values(StaleReplyCase{"WaitingInADeviceThatTakesNoDataMeanwhile", true, true},
                      StaleReplyCase{"SentDuringTheHeaderByADeviceThatTakesData", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The reply limit's watch, as both front ends keep it: a write the device does not take runs out
// of the limit, and the stop cancels the transfer in flight.
TEST_F(UsbDownload, AWriteTheDeviceDoesNotTakeRunsOutOfTheLimitAndIsCancelledByTheStop) {
    owner.SetSlotPath(0, dir.Write("a.bin", PatternBytes(100, 1)));
    device.HoldWrites();
    constexpr double LIMIT_SECONDS = 0.2;

    Start();
    ASSERT_TRUE(WaitUntil([this] {
        return ReplyTimedOut(records[0], LIMIT_SECONDS, std::chrono::steady_clock::now()) ==
               WaitTimeout::NoDataTaken;
    }));
    EXPECT_EQ(device.Log().pendingOut, 1);
    threads.RequestStopAll();
    ASSERT_TRUE(Finished());

    EXPECT_EQ(records[0].LoadState(), STATE_SEND_HEADER);
    EXPECT_EQ(records[0].WriteSince(), std::nullopt);
    EXPECT_EQ(device.Log().pendingOut, 0);
    EXPECT_TRUE(device.WaitFor([](const UsbDeviceLog& seen) { return seen.openClients == 0; }));
    EXPECT_TRUE(log.Trace({EventKind::ErrorBox, EventKind::ApplicationBox}).empty());
}

UsbDeviceSetup EndpointsTheOtherWayRound() {
    UsbDeviceSetup setup;
    setup.endpoints = {{0x02}, {0x81}};
    return setup;
}

class UsbDownloadToAMismatchedDevice : public UsbDownload {
protected:
    UsbDownloadToAMismatchedDevice() : UsbDownload(EndpointsTheOtherWayRound()) {}
};

TEST_F(UsbDownloadToAMismatchedDevice,
       EndpointsTheOtherWayRoundAreAConnectErrorWithNothingWritten) {
    owner.SetSlotPath(0, dir.Write("nk.nb0", PatternBytes(1000, 1)));
    Start();
    ASSERT_TRUE(Finished());

    EXPECT_EQ(records[0].LoadState(), STATE_CONNECT_ERROR);
    EXPECT_EQ(log.Trace({EventKind::ErrorBox}), std::vector<std::string>{trace::ErrorBox(
                                                    0, TEXT_CHECK_USB_CABLE, TITLE_CONNECT_ERROR)});
    const UsbDeviceLog seen = device.Log();
    EXPECT_TRUE(seen.outUrbs.empty());
    EXPECT_TRUE(seen.inEndpoints.empty());
    EXPECT_TRUE(device.WaitFor([](const UsbDeviceLog& now) { return now.openClients == 0; }));
}

}  // namespace
}  // namespace kestrel::testing
