// One Linux form of device discovery and its link: the devices of the interface class it sees.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/expected.h"
#include "engine/link_backend.h"

namespace kestrel {

// A device as a form lists it.
struct DeviceEntry {
    std::string form;         // "usb" or "file"
    std::string devicePath;   // what goes into DeviceRecord::devicePath
    std::string usbPortPath;  // "bus-port.port…" for USB devices; empty otherwise
    std::string serial;       // the USB serial number, where the device has one; empty otherwise
};

// Why discovery's probe could not open a device.
struct ProbeFailure {
    // An extra line for the operator beyond the standard box (e.g. that access was refused and
    // which udev rule grants it); empty when there is nothing more to say.
    std::string advice;
};

// The device opened, or why not.
using ProbeResult = Expected<void, ProbeFailure>;

// Called on the window's (or command line's) thread; Links() is used by download threads.
class DiscoveryForm {
public:
    virtual ~DiscoveryForm() = default;
    // The present devices that expose interfaceClass, in a stable order.
    virtual std::vector<DeviceEntry> ListDevices(std::string_view interfaceClass) = 0;
    // Opens the device itself (not a pipe), as discovery's check that it can be used.
    virtual ProbeResult Probe(const std::string& devicePath) = 0;
    // The link backend that opens this form's pipes (devicePath + '/' + pipe name).
    virtual LinkBackend& Links() = 0;
};

}  // namespace kestrel
