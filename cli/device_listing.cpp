// Listing without probing, so that it touches no device.
#include "cli/device_listing.h"

#include <fmt/format.h>

#include "engine/messages.h"

namespace kestrel::cli {

RunOutcome ListDevices(DeviceAccess& access, std::FILE* out, Console& console) {
    const auto devices = access.ListDevices();
    if (devices.empty()) {
        console.PrintLine(TEXT_NO_DEVICE);
        return RunOutcome::NO_DEVICE;
    }
    for (const DeviceEntry& device : devices) {
        fmt::print(out, "{}\t{}\t{}\n", device.form, device.devicePath,
                   device.usbPortPath.empty() ? "-" : device.usbPortPath);
    }
    std::fflush(out);
    return RunOutcome::DONE;
}

}  // namespace kestrel::cli
