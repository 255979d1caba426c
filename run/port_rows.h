// The one rule that binds a device to a row when the bench names its ports, for a batch and a
// watch alike: the device on the N-th listed port is on row N.
#pragma once

#include <optional>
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

}  // namespace kestrel::run
