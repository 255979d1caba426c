// The window's side of the run report; what each field means is the report library's.
#include "window_run.h"

#include "report/exit_status.h"
#include "report/report_builder.h"

namespace kestrel {

namespace {

// Collects what happens during one download run and turns it into a report. AddDevices comes first
// and sets the number of rows; the On... calls then log events under the device's progressBar
// index, the same number that the row loops use. Finish closes the rows, judges the devices from
// the log and the bytes written, and hands the report over.
constexpr std::string_view PROGRAM_NAME = "kestrel";

}  // namespace

WindowRun::WindowRun(std::shared_ptr<const HeldImages> images, double pace,
                     std::optional<double> replyTimeoutSeconds)
    : m_images(std::move(images)),
      m_report(report::BeginReport(PROGRAM_NAME, pace, replyTimeoutSeconds)) {}

void WindowRun::AddDevices(const std::array<DeviceRecord, MAX_DEVICES>& records, int found,
                           const std::vector<DeviceEntry>& listed, LinkBackend& links) {
    m_found = found;
    // The link wrapper is given m_bytesWritten, the same member that Finish later passes to the
    // judging of the devices.
    m_links.emplace(links, report::AddDevices(m_report, m_log, records, found, listed),
                    m_bytesWritten);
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

void WindowRun::MarkInterrupted(const DownloadThreads& threads) {
    // The Download command starts the threads in row order after a join: row d's is thread d.
    for (int row = 0; row < m_found; ++row) {
        // Has to be asked while the threads still run; a row whose thread has already returned is
        // not marked.
        if (threads.IsRunning(static_cast<std::size_t>(row))) {
            m_log.MarkInterrupted(row);
        }
    }
}

void WindowRun::OnStaleBytes(const DeviceRecord& record, std::span<const std::uint8_t> firstBytes,
                             std::size_t count) {
    m_log.AddStaleBytes(record.progressBar, firstBytes, count);
}

report::RunReport WindowRun::Finish(const std::array<DeviceRecord, MAX_DEVICES>& records,
                                    const ImageSlots& slots, bool interrupted) {
    for (int row = 0; row < m_found; ++row) {
        m_log.MarkEnded(row);
    }
    const bool allWritten = report::JudgeDevices(m_report, m_log, records, slots, m_bytesWritten);
    // The first match wins: an interrupted run is INTERRUPTED even if no device was found, and
    // with none found the result is NO_DEVICE whatever allWritten says.
    const report::RunOutcome outcome = interrupted    ? report::RunOutcome::INTERRUPTED
                                       : m_found == 0 ? report::RunOutcome::NO_DEVICE
                                       : allWritten   ? report::RunOutcome::DONE
                                                      : report::RunOutcome::DEVICE_FAILED;
    report::EndReport(m_report, m_log, outcome);
    // A member is not moved on return by itself, hence the explicit move. It leaves m_report
    // emptied out, so Finish is good for one call.
    return std::move(m_report);
}

}  // namespace kestrel
