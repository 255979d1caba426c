// usbfs as libusb uses it, emulated on an umockdev node: capabilities, connection info, the
// configuration query, interface claims and asynchronous URBs with reap, discard and unplug.
#include "tests/usb/emulated_usb_device.h"

#include <sys/ioctl.h>

#include <linux/usb/ch9.h>
#include <linux/usbdevice_fs.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

#include "tests/support/wait_until.h"

namespace kestrel::testing {

namespace {

using namespace std::chrono_literals;

// Acts as the kernel's end of usbfs for one device node: umockdev signals opens and ioctls, and
// HandleIoctl answers them or passes the URB calls on. A submitted URB is referenced and waits in
// m_pending until it has a result, then in m_finished until a reap takes it out and drops the
// reference. IN URBs are filled from m_replyPieces; OUT URBs go to the logic, whose answer joins
// that same queue. m_mutex guards this state between umockdev's thread and the test's, and
// m_changed wakes WaitFor after a change.
constexpr auto CLOSE_POLL = 5ms;
// As an xHCI host controller offers them: a bulk transfer of any length goes as one URB.
constexpr std::uint32_t CAPABILITIES =
    USBDEVFS_CAP_ZERO_PACKET | USBDEVFS_CAP_BULK_CONTINUATION | USBDEVFS_CAP_NO_PACKET_SIZE_LIM |
    USBDEVFS_CAP_BULK_SCATTER_GATHER | USBDEVFS_CAP_REAP_AFTER_DISCONNECT;
constexpr int USB_SPEED_HIGH = 3;
constexpr std::uint8_t REQUEST_GET_CONFIGURATION = 8;
constexpr std::uint8_t CONFIGURATION_VALUE = 1;

// The argument of the ioctl, resolved as a pointer to size bytes.
UMockdevIoctlData* Resolve(UMockdevIoctlData* data, std::size_t offset, std::size_t size) {
    return umockdev_ioctl_data_resolve(data, offset, size, nullptr);
}

usbdevfs_urb& UrbOf(UMockdevIoctlData* urb) {
    return *reinterpret_cast<usbdevfs_urb*>(urb->data);
}

// The top bit of the endpoint address gives the direction: 0x81 is IN endpoint 1, 0x01 is OUT
// endpoint 1.
bool IsIn(const usbdevfs_urb& urb) {
    return (urb.endpoint & USB_DIR_IN) != 0;
}

// Ends the URB as the kernel would: it is then ready to be reaped.
void Complete(UMockdevIoctlData* urb, int status, int actualLength) {
    usbdevfs_urb& fields = UrbOf(urb);
    // Only the result fields change here. Moving the URB from m_pending to m_finished is the
    // caller's part, and without it no reap would find the URB.
    fields.status = status;
    fields.actual_length = actualLength;
}

}  // namespace

EmulatedUsbDevice::EmulatedUsbDevice(std::string node, int devnum, bool driverBound)
    : m_node(std::move(node)),
      m_devnum(devnum),
      m_handler(umockdev_ioctl_base_new()),
      m_driverBound(driverBound) {
    // The signals carry a bare pointer to this object, so it has to stay at one address and
    // disconnect them before it dies.
    g_signal_connect(m_handler, "handle-ioctl", G_CALLBACK(&EmulatedUsbDevice::OnIoctl), this);
    g_signal_connect(m_handler, "client-connected", G_CALLBACK(&EmulatedUsbDevice::OnConnected),
                     this);
}

EmulatedUsbDevice::~EmulatedUsbDevice() {
    // Signals are cut first, so that no new one reaches an object being torn down. After that each
    // queue gives back the references it still holds; m_heldOut needs no pass of its own, as its
    // URBs are also in m_pending.
    g_signal_handlers_disconnect_by_data(m_handler, this);
    std::lock_guard lock(m_mutex);
    for (UMockdevIoctlData* urb : m_pending) {
        g_object_unref(urb);
    }
    for (UMockdevIoctlData* urb : m_finished) {
        g_object_unref(urb);
    }
    for (UMockdevIoctlClient* client : m_clients) {
        g_object_unref(client);
    }
    g_object_unref(m_handler);
}

void EmulatedUsbDevice::SetLogic(DeviceLogic logic) {
    std::lock_guard lock(m_mutex);
    m_logic = std::move(logic);
}

void EmulatedUsbDevice::QueueReply(ReplyPieces pieces) {
    {
        std::lock_guard lock(m_mutex);
        for (auto& piece : pieces) {
            m_replyPieces.push_back(std::move(piece));
        }
        // IN URBs may already be waiting, and no later ioctl is bound to come for them, so the new
        // pieces are handed out at once.
        ServeInUrbs();
    }
    Changed();
}

void EmulatedUsbDevice::HoldWrites() {
    std::lock_guard lock(m_mutex);
    m_holdWrites = true;
}

void EmulatedUsbDevice::TakeNoDataWhileReplying() {
    std::lock_guard lock(m_mutex);
    m_noDataWhileReplying = true;
}

void EmulatedUsbDevice::UnplugAfterOutBytes(std::size_t bytes) {
    std::lock_guard lock(m_mutex);
    m_unplugAfter = bytes;
}

void EmulatedUsbDevice::Unplug() {
    {
        std::lock_guard lock(m_mutex);
        GoneLocked();
    }
    Changed();
}

UsbDeviceLog EmulatedUsbDevice::Log() const {
    std::lock_guard lock(m_mutex);
    return LogLocked();
}

UsbDeviceLog EmulatedUsbDevice::LogLocked() const {
    UsbDeviceLog log = m_log;
    // Counted afresh for each snapshot, since a close changes nothing in m_log; the openClients
    // stored there stays 0.
    log.openClients = static_cast<int>(std::count_if(
        m_clients.begin(), m_clients.end(),
        [](UMockdevIoctlClient* client) { return umockdev_ioctl_client_get_connected(client); }));
    return log;
}

bool EmulatedUsbDevice::WaitFor(const std::function<bool(const UsbDeviceLog&)>& done) const {
    const auto deadline = std::chrono::steady_clock::now() + WAIT_DEADLINE;
    std::unique_lock lock(m_mutex);
    // The predicate runs with m_mutex held, on a copy of the log. It must not call Log() or
    // another locking method of this device, or it would deadlock. It is tested before the
    // deadline, so a condition that has just come true still counts.
    while (!done(LogLocked())) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        // Closes come with no event: look again now and then.
        m_changed.wait_for(lock, CLOSE_POLL);
    }
    return true;
}

