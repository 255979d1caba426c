// The device's own fields first, as the run report has them, so that one reader serves both.
#include "report/unit_record.h"

#include <unistd.h>

#include <array>

#include "kestrel_version.h"
#include "report/report.h"

namespace kestrel::report {

std::string HostName() {
    std::array<char, 256> name{};
    if (::gethostname(name.data(), name.size() - 1) != 0 || name[0] == '\0') {
        return "localhost";
    }
    return name.data();
}

nlohmann::ordered_json UnitJson(int unit, const DeviceReport& device, const ImageCheck& images,
                                const Bench& bench) {
    nlohmann::ordered_json json = {{"unit", unit}};
    nlohmann::ordered_json deviceJson = DeviceJson(device);
    for (auto& [key, value] : deviceJson.items()) {
        json[key] = std::move(value);
    }
    json["images"] = ImagesJson(images);
    json["station"] = bench.station;
    json["program"] = bench.program;
    json["version"] = KESTREL_VERSION;
    json["pace"] = bench.pace;
    json["replyTimeout"] = bench.replyTimeoutSeconds
                               ? nlohmann::ordered_json(*bench.replyTimeoutSeconds)
                               : nlohmann::ordered_json(nullptr);
    return json;
}

}  // namespace kestrel::report
