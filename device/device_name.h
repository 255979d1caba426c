// How the front ends name a device to the operator: its path, port and serial number.
#pragma once

#include <string>

#include "device/discovery_form.h"

namespace kestrel {

// "PATH (port P, serial S)"; the parts a device lacks are left out.
std::string DeviceName(const DeviceEntry& device);

}  // namespace kestrel
