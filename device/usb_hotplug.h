// USB arrivals and departures as udev tells them, after its rules have run (so a device's
// properties are already those the listing asks for).
#pragma once

#include <string>
#include <vector>

#include "device/usb_handles.h"
#include "engine/expected.h"

namespace kestrel {

struct UdevMonitorReleaser {
    void operator()(udev_monitor* monitor) const { udev_monitor_unref(monitor); }
};

class UsbHotplug {
public:
    // Listens to udev's events of USB devices; why not when the monitor cannot be had.
    static Expected<UsbHotplug, std::string> Open();

    // Readable when an event waits; never blocks to read.
    int Fd() const;
    // Reads every waiting event; the device nodes of the devices removed.
    std::vector<std::string> Take();

private:
    UsbHotplug(UdevPtr context, std::unique_ptr<udev_monitor, UdevMonitorReleaser> monitor)
        : m_context(std::move(context)), m_monitor(std::move(monitor)) {}

    UdevPtr m_context;
    std::unique_ptr<udev_monitor, UdevMonitorReleaser> m_monitor;
};

}  // namespace kestrel