gboolean EmulatedUsbDevice::OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client,
                                    gpointer self) {
    return static_cast<EmulatedUsbDevice*>(self)->HandleIoctl(client) ? TRUE : FALSE;
}

void EmulatedUsbDevice::OnConnected(UMockdevIoctlBase*, UMockdevIoctlClient* client,
                                    gpointer self) {
    auto* device = static_cast<EmulatedUsbDevice*>(self);
    {
        std::lock_guard lock(device->m_mutex);
        ++device->m_log.opens;
        // The reference keeps the client object alive after its close, so that LogLocked can still
        // ask whether it is connected.
        device->m_clients.push_back(static_cast<UMockdevIoctlClient*>(g_object_ref(client)));
    }
    device->Changed();
}

bool EmulatedUsbDevice::HandleIoctl(UMockdevIoctlClient* client) {
    const gulong request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    {
        std::lock_guard lock(m_mutex);
        // Reaps pass even when the device is gone, because the host must still collect the URBs
        // that GoneLocked ended. Other requests fail here, and a refused submit leaves its
        // endpoint in the log.
        if (m_gone && request != USBDEVFS_REAPURBNDELAY && request != USBDEVFS_REAPURB) {
            if (request == USBDEVFS_SUBMITURB) {
                m_log.refusedEndpoints.push_back(
                    UrbOf(Resolve(arg, 0, sizeof(usbdevfs_urb))).endpoint);
            }
            umockdev_ioctl_client_complete(client, -1, ENODEV);
            Changed();
            return true;
        }
    }
    // The lock has ended by now: the cases below and the URB methods take m_mutex themselves, and
    // it is not recursive.
    switch (request) {
        case USBDEVFS_GET_CAPABILITIES:
            *reinterpret_cast<std::uint32_t*>(Resolve(arg, 0, sizeof(std::uint32_t))->data) =
                CAPABILITIES;
            umockdev_ioctl_client_complete(client, 0, 0);
            return true;
        case USBDEVFS_CONNECTINFO: {
            auto& info = *reinterpret_cast<usbdevfs_connectinfo*>(
                Resolve(arg, 0, sizeof(usbdevfs_connectinfo))->data);
            info.devnum = static_cast<unsigned>(m_devnum);
            info.slow = 0;
            umockdev_ioctl_client_complete(client, 0, 0);
            return true;
        }
        case USBDEVFS_GET_SPEED:
            umockdev_ioctl_client_complete(client, USB_SPEED_HIGH, 0);
            return true;
        case USBDEVFS_CONTROL: {
            UMockdevIoctlData* control = Resolve(arg, 0, sizeof(usbdevfs_ctrltransfer));
            const auto& transfer = *reinterpret_cast<usbdevfs_ctrltransfer*>(control->data);
            // Only the one-byte query for the active configuration is answered. The result 1
            // further down is the number of bytes transferred, as usbfs returns it for a control
            // transfer, and not the configuration value.
            if (transfer.bRequest != REQUEST_GET_CONFIGURATION || transfer.wLength != 1) {
                return false;
            }
            Resolve(control, offsetof(usbdevfs_ctrltransfer, data), 1)->data[0] =
                CONFIGURATION_VALUE;
            umockdev_ioctl_client_complete(client, 1, 0);
            return true;
        }
        case USBDEVFS_DISCONNECT_CLAIM:
        case USBDEVFS_CLAIMINTERFACE: {
            {
                std::lock_guard lock(m_mutex);
                // Both requests count as a claim, but only the first DISCONNECT_CLAIM on a device
                // with a bound driver records a detach. A plain claim leaves m_driverBound as it
                // was.
                if (request == USBDEVFS_DISCONNECT_CLAIM && m_driverBound) {
                    m_driverBound = false;
                    m_log.driverDetached = true;
                }
                ++m_log.claims;
            }
            Changed();
            umockdev_ioctl_client_complete(client, 0, 0);
            return true;
        }
        case USBDEVFS_RELEASEINTERFACE: {
            std::lock_guard lock(m_mutex);
            ++m_log.releases;
        }
            Changed();
            umockdev_ioctl_client_complete(client, 0, 0);
            return true;
        case USBDEVFS_IOCTL: {
            // USBDEVFS_IOCTL wraps a second request code meant for the interface's driver. Only
            // the one that binds the driver again is answered.
            const auto& command =
                *reinterpret_cast<usbdevfs_ioctl*>(Resolve(arg, 0, sizeof(usbdevfs_ioctl))->data);
            if (command.ioctl_code != static_cast<int>(USBDEVFS_CONNECT)) {
                return false;
            }
            {
                std::lock_guard lock(m_mutex);
                // Reattaching counts only after a detach: a connect request on a device whose
                // driver was never detached leaves the flag false.
                m_log.driverReattached = m_log.driverDetached;
            }
            Changed();
            umockdev_ioctl_client_complete(client, 0, 0);
            return true;
        }
        case USBDEVFS_SUBMITURB:
            SubmitUrb(client);
            return true;
        case USBDEVFS_REAPURB:
        case USBDEVFS_REAPURBNDELAY:
            ReapUrb(client);
            return true;
        case USBDEVFS_DISCARDURB:
            DiscardUrb(client);
            return true;
        default:
            return false;
    }
}

