// The "udev" source of the netlink monitor, not the kernel's: its events come once udev's rules
// have marked the device.
#include "device/usb_hotplug.h"

#include <cerrno>
#include <cstring>
#include <string_view>

namespace kestrel {

Expected<UsbHotplug, std::string> UsbHotplug::Open() {
    UdevPtr context(udev_new());
    if (!context) {
        return "udev cannot be used: " + std::string(std::strerror(errno));
    }
    std::unique_ptr<udev_monitor, UdevMonitorReleaser> monitor(
        udev_monitor_new_from_netlink(context.get(), "udev"));
    if (!monitor ||
        udev_monitor_filter_add_match_subsystem_devtype(monitor.get(), "usb", "usb_device") < 0 ||
        udev_monitor_enable_receiving(monitor.get()) < 0) {
        return "udev's device events cannot be received: " + std::string(std::strerror(errno));
    }
    return UsbHotplug(std::move(context), std::move(monitor));
}

int UsbHotplug::Fd() const {
    return udev_monitor_get_fd(m_monitor.get());
}

std::vector<std::string> UsbHotplug::Take() {
    std::vector<std::string> removed;
    // The monitor's socket does not block: a null device is the end of what waits.
    while (const UdevDevicePtr device{udev_monitor_receive_device(m_monitor.get())}) {
        const char* action = udev_device_get_action(device.get());
        const char* node = udev_device_get_devnode(device.get());
        if (action != nullptr && node != nullptr && std::string_view(action) == "remove") {
            removed.emplace_back(node);
        }
    }
    return removed;
}

}  // namespace kestrel
