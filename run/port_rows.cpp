// Port rows: a port's place in the bench's list is its row; a device's place is its port.
#include "run/port_rows.h"

#include "engine/constants.h"

namespace kestrel::run {

std::optional<int> PortRow(const PortList& ports, const DeviceEntry& device) {
    const std::optional<int> row = ports.IndexOf(device);
    if (!row || *row >= MAX_DEVICES) {
        return std::nullopt;
    }
    return row;
}

std::string PlaceName(const std::optional<PortList>& ports, const DeviceEntry& device) {
    if (ports) {
        if (std::optional<std::string> place = ports->PlaceOf(device)) {
            return std::move(*place);
        }
    }
    return PortOf(device);
}

std::vector<report::RowDevice> OnPortRows(std::vector<report::RowDevice> devices,
                                          const PortList& ports) {
    std::vector<report::RowDevice> bound;
    for (report::RowDevice& device : devices) {
        if (const auto row = PortRow(ports, device.device)) {
            bound.push_back({*row, std::move(device.device), std::move(device.place)});
        }
    }
    return bound;
}

}  // namespace kestrel::run
