// A USB device behind an emulated usbfs node: answers libusb's ioctls, keeps every URB it is
// given, and hands its IN endpoints the replies queued for it.
#pragma once

#include <umockdev.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace kestrel::testing {

// One bulk URB the host submitted to an OUT endpoint.
struct OutUrb {
    std::uint8_t endpoint = 0;
    std::vector<std::uint8_t> bytes;
    unsigned flags = 0;
};

// What the device has seen so far.
struct UsbDeviceLog {
    std::vector<OutUrb> outUrbs;
    std::vector<std::uint8_t> inEndpoints;  // endpoint of each IN URB, in submission order
    int opens = 0;                          // times the node was opened (by a probe or a link)
    int openClients = 0;                    // of those, still open
    int claims = 0;
    int releases = 0;
    int discards = 0;
    int pendingIn = 0;                           // IN URBs waiting for data
    int pendingOut = 0;                          // OUT URBs held (see HoldWrites)
    std::vector<std::uint8_t> refusedEndpoints;  // URBs submitted once the device was gone
    bool driverDetached = false;
    bool driverReattached = false;
};

// Bytes the device answers on its IN endpoint: each piece fills one IN URB (a short packet).
using ReplyPieces = std::vector<std::vector<std::uint8_t>>;
// The device's logic: given the bytes of one OUT URB, the pieces it now sends back.
using DeviceLogic = std::function<ReplyPieces(std::span<const std::uint8_t>)>;

class EmulatedUsbDevice {
public:
    // Called by the testbed; handler events come from the testbed's worker thread.
    EmulatedUsbDevice(std::string node, int devnum, bool driverBound);
    ~EmulatedUsbDevice();
    EmulatedUsbDevice(const EmulatedUsbDevice&) = delete;
    EmulatedUsbDevice& operator=(const EmulatedUsbDevice&) = delete;

    const std::string& Node() const { return m_node; }
    UMockdevIoctlBase* Handler() const { return m_handler; }

    void SetLogic(DeviceLogic logic);
    // Pieces sent back as IN URBs come.
    void QueueReply(ReplyPieces pieces);
    // OUT URBs are kept in flight, as by a device that does not take data.
    void HoldWrites();
    // The device does one thing at a time: while a reply of it waits to be read, it takes no data
    // (OUT URBs stay in flight, and are taken in order once the reply has gone).
    void TakeNoDataWhileReplying();
    // From the next OUT URB on that would pass this many bytes in all, the device is gone.
    void UnplugAfterOutBytes(std::size_t bytes);
    // Gone now: URBs in flight end with -ESHUTDOWN, every new call fails with ENODEV.
    void Unplug();

    UsbDeviceLog Log() const;
    // Waits until the log satisfies done; false after a generous limit, so a fault fails the test
    // instead of hanging it.
    bool WaitFor(const std::function<bool(const UsbDeviceLog&)>& done) const;

private:
    static gboolean OnIoctl(UMockdevIoctlBase* handler, UMockdevIoctlClient* client, gpointer self);
    static void OnConnected(UMockdevIoctlBase* handler, UMockdevIoctlClient* client, gpointer self);

    bool HandleIoctl(UMockdevIoctlClient* client);
    void SubmitUrb(UMockdevIoctlClient* client);
    void ReapUrb(UMockdevIoctlClient* client);
    void DiscardUrb(UMockdevIoctlClient* client);
    // With m_mutex held: fill waiting IN URBs from the queued pieces.
    void ServeInUrbs();
    // With m_mutex held: the device takes the OUT URB's bytes, and its logic answers them.
    void TakeOutUrb(UMockdevIoctlData* urb, std::vector<std::uint8_t> bytes);
    void CountPending();
    void GoneLocked();
    void Changed();
    UsbDeviceLog LogLocked() const;

    std::string m_node;
    int m_devnum;
    UMockdevIoctlBase* m_handler;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    UsbDeviceLog m_log;
    DeviceLogic m_logic;
    bool m_gone = false;
    bool m_driverBound;
    bool m_holdWrites = false;
    bool m_noDataWhileReplying = false;
    // OUT URBs held while a reply waits, in the order they came, with their bytes.
    std::deque<std::pair<UMockdevIoctlData*, std::vector<std::uint8_t>>> m_heldOut;
    std::size_t m_outBytes = 0;
    std::size_t m_unplugAfter = SIZE_MAX;
    std::deque<std::vector<std::uint8_t>> m_replyPieces;
    std::deque<UMockdevIoctlData*> m_pending;   // submitted, not yet completed, referenced
    std::deque<UMockdevIoctlData*> m_finished;  // completed URBs not yet reaped, referenced
    // Every client that opened the node, referenced: umockdev tells no close, but a closed
    // client reports itself no longer connected.
    std::vector<UMockdevIoctlClient*> m_clients;
};

}  // namespace kestrel::testing
