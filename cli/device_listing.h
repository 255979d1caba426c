// kestrel-cli --list: the attached devices, one a line, and as JSON where --json asks.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "cli/console.h"
#include "device/device_access.h"
#include "report/exit_status.h"

namespace kestrel::cli {

// Prints "form<TAB>device path<TAB>USB port path" per device to out ("-" for no port path),
// unless the JSON goes to standard output; with none, says so (and why, where the device root
// tells) on the console. With jsonPath ("-": standard output), writes the list there as a JSON
// array of {form, devicePath, usbPortPath, serial}. Done or NoDevice, or
// UsageError / ReportFailed when the JSON cannot be opened / written.
report::RunOutcome ListDevices(DeviceAccess& access, const std::optional<std::string>& deviceRoot,
                               const std::optional<std::string>& jsonPath, std::FILE* out,
                               Console& console);

}  // namespace kestrel::cli
