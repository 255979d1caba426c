// The Download command's device finder over the program's device access (USB and file forms).
#pragma once

#include "device/device_access.h"
#include "device_finder.h"

namespace kestrel {

class DeviceAccessFinder final : public DeviceFinder {
public:
    explicit DeviceAccessFinder(DeviceAccess& access) : m_access(access) {}

    int FindDevices(Owner& owner, std::array<DeviceRecord, MAX_DEVICES>& records) override {
        return m_access.FindDevices(owner, records);
    }
    LinkBackend& Links() override { return m_access.Links(); }

private:
    DeviceAccess& m_access;
};

}  // namespace kestrel
