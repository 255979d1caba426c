// Builds emulated USB devices: descriptors, sysfs attributes, udev properties and the usbfs node.
#include "tests/usb/usb_testbed.h"

#include <cstdio>

#include <gtest/gtest.h>

#include "engine/constants.h"
#include "tests/support/test_bytes.h"

namespace kestrel::testing {

namespace {

// Turns a UsbDeviceSetup into one umockdev text record and keeps the emulated device behind it
// until the testbed goes. AddDevice picks the device number, which fixes the node's name, then
// builds the descriptor bytes once and writes their hex as the sysfs attribute and, if there is a
// node, as its contents, so the two cannot disagree. The ioctl handler is attached under the
// node's name before the record that creates the node is added. The destructor waits for open
// clients first, then drops the testbed, then the devices.
constexpr std::uint8_t VENDOR_SPECIFIC_CLASS = 0xFF;
constexpr unsigned VENDOR_ID = 0xFFF0;
constexpr unsigned PRODUCT_ID = 0x0001;

// Low byte first, as USB descriptors want it: 0xFFF0 becomes F0 FF. Bits above the sixteenth are
// lost.
void Append16(Bytes& bytes, unsigned value) {
    bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

// The leading 18 is the descriptor's own length, so the bytes appended below must add up to it: 2
// + 2 + 4 + 2 + 2 + 2 + 4.
Bytes DeviceDescriptor() {
    Bytes bytes = {18, 1};
    Append16(bytes, 0x0200);
    bytes.insert(bytes.end(), {0, 0, 0, 64});
    Append16(bytes, VENDOR_ID);
    Append16(bytes, PRODUCT_ID);
    Append16(bytes, 0x0100);
    bytes.insert(bytes.end(), {0, 0, 0, 1});
    return bytes;
}

// Nine bytes for the interface, then seven for each endpoint; the endpoint count is taken from the
// list, so the two always match.
void AppendInterface(Bytes& bytes, int number, int alternate,
                     const std::vector<EndpointSetup>& endpoints) {
    bytes.insert(bytes.end(),
                 {9, 4, static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(alternate),
                  static_cast<std::uint8_t>(endpoints.size()), VENDOR_SPECIFIC_CLASS, 0, 0, 0});
    for (const EndpointSetup& endpoint : endpoints) {
        bytes.insert(bytes.end(), {7, 5, endpoint.address, endpoint.attributes});
        Append16(bytes, endpoint.maxPacketSize);
        bytes.push_back(0);
    }
}

Bytes ConfigurationDescriptor(const UsbDeviceSetup& setup) {
    Bytes interfaces;
    // Placed before interface 0, so that code taking the first endpoints it meets gets 0x83 and
    // 0x04 and is found out.
    if (setup.decoyInterfaces) {
        AppendInterface(interfaces, 1, 0, {{0x83}, {0x04}});
    }
    AppendInterface(interfaces, 0, 0, setup.endpoints);
    if (setup.decoyInterfaces) {
        AppendInterface(interfaces, 0, 1, {{0x85}, {0x06}});
    }
    Bytes bytes = {9, 2};
    // The total covers this nine-byte header too: two endpoints and no decoys give 9 + 9 + 2 * 7 =
    // 32.
    Append16(bytes, static_cast<unsigned>(9 + interfaces.size()));
    // With decoys there are three interface descriptors but two interfaces, since an alternate
    // setting is not counted as another one. The 1 after the count is the configuration's value,
    // which AddDevice repeats as bConfigurationValue.
    bytes.insert(bytes.end(),
                 {static_cast<std::uint8_t>(setup.decoyInterfaces ? 2 : 1), 1, 0, 0x80, 50});
    bytes.insert(bytes.end(), interfaces.begin(), interfaces.end());
    return bytes;
}

std::string UpperHex(const Bytes& bytes) {
    std::string hex;
    char digits[3];
    for (const std::uint8_t byte : bytes) {
        std::snprintf(digits, sizeof(digits), "%02X", byte);
        hex += digits;
    }
    return hex;
}

std::string Node(int bus, int devnum) {
    char node[32];
    std::snprintf(node, sizeof(node), "/dev/bus/usb/%03d/%03d", bus, devnum);
    return node;
}

// /devices/…/usb1/1-1/1-1.4 for bus 1, ports "1.4".
std::string SysfsPath(int bus, const std::string& ports) {
    std::string path = "/devices/pci0000:00/0000:00:14.0/usb" + std::to_string(bus);
    const std::string prefix = std::to_string(bus) + "-";
    // Each round adds the path up to the next dot: "1.4" on bus 1 gives /1-1, then /1-1.4. On the
    // last round dot is npos, so substr takes the whole text.
    for (std::size_t dot = ports.find('.');; dot = ports.find('.', dot + 1)) {
        path += "/" + prefix + ports.substr(0, dot);
        if (dot == std::string::npos) {
            return path;
        }
    }
}

}  // namespace

UsbTestbed::UsbTestbed() : m_testbed(umockdev_testbed_new()) {}

UsbTestbed::~UsbTestbed() {
    for (const auto& device : m_devices) {
        EXPECT_TRUE(device->WaitFor([](const UsbDeviceLog& seen) { return seen.openClients == 0; }))
            << device->Node()
            << " is still open (a device pipe or libusb handle) at the test's end";
    }
    g_object_unref(m_testbed);
    m_devices.clear();
}

EmulatedUsbDevice& UsbTestbed::AddDevice(const UsbDeviceSetup& setup) {
    // Numbers run on across buses, so no two devices of a testbed share one.
    const int devnum = m_nextDevnum++;
    const std::string node = Node(setup.bus, devnum);
    const std::string ports = setup.ports.empty() ? std::to_string(devnum) : setup.ports;
    // Held by pointer, so the returned reference stays valid when a later AddDevice makes the
    // vector grow.
    auto& device = *m_devices.emplace_back(
        std::make_unique<EmulatedUsbDevice>(node, devnum, setup.driverBound));
    Bytes descriptors = DeviceDescriptor();
    const Bytes configuration = ConfigurationDescriptor(setup);
    descriptors.insert(descriptors.end(), configuration.begin(), configuration.end());
    const std::string hex = UpperHex(descriptors);

    std::string record = "P: " + SysfsPath(setup.bus, ports) + "\n";
    // Without a node the sysfs and udev parts below are still written, DEVNAME included: the
    // device is listed but cannot be opened.
    if (setup.hasNode) {
        if (setup.answersIoctls &&
            !umockdev_testbed_attach_ioctl(m_testbed, node.c_str(), device.Handler(), nullptr)) {
            ADD_FAILURE() << "cannot attach the emulated node " << node;
        }
        // The record names nodes relative to /dev, so the first five characters go.
        record += "N: " + node.substr(5) + "=" + hex + "\n";
    }
    record += "E: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nE: DEVNAME=" + node + "\n";
    record +=
        "E: BUSNUM=" + std::to_string(setup.bus) + "\nE: DEVNUM=" + std::to_string(devnum) + "\n";
    if (setup.marked) {
        record += "E: KESTREL_CLASS=" + std::string(DEVICE_INTERFACE_CLASS) + "\n";
    }
    // The vendor and product repeat VENDOR_ID and PRODUCT_ID as text; change them together.
    record += "A: busnum=" + std::to_string(setup.bus) + "\nA: devnum=" + std::to_string(devnum) +
              "\nA: devpath=" + ports +
              "\nA: speed=480\nA: bConfigurationValue=1\nA: idVendor=fff0\nA: idProduct=0001\n";
    record += "H: descriptors=" + hex + "\n";
    GError* error = nullptr;
    if (!umockdev_testbed_add_from_string(m_testbed, record.c_str(), &error)) {
        ADD_FAILURE() << "cannot add the emulated device: " << error->message;
        g_error_free(error);
    }
    return device;
}

std::string UsbTestbed::RealPath(const std::string& path) const {
    gchar* root = umockdev_testbed_get_root_dir(m_testbed);
    std::string real = std::string(root) + path;
    g_free(root);
    return real;
}

}  // namespace kestrel::testing
