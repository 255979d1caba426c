// One USB device opened for its pipes: its node, one libusb handle on it, interface 0 claimed.
#pragma once

#include <libusb.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/usb_handles.h"
#include "device/usb_result.h"

namespace kestrel {

// Shared by the pipes of one device; the last pipe closed releases the interface (giving a
// detached kernel driver back the device), closes the handle and then the node.
class UsbDeviceSession {
public:
    // nullptr, with the reason in failure, when the node cannot be opened, is not a USB device,
    // or interface 0 cannot be claimed (another program's claim is never taken over). A kernel
    // driver bound to interface 0 is detached first.
    static std::unique_ptr<UsbDeviceSession> Open(libusb_context* context,
                                                  const std::string& devicePath,
                                                  UsbResult& failure);
    UsbDeviceSession(const UsbDeviceSession&) = delete;
    UsbDeviceSession& operator=(const UsbDeviceSession&) = delete;

    const std::string& DevicePath() const { return m_devicePath; }
    libusb_device_handle* Handle() const { return m_handle.get(); }
    // Endpoint number index, in descriptor order, of interface 0, alternate setting 0; nullopt
    // when it has fewer endpoints.
    std::optional<libusb_endpoint_descriptor> Endpoint(int index) const;

private:
    UsbDeviceSession() = default;

    // Declared in opening order, so that they are released in reverse.
    std::string m_devicePath;
    UniqueFd m_node;
    LibusbHandlePtr m_handle;
    std::unique_ptr<ClaimedInterface> m_claim;
    std::vector<libusb_endpoint_descriptor> m_endpoints;
};

}  // namespace kestrel
