// The rules that place a device on the bench, for a batch and a watch alike: the device on the
// N-th listed port is on row N, and its place is named after its port.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "device/discovery_form.h"
#include "device/port_list.h"
#include "report/report_builder.h"

namespace kestrel::run {

// The row of the device's port; nullopt when its port is not listed, or is listed beyond the
// rows.
std::optional<int> PortRow(const PortList& ports, const DeviceEntry& device);

// The devices, each on its port's row; one on no such row (gone since discovery found it, so
// listed no more) has none, and is left out.
std::vector<report::RowDevice> OnPortRows(std::vector<report::RowDevice> devices,
                                          const PortList& ports);

// Where a device is on the bench, as the line's place states name it.
struct DevicePlace {
    // The place's name: its topic level.
    std::string place;
    // The port as the bench shows it: the USB port path, or the file form's folder name.
    std::string port;
};

// The one rule that names a device's place: its port.
DevicePlace PlaceOf(const DeviceEntry& device);

}  // namespace kestrel::run
