// Listing without probing, so that it touches no device.
#include "cli/device_listing.h"

#include <fmt/format.h>

#include "cli/exit_status.h"
#include "engine/messages.h"

namespace kestrel::cli {

int ListDevices(DeviceAccess& access, std::FILE* out, Console& console) {
    const auto devices = access.ListDevices();
    if (devices.empty()) {
        console.PrintLine(TEXT_NO_DEVICE);
        return EXIT_NO_DEVICE;
    }
    for (const DeviceEntry& device : devices) {
        fmt::print(out, "{}\t{}\t{}\n", device.form, device.devicePath,
                   device.usbPortPath.empty() ? "-" : device.usbPortPath);
    }
    std::fflush(out);
    return EXIT_ALL_ACK;
}

}  // namespace kestrel::cli
