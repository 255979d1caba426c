// Discovery over every form that is set up, USB first, and one link backend for all their devices.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/discovery_form.h"
#include "device/port_list.h"
#include "engine/constants.h"
#include "engine/device_record.h"
#include "engine/link_backend.h"
#include "engine/owner.h"

namespace kestrel {

struct DeviceAccessOptions {
    // Ask the USB form (libudev and libusb).
    bool useUsb = true;
    // Also ask the file form under this device root.
    std::optional<std::string> deviceRoot;
};

class DeviceAccess {
public:
    // Takes only the devices on ports; none: every device.
    explicit DeviceAccess(const DeviceAccessOptions& options,
                          std::optional<PortList> ports = std::nullopt);
    // Asks exactly these forms, in this order.
    explicit DeviceAccess(std::vector<std::unique_ptr<DiscoveryForm>> forms,
                          std::optional<PortList> ports = std::nullopt);
    ~DeviceAccess();
    DeviceAccess(const DeviceAccess&) = delete;
    DeviceAccess& operator=(const DeviceAccess&) = delete;

    // Stores the devices found in records 0..n-1, at most MAX_DEVICES in all, and returns n. A
    // device whose probe fails shows "파일을 열수 없습니다." titled "파일 에러" (with the form's
    // advice, if any) and ends discovery with the devices stored before it.
    int FindDevices(Owner& owner, std::array<DeviceRecord, MAX_DEVICES>& records);
    // The present devices of every form that the port list takes, without probing them (for
    // listings).
    std::vector<DeviceEntry> ListDevices();
    // The devices the latest listing passed over for the port list, in discovery order: never
    // probed, and their pipes are never opened.
    std::vector<DeviceEntry> LeftAlone() const;
    // Opens the pipes of any device that this object's forms listed; safe from download threads.
    LinkBackend& Links();
    // The ports it takes; none: every device.
    const std::optional<PortList>& Ports() const;
    // The forms it was made for, whose arrivals a watch can wait on; none when it was given its
    // forms ready-made.
    const std::optional<DeviceAccessOptions>& Options() const { return m_options; }

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
    std::optional<DeviceAccessOptions> m_options;
};

}  // namespace kestrel
