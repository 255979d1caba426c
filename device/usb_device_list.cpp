// Listing the devices of the interface class through libudev, sorted by bus and port.
#include "device/usb_device_list.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <optional>
#include <string>
#include <tuple>

#include "device/usb_handles.h"

namespace kestrel {

namespace {

// Asks udev for the USB devices marked with the wanted class and returns them in port order.
// ListUsbDevices narrows the scan by subsystem and property, then hands each device to Describe,
// which checks it and builds a ListedDevice: the entry plus numeric sort keys. After sorting, the
// keys are dropped and the entries moved out. If udev gives no context or enumeration, or the scan
// fails, the list is empty.
constexpr const char* CLASS_PROPERTY = "KESTREL_CLASS";

struct ListedDevice {
    // A device whose bus is unknown keeps INT_MAX and so sorts after the others.
    int bus = INT_MAX;
    std::vector<int> ports;
    DeviceEntry entry;
};

std::optional<int> ParseNumber(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number: "4" gives 4, while "4a" and empty text give nullopt.
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// "1.4.2" → {1, 4, 2}; empty when the text is not such a path.
std::vector<int> ParsePorts(std::string_view devpath) {
    std::vector<int> ports;
    while (!devpath.empty()) {
        const std::size_t dot = devpath.find('.');
        const auto port = ParseNumber(devpath.substr(0, dot));
        if (!port) {
            // One bad part drops the parts already read, so "1.x" gives no ports rather than {1}.
            return {};
        }
        ports.push_back(*port);
        // "1.4.2" shrinks to "4.2", then "2"; with no dot left the view becomes empty and ends the
        // loop.
        devpath = dot == std::string_view::npos ? std::string_view() : devpath.substr(dot + 1);
    }
    return ports;
}

// libudev returns null for a missing attribute, and a string_view must not be built from null.
std::string_view Text(const char* value) {
    return value ? std::string_view(value) : std::string_view();
}

std::optional<ListedDevice> Describe(udev_device* device, std::string_view interfaceClass) {
    const char* node = udev_device_get_devnode(device);
    // The usb subsystem also holds the interfaces of each device; the devtype keeps only whole
    // devices.
    if (Text(udev_device_get_devtype(device)) != "usb_device" ||
        Text(udev_device_get_property_value(device, CLASS_PROPERTY)) != interfaceClass || !node) {
        return std::nullopt;
    }
    ListedDevice listed;
    listed.entry.form = "usb";
    listed.entry.devicePath = node;
    const auto bus = ParseNumber(Text(udev_device_get_sysattr_value(device, "busnum")));
    const std::string_view devpath = Text(udev_device_get_sysattr_value(device, "devpath"));
    // Bus 1 with devpath "1.3" gives the port path "1-1.3"; if either is missing, the kernel's
    // name for the device stands in.
    if (bus && !devpath.empty()) {
        listed.bus = *bus;
        listed.ports = ParsePorts(devpath);
        listed.entry.usbPortPath = std::to_string(*bus) + "-" + std::string(devpath);
    } else {
        listed.entry.usbPortPath = Text(udev_device_get_sysname(device));
    }
    listed.entry.serial = Text(udev_device_get_sysattr_value(device, "serial"));
    return listed;
}

}  // namespace

std::vector<DeviceEntry> ListUsbDevices(std::string_view interfaceClass) {
    const UdevPtr context(udev_new());
    if (!context) {
        return {};
    }
    const UdevEnumeratePtr enumerate(udev_enumerate_new(context.get()));
    if (!enumerate) {
        return {};
    }
    const std::string wantedClass(interfaceClass);
    udev_enumerate_add_match_subsystem(enumerate.get(), "usb");
    udev_enumerate_add_match_property(enumerate.get(), CLASS_PROPERTY, wantedClass.c_str());
    if (udev_enumerate_scan_devices(enumerate.get()) < 0) {
        return {};
    }
    std::vector<ListedDevice> listed;
    udev_list_entry* item = nullptr;
    udev_list_entry_foreach(item, udev_enumerate_get_list_entry(enumerate.get())) {
        const UdevDevicePtr device(
            udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(item)));
        // A device can be unplugged between the scan and this lookup; it is then passed over.
        if (!device) {
            continue;
        }
        // The entry holds its own copies of the texts, which matters because udev's strings go
        // when device is released.
        if (auto described = Describe(device.get(), interfaceClass)) {
            listed.push_back(std::move(*described));
        }
    }
    std::sort(listed.begin(), listed.end(), [](const ListedDevice& a, const ListedDevice& b) {
        // Ports compare as numbers, so {2} comes before {10}; the node path settles ties.
        return std::tie(a.bus, a.ports, a.entry.devicePath) <
               std::tie(b.bus, b.ports, b.entry.devicePath);
    });
    std::vector<DeviceEntry> entries;
    entries.reserve(listed.size());
    for (ListedDevice& device : listed) {
        entries.push_back(std::move(device.entry));
    }
    return entries;
}

}  // namespace kestrel