void EmulatedUsbDevice::SubmitUrb(UMockdevIoctlClient* client) {
    UMockdevIoctlData* urb =
        Resolve(umockdev_ioctl_client_get_arg(client), 0, sizeof(usbdevfs_urb));
    usbdevfs_urb& fields = UrbOf(urb);
    // A negative length is taken as 0; cast straight to size_t it would turn into a huge one.
    const auto length = static_cast<std::size_t>(std::max(fields.buffer_length, 0));
    std::vector<std::uint8_t> bytes;
    // The OUT bytes are copied now, as the URB may be held and its data handed to the logic much
    // later. An IN buffer is resolved only when there is a reply to put in it.
    if (!IsIn(fields) && length > 0) {
        const UMockdevIoctlData* buffer = Resolve(urb, offsetof(usbdevfs_urb, buffer), length);
        bytes.assign(buffer->data, buffer->data + length);
    }
    {
        std::lock_guard lock(m_mutex);
        // This reference belongs to whichever queue holds the URB, m_pending or m_finished, and
        // ReapUrb or the destructor drops it.
        g_object_ref(urb);
        if (IsIn(fields)) {
            m_log.inEndpoints.push_back(fields.endpoint);
            m_pending.push_back(urb);
            ServeInUrbs();
        } else if (m_outBytes + length > m_unplugAfter) {
            GoneLocked();
            m_finished.push_back(urb);
            Complete(urb, -ESHUTDOWN, 0);
        } else if (m_holdWrites) {
            // A write held by HoldWrites is logged on submission, as it may never be taken. One
            // held back by a waiting reply is logged only in TakeOutUrb, so if it is discarded
            // first it never shows up in outUrbs.
            m_log.outUrbs.push_back({fields.endpoint, bytes, fields.flags});
            m_pending.push_back(urb);
        } else if (m_noDataWhileReplying && (!m_replyPieces.empty() || !m_heldOut.empty())) {
            m_pending.push_back(urb);
            m_heldOut.emplace_back(urb, std::move(bytes));
        } else {
            TakeOutUrb(urb, std::move(bytes));
        }
        CountPending();
    }
    Changed();
    umockdev_ioctl_client_complete(client, 0, 0);
}

