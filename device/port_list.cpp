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

namespace {

// Spaces and tabs around an entry are the typist's, never a port's ("dev0, dev1").
constexpr std::string_view BLANKS = " \t";

std::string_view Trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(BLANKS);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(BLANKS) - first + 1);
}

}  // namespace

Expected<PortList, std::string> PortList::Parse(std::string_view text) {
    if (Trimmed(text).empty()) {
        return std::string("the port list names no port");
    }
    std::vector<std::string> ports;
    std::size_t begin = 0;
    while (true) {
        const std::size_t end = std::min(text.find(',', begin), text.size());
        const std::string port(Trimmed(text.substr(begin, end - begin)));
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
