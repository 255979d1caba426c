// kestrel-cli --list: the attached devices, one a line.
#pragma once

#include <cstdio>

#include "cli/console.h"
#include "device/device_access.h"
#include "report/exit_status.h"

namespace kestrel::cli {

// Prints "form<TAB>device path<TAB>USB port path" per device to out ("-" for no port path);
// with none, says so on the console. DONE, or NO_DEVICE.
RunOutcome ListDevices(DeviceAccess& access, std::FILE* out, Console& console);

}  // namespace kestrel::cli
