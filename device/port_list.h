// Which devices a bench's port list takes: the one rule every front end asks.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/discovery_form.h"
#include "engine/expected.h"

namespace kestrel {

// The port a device is on: its USB port path, or in the file form its device folder's name.
std::string PortOf(const DeviceEntry& entry);

class PortList {
public:
    // Comma-separated ports ("1-1.3,1-1.4"), spaces and tabs around each left out ("dev0, dev1");
    // a list that names no port, an empty entry or a port named twice is refused, saying which.
    static Expected<PortList, std::string> Parse(std::string_view text);

    // True when the device is on one of the listed ports.
    bool Takes(const DeviceEntry& entry) const;
    // Where the device's port is in the list (0: the first); nullopt when it is not listed.
    std::optional<int> IndexOf(const DeviceEntry& entry) const;
    const std::vector<std::string>& Ports() const { return m_ports; }
    // The list as Parse reads it.
    std::string Text() const;

private:
    explicit PortList(std::vector<std::string> ports) : m_ports(std::move(ports)) {}

    std::vector<std::string> m_ports;
};

}  // namespace kestrel
