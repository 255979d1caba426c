// The run report as JSON: the run, its image files and every device's files, state and errors.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "report/device_report.h"
#include "report/image_check.h"
#include "report/missing_devices.h"

namespace kestrel::report {

struct RunReport {
    std::string started;
    std::string ended;
    double seconds = 0.0;
    // The front end that ran it, and what it was run with.
    std::string program;
    double pace = 1.0;
    std::optional<double> replyTimeoutSeconds;
    ImageCheck images;
    std::vector<DeviceReport> devices;
    // Lines of no device row (discovery's boxes, the CLI's own refusals).
    std::vector<std::string> errors;
    // Said before the downloads: devices left out, too few devices after --wait.
    std::vector<std::string> warnings;
    // Devices listed when the downloads began, those given a download, and the --wait count.
    std::optional<int> devicesFound;
    int devicesTaken = 0;
    std::optional<int> devicesWaitedFor;
    // The devices --wait or --ports asked for that were not found; none: nothing is missing.
    std::optional<MissingDevices> missing;
    bool interrupted = false;
    int exitStatus = 0;
};

nlohmann::ordered_json ReportJson(const RunReport& report);
// One device's object, as the run report's "devices" holds it.
nlohmann::ordered_json DeviceJson(const DeviceReport& device);
// The image files checked, in slot order, with their sizes and SHA-256.
nlohmann::ordered_json ImagesJson(const ImageCheck& check);

}  // namespace kestrel::report
