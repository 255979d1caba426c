// A device counts as found once it was given a download: one that discovery stopped at, or that
// went before its row was filled, was not written.
#include "report/missing_devices.h"

#include <fmt/format.h>

#include <algorithm>

namespace kestrel::report {

std::optional<MissingDevices> FindMissing(const AskedDevices& asked,
                                          const std::vector<DeviceEntry>& taken) {
    MissingDevices missing;
    missing.found = static_cast<int>(taken.size());
    missing.asked = asked.count.value_or(0);
    if (asked.ports) {
        const std::vector<std::string>& listed = asked.ports->Ports();
        missing.asked = std::max(missing.asked, static_cast<int>(listed.size()));
        for (const std::string& port : listed) {
            const bool found = std::any_of(taken.begin(), taken.end(), [&](const auto& device) {
                return PortOf(device) == port;
            });
            if (!found) {
                missing.ports.push_back(port);
            }
        }
    }
    if (missing.found >= missing.asked && missing.ports.empty()) {
        return std::nullopt;
    }
    return missing;
}

std::string MissingText(const MissingDevices& missing) {
    std::string text;
    for (const std::string& port : missing.ports) {
        text += (text.empty() ? "port " : ", port ") + port;
    }
    // With --ports, only a --wait count beyond the ports listed leaves devices unnamed.
    const int unnamed = missing.asked - missing.found - static_cast<int>(missing.ports.size());
    if (unnamed > 0) {
        text += fmt::format("{}{} {}of the {} device{} asked for", text.empty() ? "" : ", and ",
                            unnamed, text.empty() ? "" : "more ", missing.asked,
                            missing.asked == 1 ? "" : "s");
    }
    return text;
}

}  // namespace kestrel::report
