// What the Download command needs of device access: discovery into the records, and their links.
#pragma once

#include <array>

#include "engine/constants.h"
#include "engine/device_record.h"
#include "engine/link_backend.h"
#include "engine/owner.h"

namespace kestrel {

class DeviceFinder {
public:
    virtual ~DeviceFinder() = default;
    // Window's thread. Stores the devices found in records 0..n-1 and returns n; may show boxes
    // owned by owner on the way.
    virtual int FindDevices(Owner& owner, std::array<DeviceRecord, MAX_DEVICES>& records) = 0;
    // Opens the pipes of the devices found; used by the download threads.
    virtual LinkBackend& Links() = 0;
};

}  // namespace kestrel
