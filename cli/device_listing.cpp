// Listing without probing, so that it touches no device.
#include "cli/device_listing.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "cli/report_file.h"
#include "cli/standard_streams.h"
#include "device/file_form.h"
#include "engine/messages.h"
#include "engine/name_field.h"
#include "report/exit_status.h"

namespace kestrel::cli {

namespace {

// Lists the attached devices as tab-separated lines, as JSON or as both, and works out how the run
// ended. ListDevices opens the report before it asks for the devices, so a path that cannot be
// opened ends the run early. The JSON is built by ListJson and written last, once the outcome is
// known.
nlohmann::ordered_json OrNull(const std::string& text) {
    return text.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(text);
}

nlohmann::ordered_json ListJson(const std::vector<DeviceEntry>& devices) {
    // Made an array from the start, so that no devices gives [] and not null.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const DeviceEntry& device : devices) {
        // Each inner pair begins with a string, so the braces become an object, whose keys keep
        // this order.
        list.push_back({{"form", device.form},
                        {"devicePath", device.devicePath},
                        {"usbPortPath", OrNull(device.usbPortPath)},
                        {"serial", OrNull(device.serial)}});
    }
    return list;
}

}  // namespace

report::RunOutcome ListDevices(DeviceAccess& access, const std::optional<std::string>& deviceRoot,
                               const std::optional<std::string>& jsonPath, std::FILE* out,
                               Console& console) {
    std::optional<ReportFile> jsonFile;
    if (jsonPath) {
        auto opened = ReportFile::Open(*jsonPath);
        if (!opened) {
            console.PrintProblem(opened.error());
            return report::RunOutcome::UsageError;
        }
        jsonFile = std::move(*opened);
    }
    const auto devices = access.ListDevices();
    if (!jsonPath || *jsonPath != "-") {
        std::string lines;
        for (const DeviceEntry& device : devices) {
            lines +=
                fmt::format("{}\t{}\t{}\n", device.form, ReadableBytes(device.devicePath),
                            device.usbPortPath.empty() ? "-" : ReadableBytes(device.usbPortPath));
        }
        WriteText(out, lines);
    }
    report::RunOutcome outcome = report::RunOutcome::Done;
    if (devices.empty()) {
        const auto searched =
            deviceRoot ? CheckDeviceRoot(*deviceRoot) : Expected<void, std::string>();
        console.PrintProblem(searched ? std::string(TEXT_NO_DEVICE) : searched.error());
        outcome = report::RunOutcome::NoDevice;
    }
    const auto written =
        jsonFile ? jsonFile->WriteWhole(ListJson(devices)) : Expected<void, std::string>();
    if (!written) {
        console.PrintProblem(written.error());
        return report::OutcomeWithReport(outcome, false);
    }
    return outcome;
}

}  // namespace kestrel::cli
