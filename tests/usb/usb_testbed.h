// Emulated USB devices for the tests: sysfs, udev properties and usbfs nodes faked in-process by
// umockdev, so the USB form runs its real libudev and libusb code paths without hardware.
#pragma once

#include <umockdev.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/usb/emulated_usb_device.h"

namespace kestrel::testing {

struct EndpointSetup {
    std::uint8_t address = 0;
    std::uint8_t attributes = 0x02;  // bulk
    std::uint16_t maxPacketSize = 512;
};

struct UsbDeviceSetup {
    int bus = 1;
    // Port path below the root hub ("1", "1.4", …); empty for a port of its own.
    std::string ports;
    bool marked = true;         // udev gave it KESTREL_CLASS with our interface class
    bool hasNode = true;        // its device node exists
    bool answersIoctls = true;  // the node is usbfs; otherwise a plain file
    bool driverBound = false;   // a kernel driver holds interface 0
    // Interface 0, alternate setting 0, in descriptor order.
    std::vector<EndpointSetup> endpoints = {{0x81}, {0x02}};
    // Also describe interface 1 (before interface 0) and alternate setting 1 of interface 0,
    // whose endpoints must not be taken for pipes.
    bool decoyInterfaces = false;
};

// One testbed per test; creating it redirects /sys and /dev of this process until destroyed. When
// it goes, which every test passes through, it checks that no device is left open by a pipe or a
// libusb handle: whatever opened one must have closed it by then.
class UsbTestbed {
public:
    UsbTestbed();
    ~UsbTestbed();
    UsbTestbed(const UsbTestbed&) = delete;
    UsbTestbed& operator=(const UsbTestbed&) = delete;

    // The device, owned by the testbed; its node is /dev/bus/usb/BBB/DDD with DDD given in order.
    EmulatedUsbDevice& AddDevice(const UsbDeviceSetup& setup);
    // Where the testbed keeps a faked path (for changing a node's mode).
    std::string RealPath(const std::string& path) const;

private:
    UMockdevTestbed* m_testbed;
    std::vector<std::unique_ptr<EmulatedUsbDevice>> m_devices;
    int m_nextDevnum = 2;
};

}  // namespace kestrel::testing