void EmulatedUsbDevice::TakeOutUrb(UMockdevIoctlData* urb, std::vector<std::uint8_t> bytes) {
    const usbdevfs_urb& fields = UrbOf(urb);
    m_outBytes += bytes.size();
    m_log.outUrbs.push_back({fields.endpoint, bytes, fields.flags});
    Complete(urb, 0, static_cast<int>(bytes.size()));
    // The OUT URB is queued before its answer is served, so the host reaps the write ahead of the
    // reply it caused.
    m_finished.push_back(urb);
    // The logic runs with m_mutex held and so must not call this device's locking methods, such as
    // QueueReply. It answers through its return value; an empty one means no reply.
    if (m_logic) {
        for (auto& piece : m_logic(bytes)) {
            m_replyPieces.push_back(std::move(piece));
        }
    }
    ServeInUrbs();
}

void EmulatedUsbDevice::ReapUrb(UMockdevIoctlClient* client) {
    UMockdevIoctlData* urb = nullptr;
    bool gone = false;
    {
        std::lock_guard lock(m_mutex);
        gone = m_gone;
        // Finished URBs are handed out oldest first, even after an unplug. ENODEV comes only once
        // the queue is empty, which lets the host collect each ended URB before it learns that the
        // device is gone.
        if (!m_finished.empty()) {
            urb = m_finished.front();
            m_finished.pop_front();
        }
    }
    if (!urb) {
        umockdev_ioctl_client_complete(client, -1, gone ? ENODEV : EAGAIN);
        return;
    }
    // The argument points to a pointer, which receives the address of the URB in the host's own
    // memory, so that the host knows its URB again.
    umockdev_ioctl_data_set_ptr(Resolve(umockdev_ioctl_client_get_arg(client), 0, sizeof(void*)), 0,
                                urb);
    g_object_unref(urb);
    umockdev_ioctl_client_complete(client, 0, 0);
}

