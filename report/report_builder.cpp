// Each step reads the run log, which the download threads have finished writing.
#include "report/report_builder.h"

#include <algorithm>

#include "report/device_report.h"
#include "report/run_clock.h"

namespace kestrel::report {

// Fills the report of a run in stages, with the run log as the source for the devices. The start
// stamp and settings go in first; AddDevices then gives each record a row in the log, and
// JudgeDevices later walks those rows, so it must come after. JudgeDevices appends to the report,
// so a second call would list the devices twice. EndReport takes the length from the log's steady
// clock instead of subtracting the two wall-clock stamps, which a clock change would distort.
RunReport BeginReport(std::string_view program, double pace,
                      std::optional<double> replyTimeoutSeconds) {
    RunReport report;
    report.started = RunClock::WallTime();
    report.program = std::string(program);
    report.pace = pace;
    report.replyTimeoutSeconds = replyTimeoutSeconds;
    return report;
}

std::vector<RowDevice> DevicesInRecordOrder(const std::array<DeviceRecord, MAX_DEVICES>& records,
                                            int found, const std::vector<DeviceEntry>& listed) {
    std::vector<RowDevice> devices;
    for (int row = 0; row < found; ++row) {
        const std::string& devicePath = records[static_cast<std::size_t>(row)].devicePath;
        const auto entry = std::find_if(
            listed.begin(), listed.end(),
            [&](const DeviceEntry& candidate) { return candidate.devicePath == devicePath; });
        devices.push_back(
            {row, entry != listed.end() ? *entry : DeviceEntry{"", devicePath, "", ""}, ""});
    }
    return devices;
}

void AddDevices(RunReport& report, RunLog& log, const std::vector<RowDevice>& devices,
                int listedCount) {
    report.devicesFound = listedCount;
    report.devicesTaken = static_cast<int>(devices.size());
    for (const RowDevice& device : devices) {
        log.AddDevice(device.row, device.device, device.place);
    }
}

bool JudgeDevices(RunReport& report, const RunLog& log,
                  const std::array<DeviceRecord, MAX_DEVICES>& records, const ImageSlots& slots,
                  const ByteCounts& bytesWritten) {
    const int expectedGroups = CountImageFiles(slots);
    // Stays true for an empty log, so a caller must test for a run without devices itself, as
    // DownloadRun::Judge does.
    bool allWritten = true;
    for (const DeviceRun& run : log.Devices()) {
        const auto row = static_cast<std::size_t>(run.row);
        const DeviceReport& device = report.devices.emplace_back(
            ReportDevice(run, records[row], slots, expectedGroups, bytesWritten[row].load()));
        allWritten = allWritten && device.verdict.ok;
    }
    return allWritten;
}

void EndReport(RunReport& report, const RunLog& log, RunOutcome outcome, int stopSignal) {
    report.ended = RunClock::WallTime();
    report.seconds = log.Clock().Seconds();
    report.errors = log.RunErrors();
    report.interrupted = outcome == RunOutcome::Interrupted;
    report.exitStatus = ExitStatus(outcome, stopSignal);
}

}  // namespace kestrel::report
