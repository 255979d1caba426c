// Ports are compared as written: a port path is a name, not a number.
#include "device/port_list.h"

#include <algorithm>
#include <filesystem>

namespace kestrel {

// Reduces a device to one port name and matches it, as exact text, against a list that Parse has
// checked for empty and repeated entries.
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

// Why a place's given name cannot be one; nullopt when it can.
std::optional<std::string> NameRefusal(const std::string& name) {
    if (name.empty()) {
        return std::string("a place name is empty");
    }
    const std::size_t banned = name.find_first_of(PLACE_NAME_BANNED.substr(1));
    if (banned != std::string::npos) {
        return "the place name '" + name + "' holds '" + name[banned] +
               "': '/' divides the line broker's topic levels, which place names become, and '+' "
               "and '#' are its wildcards";
    }
    if (std::any_of(name.begin(), name.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; })) {
        return "the place name '" + name + "' holds a control character";
    }
    return std::nullopt;
}

}  // namespace

Expected<PortList, std::string> PortList::Parse(std::string_view text) {
    if (Trimmed(text).empty()) {
        return std::string("the port list names no port");
    }
    std::vector<std::string> ports;
    std::vector<std::string> places;
    std::size_t begin = 0;
    while (true) {
        const std::size_t end = std::min(text.find(',', begin), text.size());
        const std::string_view entry = text.substr(begin, end - begin);
        const std::size_t equals = entry.find('=');
        const std::string port(
            Trimmed(equals == std::string_view::npos ? entry : entry.substr(equals + 1)));
        if (port.empty()) {
            return std::string(equals == std::string_view::npos
                                   ? "the port list has an empty entry"
                                   : "the entry '" + std::string(Trimmed(entry)) +
                                         "' names no port");
        }
        if (port.find('=') != std::string::npos) {
            return "the entry '" + std::string(Trimmed(entry)) + "' has more than one '='";
        }
        if (std::find(ports.begin(), ports.end(), port) != ports.end()) {
            return "the port " + port + " is listed twice";
        }
        std::string place = port;
        if (equals != std::string_view::npos) {
            place = std::string(Trimmed(entry.substr(0, equals)));
            if (auto refusal = NameRefusal(place)) {
                return std::move(*refusal);
            }
        }
        if (std::find(places.begin(), places.end(), place) != places.end()) {
            return "the place " + place + " is named twice";
        }
        ports.push_back(port);
        places.push_back(std::move(place));
        if (end == text.size()) {
            return PortList(std::move(ports), std::move(places));
        }
        begin = end + 1;
    }
}

std::string PortList::Text() const {
    std::string text;
    for (std::size_t index = 0; index < m_ports.size(); ++index) {
        text += text.empty() ? "" : ",";
        text += m_places[index] == m_ports[index] ? m_ports[index]
                                                  : m_places[index] + "=" + m_ports[index];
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

std::optional<std::string> PortList::PlaceOf(const DeviceEntry& entry) const {
    const std::optional<int> index = IndexOf(entry);
    if (!index) {
        return std::nullopt;
    }
    return m_places[static_cast<std::size_t>(*index)];
}

}  // namespace kestrel