void EmulatedUsbDevice::DiscardUrb(UMockdevIoctlClient* client) {
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    gulong address = 0;
    // Here the argument is the URB's address itself, not a struct to resolve, so its value is
    // compared with the client address of each pending URB.
    std::memcpy(&address, arg->data, sizeof(address));
    bool found = false;
    {
        std::lock_guard lock(m_mutex);
        const auto pending =
            std::find_if(m_pending.begin(), m_pending.end(),
                         [&](UMockdevIoctlData* urb) { return urb->client_addr == address; });
        if (pending != m_pending.end()) {
            found = true;
            UMockdevIoctlData* urb = *pending;
            m_pending.erase(pending);
            // Without this, ServeInUrbs would later take the cancelled URB as data and put it in
            // m_finished a second time, on a single reference.
            std::erase_if(m_heldOut, [urb](const auto& held) { return held.first == urb; });
            Complete(urb, -ENOENT, 0);
            m_finished.push_back(urb);
            ++m_log.discards;
            CountPending();
        }
    }
    Changed();
    // A URB already finished cannot be discarded; the host reaps it as it is.
    umockdev_ioctl_client_complete(client, found ? 0 : -1, found ? 0 : EINVAL);
}

void EmulatedUsbDevice::ServeInUrbs() {
    for (auto waiting = m_pending.begin(); waiting != m_pending.end() && !m_replyPieces.empty();) {
        if (!IsIn(UrbOf(*waiting))) {
            ++waiting;
            continue;
        }
        UMockdevIoctlData* urb = *waiting;
        waiting = m_pending.erase(waiting);
        std::vector<std::uint8_t>& piece = m_replyPieces.front();
        const auto room = static_cast<std::size_t>(std::max(UrbOf(urb).buffer_length, 0));
        // A piece longer than the URB is split: 700 bytes into a buffer of 512 complete with 512
        // and leave 188 at the front for the next IN URB. An empty piece completes its URB with
        // length 0 and is used up.
        const std::size_t count = std::min(room, piece.size());
        if (count > 0) {
            UMockdevIoctlData* buffer = Resolve(urb, offsetof(usbdevfs_urb, buffer), room);
            std::copy_n(piece.begin(), count, buffer->data);
        }
        piece.erase(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(count));
        if (piece.empty()) {
            m_replyPieces.pop_front();
        }
        Complete(urb, 0, static_cast<int>(count));
        m_finished.push_back(urb);
    }
    // Its reply gone, the device takes the data it held off, which may make it answer again.
    while (m_replyPieces.empty() && !m_heldOut.empty()) {
        auto [urb, bytes] = std::move(m_heldOut.front());
        m_heldOut.pop_front();
        std::erase(m_pending, urb);
        TakeOutUrb(urb, std::move(bytes));
    }
    CountPending();
}

void EmulatedUsbDevice::CountPending() {
    // Both counts are derived from m_pending, so this must run after a change to it: three pending
    // URBs, two of them IN, give pendingIn 2 and pendingOut 1.
    m_log.pendingIn =
        static_cast<int>(std::count_if(m_pending.begin(), m_pending.end(),
                                       [](UMockdevIoctlData* urb) { return IsIn(UrbOf(urb)); }));
    m_log.pendingOut = static_cast<int>(m_pending.size()) - m_log.pendingIn;
}

void EmulatedUsbDevice::GoneLocked() {
    m_gone = true;
    // The references move to m_finished with the pointers, so nothing is released here. m_heldOut
    // has none of its own and can simply be cleared.
    for (UMockdevIoctlData* urb : m_pending) {
        Complete(urb, -ESHUTDOWN, 0);
        m_finished.push_back(urb);
    }
    m_pending.clear();
    m_heldOut.clear();
    CountPending();
}

void EmulatedUsbDevice::Changed() {
    m_changed.notify_all();
}

}  // namespace kestrel::testing
