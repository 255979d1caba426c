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

// What a place's name cannot hold: the list's own separators, and what a topic level of the line's
// broker cannot hold ('/' divides its levels, '+' and '#' are its wildcards).
inline constexpr std::string_view PLACE_NAME_BANNED = ",=/+#";

class PortList {
public:
    // Comma-separated entries, each a port ("1-1.3,1-1.4") or a named place on a port
    // ("A1=1-1.3"), spaces and tabs around each part left out ("dev0, A2 = dev1"); a plain port is
    // its own place. A list that names no port, an empty entry, a port named twice, or a place
    // name that is empty, taken twice or holds a character it cannot have (see PLACE_NAME_BANNED)
    // is refused, saying which and why.
    static Expected<PortList, std::string> Parse(std::string_view text);

    // True when the device is on one of the listed ports.
    bool Takes(const DeviceEntry& entry) const;
    // Where the device's port is in the list (0: the first); nullopt when it is not listed.
    std::optional<int> IndexOf(const DeviceEntry& entry) const;
    // The place of the device's port; nullopt when it is not listed.
    std::optional<std::string> PlaceOf(const DeviceEntry& entry) const;
    const std::vector<std::string>& Ports() const { return m_ports; }
    // The place of each port, in list order: its name, or the port itself.
    const std::vector<std::string>& Places() const { return m_places; }
    // The list as Parse reads it.
    std::string Text() const;

private:
    PortList(std::vector<std::string> ports, std::vector<std::string> places)
        : m_ports(std::move(ports)), m_places(std::move(places)) {}

    std::vector<std::string> m_ports;
    std::vector<std::string> m_places;
};

}  // namespace kestrel
