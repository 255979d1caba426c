// The run report as JSON: the run, its image files and every device's files, state and errors.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "report/device_run.h"
#include "report/device_verdict.h"
#include "report/image_check.h"

namespace kestrel::cli {

struct DeviceReport {
    DeviceRun run;
    DeviceVerdict verdict;
    std::string finalStateText;
    std::uint64_t bytesSent = 0;
};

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
    bool interrupted = false;
    int exitStatus = 0;
};

nlohmann::ordered_json ReportJson(const RunReport& report);

// The report's destination, opened before any device is touched so that a path that cannot be
// written is a usage error and not a lost report.
class ReportFile {
public:
    // "-" is standard output. nullopt, with the reason in failure, when it cannot be opened.
    static std::optional<ReportFile> Open(const std::string& path, std::string& failure);
    // The JSON and a newline; false when it could not all be written.
    bool Write(const nlohmann::ordered_json& json);

private:
    struct Closer {
        void operator()(std::FILE* file) const;
    };
    explicit ReportFile(std::FILE* file) : m_file(file) {}
    std::unique_ptr<std::FILE, Closer> m_file;
};

}  // namespace kestrel::cli
