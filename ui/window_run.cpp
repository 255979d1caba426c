// The window's side of the run report; what each field means is the report library's.
#include "window_run.h"

#include <algorithm>

#include "engine/state_text.h"
#include "report/device_verdict.h"
#include "report/exit_status.h"

namespace kestrel {

namespace {

constexpr std::string_view PROGRAM_NAME = "kestrel";

}  // namespace

void WindowRun::AddDevices(const std::array<DeviceRecord, MAX_DEVICES>& records, int found,
                           const std::vector<DeviceEntry>& listed, LinkBackend& links) {
    m_found = found;
    std::vector<std::string> devicePaths;
    for (int row = 0; row < found; ++row) {
        const std::string& devicePath = records[static_cast<std::size_t>(row)].devicePath;
        const auto entry = std::find_if(
            listed.begin(), listed.end(),
            [&](const DeviceEntry& candidate) { return candidate.devicePath == devicePath; });
        m_log.AddDevice(row, entry != listed.end() ? *entry : DeviceEntry{"", devicePath, "", ""});
        devicePaths.push_back(devicePath);
    }
    m_links.emplace(links, std::move(devicePaths), m_bytesWritten);
}

void WindowRun::OnState(const DeviceRecord& record, std::int32_t state) {
    m_log.RecordState(record.progressBar, state);
}

void WindowRun::OnFileGroup(const DeviceRecord& record, int slot, std::string_view name,
                            std::uint32_t length) {
    m_log.BeginGroup(record.progressBar, slot, name, length);
}

void WindowRun::OnChecksum(const DeviceRecord& record, std::uint32_t checksum) {
    m_log.RecordChecksum(record.progressBar, checksum);
}

void WindowRun::OnStaleBytes(const DeviceRecord& record, std::span<const std::uint8_t> firstBytes,
                             std::size_t count) {
    m_log.AddStaleBytes(record.progressBar, firstBytes, count);
}

cli::RunReport WindowRun::Finish(const std::array<DeviceRecord, MAX_DEVICES>& records,
                                 const ImageSlots& slots, bool interrupted) {
    cli::RunReport report;
    report.program = PROGRAM_NAME;
    report.started = m_started;
    report.ended = cli::RunClock::WallTime();
    report.seconds = m_clock.Seconds();
    const int expectedGroups = CountImageFiles(slots);
    bool allWritten = true;
    for (int row = 0; row < m_found; ++row) {
        m_log.MarkEnded(row);
    }
    for (const cli::DeviceRun& run : m_log.Devices()) {
        cli::DeviceReport& device = report.devices.emplace_back();
        device.run = run;
        device.finalStateText =
            StateText(run.state, records[static_cast<std::size_t>(run.row)], slots);
        device.verdict = cli::JudgeDevice(run, expectedGroups, device.finalStateText);
        device.bytesSent = m_bytesWritten[static_cast<std::size_t>(run.row)].load();
        allWritten = allWritten && device.verdict.ok;
    }
    report.errors = m_log.RunErrors();
    report.interrupted = interrupted;
    const cli::RunOutcome outcome = interrupted    ? cli::RunOutcome::INTERRUPTED
                                    : m_found == 0 ? cli::RunOutcome::NO_DEVICE
                                    : allWritten   ? cli::RunOutcome::DONE
                                                   : cli::RunOutcome::DEVICE_FAILED;
    report.exitStatus = cli::ExitStatus(outcome);
    return report;
}

}  // namespace kestrel
