// The port is the one a port list matches, so that an operator can copy it into --ports.
#include "device/device_name.h"

#include "device/port_list.h"

namespace kestrel {

std::string DeviceName(const DeviceEntry& device) {
    std::string where;
    if (const std::string port = PortOf(device); !port.empty()) {
        where = "port " + port;
    }
    if (!device.serial.empty()) {
        where += (where.empty() ? "serial " : ", serial ") + device.serial;
    }
    return where.empty() ? device.devicePath : device.devicePath + " (" + where + ")";
}

}  // namespace kestrel
