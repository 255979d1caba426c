// The USB link backend against emulated devices: pipe names, one URB per call, replies in pieces,
// stops and unplugs while a transfer is in flight, and what is left open afterwards.
#include <linux/usbdevice_fs.h>

#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "device/usb_link_backend.h"
#include "engine/stale_reply.h"
#include "tests/support/test_bytes.h"
#include "tests/usb/usb_testbed.h"

namespace kestrel::testing {
namespace {

using namespace std::chrono_literals;

// Drives the USB link backend through open, write, read and close calls, then judges it by the log
// that the emulated device keeps of opens, claims, URBs and discards. A test adds a device to the
// testbed, opens its pipes by node path and pipe name, moves bytes, and reads the log again after
// the calls have returned. Calls that could block run in a second thread; where a test stops or
// unplugs in the middle, it first waits until the log shows the transfer pending. Replies are
// queued on the device before the read that should take them.
class UsbLinkTest : public ::testing::Test {
protected:
    OpenResult Open(const EmulatedUsbDevice& device, const std::string& pipeName) {
        return links.Open(device.Node() + "/" + pipeName, stop.get_token());
    }
    void Write(PipeHandle pipe, std::string_view text) {
        links.Write(pipe, AsBytes(text), stop.get_token());
    }
    // An empty optional is a read that failed or was stopped, kept apart from a read of 0 bytes.
    // The text is cut to the count received, so one byte in a buffer of three compares equal to
    // "A", not to "A" and two zeros.
    std::optional<std::string> Read(PipeHandle pipe, std::size_t size) {
        std::vector<std::uint8_t> buffer(size);
        const auto count = links.Read(pipe, buffer, stop.get_token());
        if (!count) {
            return std::nullopt;
        }
        return std::string(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*count));
    }

