// The one rule that binds a device to a row when the bench names its ports, for a batch and a
// watch alike: the device on the N-th listed port is on row N; and the one rule that names the
// place a device is on, for progress lines, tool tips, records and the line's broker alike.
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

// The place the device is on: the name the bench's port list gives its port, else the port itself
// (empty for a device that has no port).
std::string PlaceName(const std::optional<PortList>& ports, const DeviceEntry& device);

// The devices, each on its port's row; one on no such row (gone since discovery found it, so
// listed no more) has none, and is left out.
std::vector<report::RowDevice> OnPortRows(std::vector<report::RowDevice> devices,
                                          const PortList& ports);

}  // namespace kestrel::run
