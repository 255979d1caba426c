// Ports are compared as written: a port path is a name, not a number.
#include "device/port_list.h"

#include <algorithm>
#include <filesystem>

namespace kestrel {

std::string PortOf(const DeviceEntry& entry) {
    if (!entry.usbPortPath.empty()) {
        return entry.usbPortPath;
    }
    return entry.form == "file" ? std::filesystem::path(entry.devicePath).filename().string() : "";
}

Expected<PortList, std::string> PortList::Parse(std::string_view text) {
    std::vector<std::string> ports;
    std::size_t begin = 0;
    while (true) {
        const std::size_t end = std::min(text.find(',', begin), text.size());
        const std::string port(text.substr(begin, end - begin));
        if (port.empty()) {
            return std::string("the port list has an empty entry");
        }
        if (std::find(ports.begin(), ports.end(), port) != ports.end()) {
            return "the port " + port + " is listed twice";
        }
        ports.push_back(port);
        if (end == text.size()) {
            return PortList(std::move(ports));
        }
        begin = end + 1;
    }
}

std::string PortList::Text() const {
    std::string text;
    for (const std::string& port : m_ports) {
        text += (text.empty() ? "" : ",") + port;
    }
    return text;
}

bool PortList::Takes(const DeviceEntry& entry) const {
    return IndexOf(entry).has_value();
}

std::optional<int> PortList::IndexOf(const DeviceEntry& entry) const {
    const std::string port = PortOf(entry);
    const auto found = std::find(m_ports.begin(), m_ports.end(), port);
    if (port.empty() || found == m_ports.end()) {
        return std::nullopt;
    }
    return static_cast<int>(found - m_ports.begin());
}

}  // namespace kestrel