    // Declared first: the backend closes its devices before the testbed goes.
    UsbTestbed testbed;
    UsbLinkBackend links;
    // No test asks this one to stop, so the helpers stay usable throughout. A stop source cannot
    // be reset once asked, which is why the stop test makes its own.
    std::stop_source stop;
};

std::vector<std::uint8_t> Piece(std::string_view text) {
    return AsBytes(text);
}

// Whether a call made in another thread has returned. If it has not within a generous limit, the
// device is unplugged so that the call ends and the test fails instead of hanging.
template <typename Result>
bool Returned(std::future<Result>& call, EmulatedUsbDevice& device) {
    if (call.wait_for(20s) == std::future_status::ready) {
        return true;
    }
    // The future of std::async waits in its destructor for its thread. Without the unplug, a
    // failed ASSERT would leave the test body and hang there.
    device.Unplug();
    return false;
}

TEST_F(UsbLinkTest, PipeNumbersAreEndpointsOfInterfaceZeroInDescriptorOrder) {
    UsbDeviceSetup setup;
    // Pipe and endpoint numbers differ on purpose: PIPE00 is 0x82, PIPE01 is 0x01 and PIPE02 is
    // 0x03, so taking the pipe number for an endpoint address would show in the log.
    setup.endpoints = {{0x82}, {0x01}, {0x03}};
    // Puts interface 1 in front of interface 0 and a second alternate setting behind it. A backend
    // that simply counted endpoints from the start would take 0x83 for PIPE00.
    setup.decoyInterfaces = true;
    EmulatedUsbDevice& device = testbed.AddDevice(setup);

    const auto in = Open(device, "PIPE00");
    const auto out = Open(device, "PIPE01");
    const auto second = Open(device, "PIPE02");
    ASSERT_TRUE(in && out && second);
    Write(*out, "to one");
    Write(*second, "to three");
    device.QueueReply({Piece("from two")});
    EXPECT_EQ(Read(*in, 8), "from two");

    const UsbDeviceLog log = device.Log();
    ASSERT_EQ(log.outUrbs.size(), 2u);
    EXPECT_EQ(log.outUrbs[0].endpoint, 0x01);
    EXPECT_EQ(log.outUrbs[1].endpoint, 0x03);
    EXPECT_EQ(log.inEndpoints, std::vector<std::uint8_t>{0x82});

    // With three endpoints the last valid name is PIPE02. The others break the form: exactly two
    // decimal digits after an upper-case PIPE.
    for (const char* name : {"PIPE03", "PIPE1", "PIPE001", "pipe01", "PIPE0a", "PIPE-1"}) {
        EXPECT_FALSE(Open(device, name)) << name;
    }
}

TEST_F(UsbLinkTest, TheTwoPipesShareOneOpenOfTheDeviceUntilBothAreClosed) {
    UsbDeviceSetup setup;
    setup.driverBound = true;
    EmulatedUsbDevice& device = testbed.AddDevice(setup);

    const auto out = Open(device, "PIPE01");
    const auto in = Open(device, "PIPE00");
    ASSERT_TRUE(out && in);
    UsbDeviceLog log = device.Log();
    EXPECT_EQ(log.opens, 1);
    EXPECT_EQ(log.claims, 1);
    EXPECT_TRUE(log.driverDetached);

    links.Close(*out);
    // The IN pipe takes no writes, so this sends nothing, as the empty outUrbs at the end
    // confirms. The interface must still be claimed here, because one pipe is open.
    Write(*in, "ignored");
    EXPECT_EQ(device.Log().releases, 0);
    links.Close(*in);
    // The log is fetched again only after the last client has gone, so that the release and the
    // driver's return are judged on the finished close.
    ASSERT_TRUE(device.WaitFor([](const UsbDeviceLog& seen) { return seen.openClients == 0; }));
    log = device.Log();
    EXPECT_EQ(log.releases, 1);
    EXPECT_TRUE(log.driverReattached);
    EXPECT_TRUE(log.outUrbs.empty());
}

TEST_F(UsbLinkTest, EachWriteIsOneUrbOfExactlyItsLengthZeroIncluded) {
    EmulatedUsbDevice& device = testbed.AddDevice({});
    const auto out = Open(device, "PIPE01");
    ASSERT_TRUE(out);
    // 512 is a whole number of packets: no zero-length packet may be added behind the host's back.
    const std::vector<std::size_t> sizes = {4, 0, 32, 512, 65530, 0, 1};
    std::vector<std::vector<std::uint8_t>> written;
    for (const std::size_t size : sizes) {
        // The seed is the number of writes so far, 0 to 6, so the patterns of different writes do
        // not depend on their size alone.
        written.push_back(PatternBytes(size, static_cast<std::uint8_t>(written.size())));
        links.Write(*out, written.back(), stop.get_token());
    }

    const UsbDeviceLog log = device.Log();
    // Seven writes must give seven URBs: a split of the 65530 bytes would raise the count, and
    // skipping the two empty writes would lower it.
    ASSERT_EQ(log.outUrbs.size(), sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        EXPECT_EQ(log.outUrbs[i].bytes, written[i]) << "write " << i;
        // This usbfs flag asks the kernel to end a transfer that fills its last packet with an
        // empty one, which the device would see as an extra packet after the 512 bytes.
        EXPECT_EQ(log.outUrbs[i].flags & USBDEVFS_URB_ZERO_PACKET, 0u) << "write " << i;
    }
}

TEST_F(UsbLinkTest, AReplyInPiecesTakesOneReadPerPiece) {
    EmulatedUsbDevice& device = testbed.AddDevice({});
    const auto in = Open(device, "PIPE00");
    ASSERT_TRUE(in);
    device.QueueReply({Piece("A"), Piece("CK")});
    // The buffer has room for all three bytes, yet the read ends with the first short piece; a
    // caller has to read again for "CK".
    EXPECT_EQ(Read(*in, 3), "A");
    EXPECT_EQ(Read(*in, 3), "CK");
}

// A read that does not wait is a transfer with a short limit: what the device holds ready comes,
// and nothing ready is 0 bytes once the limit has run out (the transfer then discarded).
TEST_F(UsbLinkTest, ReadWaitingTakesWhatTheDeviceHoldsReadyAndEndsWithoutIt) {
    EmulatedUsbDevice& device = testbed.AddDevice({});
    const auto in = Open(device, "PIPE00");
    ASSERT_TRUE(in);
    std::vector<std::uint8_t> buffer(STALE_READ_SIZE);

    device.QueueReply({Piece("ACK"), Piece("NAK")});
    EXPECT_EQ(links.ReadWaiting(*in, buffer, stop.get_token()), 3u);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 3), "ACK");
    EXPECT_EQ(links.ReadWaiting(*in, buffer, stop.get_token()), 3u);
    // Both replies were ready, so neither read ran into its limit and no transfer had to be
    // discarded.
    EXPECT_EQ(device.Log().discards, 0);

    // The empty stop token can never ask for a stop, so only the backend's own limit can end this
    // call. It runs in another thread in case that limit fails.
    auto nothing =
        std::async(std::launch::async, [&] { return links.ReadWaiting(*in, buffer, {}); });
    ASSERT_TRUE(Returned(nothing, device));
    EXPECT_EQ(nothing.get(), 0u);
    EXPECT_EQ(device.Log().discards, 1);
    device.QueueReply({Piece("ACK")});
    EXPECT_EQ(Read(*in, 3), "ACK") << "the pipe is still usable";
}

