// How the command line names a device on its lines: its path, port and serial number.
#pragma once

#include <string>

#include "device/discovery_form.h"

namespace kestrel::cli {

// "PATH (port P, serial S)"; the parts a device lacks are left out.
std::string DeviceName(const DeviceEntry& device);

}  // namespace kestrel::cli
