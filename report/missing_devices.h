// The devices a run was asked for and did not find: the --wait count, or the bench's listed ports,
// against the devices it gave a download.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "device/discovery_form.h"
#include "device/port_list.h"

namespace kestrel::report {

// What a run was asked for beside "every device attached".
struct AskedDevices {
    // Only the devices on these ports, each port one device.
    std::optional<PortList> ports;
    // At least this many devices (--wait).
    std::optional<int> count;
};

struct MissingDevices {
    // The devices asked for: the count, or the ports listed, the larger.
    int asked = 0;
    // The devices given a download.
    int found = 0;
    // The listed ports that no device given a download is on, in list order.
    std::vector<std::string> ports;
};

// nullopt when every device asked for was given a download (or nothing was asked for).
std::optional<MissingDevices> FindMissing(const AskedDevices& asked,
                                          const std::vector<DeviceEntry>& taken);

// The missing devices in words: "port dev7, port dev8", or "1 of the 2 devices asked for".
std::string MissingText(const MissingDevices& missing);

}  // namespace kestrel::report