TEST_F(UsbLinkTest, APipeIsOnlyUsedInItsEndpointsDirection) {
    EmulatedUsbDevice& device = testbed.AddDevice({});
    const auto in = Open(device, "PIPE00");
    const auto out = Open(device, "PIPE01");
    ASSERT_TRUE(in && out);
    device.QueueReply({Piece("ACK")});
    Write(*in, "would overwrite this text");
    // A reply is waiting in the device, so the missing value comes from the pipe's direction and
    // not from a lack of data.
    EXPECT_FALSE(Read(*out, 3));

    const UsbDeviceLog log = device.Log();
    EXPECT_TRUE(log.outUrbs.empty());
    EXPECT_TRUE(log.inEndpoints.empty());
}

TEST_F(UsbLinkTest, EachNamedPipeMustFindABulkEndpointOfItsDirection) {
    // The low two bits of an endpoint's attributes give its transfer type: 1 is isochronous, 2 is
    // bulk and 3 is interrupt.
    constexpr std::uint8_t INTERRUPT = 0x03;
    constexpr std::uint8_t ISOCHRONOUS = 0x01;
    struct Case {
        const char* what;
        std::vector<EndpointSetup> endpoints;
        bool inOpens;
        bool outOpens;
    };
    // PIPE00 must find a bulk IN endpoint and PIPE01 a bulk OUT one, each judged alone. With "both
    // IN", 0x81 serves PIPE00, while PIPE01 meets 0x82, whose top bit marks it as IN, and is
    // refused.
    const Case cases[] = {
        {"IN first, OUT second", {{0x81}, {0x02}}, true, true},
        {"addresses the controller chose", {{0x83}, {0x01}}, true, true},
        {"the other way round", {{0x02}, {0x81}}, false, false},
        {"both IN", {{0x81}, {0x82}}, true, false},
        {"both OUT", {{0x01}, {0x02}}, false, true},
        {"interrupt endpoints", {{0x81, INTERRUPT}, {0x02, INTERRUPT}}, false, false},
        {"isochronous OUT", {{0x81}, {0x02, ISOCHRONOUS}}, true, false},
    };
    for (const Case& c : cases) {
        UsbDeviceSetup setup;
        setup.endpoints = c.endpoints;
        EmulatedUsbDevice& device = testbed.AddDevice(setup);
        const auto in = Open(device, "PIPE00");
        const auto out = Open(device, "PIPE01");
        EXPECT_EQ(in.has_value(), c.inOpens) << c.what;
        EXPECT_EQ(out.has_value(), c.outOpens) << c.what;
        for (const auto& pipe : {in, out}) {
            if (pipe) {
                links.Close(*pipe);
            }
        }
        EXPECT_TRUE(device.WaitFor([](const UsbDeviceLog& seen) { return seen.openClients == 0; }))
            << c.what;
        const UsbDeviceLog log = device.Log();
        // Compared with each other and not with a fixed number, so the check holds whether or not
        // a refused pipe got as far as a claim.
        EXPECT_EQ(log.releases, log.claims) << c.what;
        EXPECT_TRUE(log.outUrbs.empty() && log.inEndpoints.empty()) << c.what;
    }
}

