// The record of one unit of a watch: the run report's device object, with the images it was sent
// and the bench that sent them, so that the records of many benches can be merged.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "report/device_report.h"
#include "report/image_check.h"

namespace kestrel::report {

struct Bench {
    std::string program;
    // The bench's own name: the host's name unless it was given one.
    std::string station;
    double pace = 1.0;
    std::optional<double> replyTimeoutSeconds;
};

// The host's name; "localhost" when the system gives none.
std::string HostName();

// unit: 1, 2, … in the order the watch started them; images: what the watch checked and hashed.
nlohmann::ordered_json UnitJson(int unit, const DeviceReport& device, const ImageCheck& images,
                                const Bench& bench);

}  // namespace kestrel::report
