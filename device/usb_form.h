// The USB form of discovery and link: devices that udev marks with the interface class, reached
// through libusb on their device nodes.
#pragma once

#include "device/discovery_form.h"
#include "device/usb_link_backend.h"

namespace kestrel {

class UsbForm final : public DiscoveryForm {
public:
    // devicePath of each entry is the node (/dev/bus/usb/BBB/DDD); usbPortPath is "bus-port.port…".
    std::vector<DeviceEntry> ListDevices(std::string_view interfaceClass) override;
    // Opens the node read-write and closes it again. A refused access comes with advice on the
    // udev rule that grants it.
    ProbeResult Probe(const std::string& devicePath) override;
    LinkBackend& Links() override { return m_links; }

private:
    UsbLinkBackend m_links;
};

}  // namespace kestrel