TEST_F(UsbLinkTest, AStopCancelsATransferInFlightAndLeavesThePipeUsable) {
    EmulatedUsbDevice& device = testbed.AddDevice({});
    // Keeps the OUT transfer pending so that there is something to stop. The read needs no such
    // help, as no reply is queued yet.
    device.HoldWrites();
    const auto in = Open(device, "PIPE00");
    const auto out = Open(device, "PIPE01");
    ASSERT_TRUE(in && out);

    std::stop_source readStop;
    auto read = std::async(std::launch::async, [&] {
        std::vector<std::uint8_t> buffer(3);
        return links.Read(*in, buffer, readStop.get_token());
    });
    // A stop asked for before the transfer is in flight would test a different path, with nothing
    // to discard.
    ASSERT_TRUE(device.WaitFor([](const UsbDeviceLog& seen) { return seen.pendingIn == 1; }));
    readStop.request_stop();
    ASSERT_TRUE(Returned(read, device));
    EXPECT_EQ(read.get(), std::nullopt);

    std::stop_source writeStop;
    auto write = std::async(std::launch::async,
                            [&] { links.Write(*out, AsBytes("MCIF"), writeStop.get_token()); });
    ASSERT_TRUE(device.WaitFor([](const UsbDeviceLog& seen) { return seen.pendingOut == 1; }));
    writeStop.request_stop();
    ASSERT_TRUE(Returned(write, device));

    // One discard for the read and one for the write.
    EXPECT_EQ(device.Log().discards, 2);
    device.QueueReply({Piece("ACK")});
    EXPECT_EQ(Read(*in, 3), "ACK");
}

TEST_F(UsbLinkTest, AnUnplugEndsTheTransferInFlightAndFailsEveryLaterOne) {
    EmulatedUsbDevice& device = testbed.AddDevice({});
    const auto in = Open(device, "PIPE00");
    const auto out = Open(device, "PIPE01");
    ASSERT_TRUE(in && out);

    auto read = std::async(std::launch::async, [&] { return Read(*in, 3); });
    ASSERT_TRUE(device.WaitFor([](const UsbDeviceLog& seen) { return seen.pendingIn == 1; }));
    device.Unplug();
    ASSERT_TRUE(Returned(read, device));
    EXPECT_EQ(read.get(), std::nullopt);

    // The helper reports no result, so the loss of this write is checked through the empty outUrbs
    // below.
    Write(*out, "lost");
    EXPECT_EQ(Read(*in, 3), std::nullopt);
    EXPECT_TRUE(device.Log().outUrbs.empty());
    // Pipes of an unplugged device still have to be closed; only then does the count of open
    // clients have to reach zero.
    links.Close(*out);
    links.Close(*in);
    EXPECT_TRUE(device.WaitFor([](const UsbDeviceLog& seen) { return seen.openClients == 0; }));
}

TEST_F(UsbLinkTest, APipeThatCannotBeOpenedLeavesNothingOpen) {
    UsbDeviceSetup withoutNode;
    withoutNode.hasNode = false;
    const EmulatedUsbDevice& absent = testbed.AddDevice(withoutNode);
    UsbDeviceSetup oneEndpoint;
    oneEndpoint.endpoints = {{0x81}};
    EmulatedUsbDevice& narrow = testbed.AddDevice(oneEndpoint);

    EXPECT_FALSE(Open(absent, "PIPE01"));
    // The only endpoint is PIPE00's, so PIPE01 is past the end. The single open in the log shows
    // that the device was opened before the refusal and had to be closed again.
    EXPECT_FALSE(Open(narrow, "PIPE01"));
    ASSERT_TRUE(narrow.WaitFor([](const UsbDeviceLog& seen) { return seen.openClients == 0; }));
    const UsbDeviceLog log = narrow.Log();
    EXPECT_EQ(log.opens, 1);
    EXPECT_EQ(log.releases, log.claims);
}

}  // namespace
}  // namespace kestrel::testing
