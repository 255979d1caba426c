// The starts, the watch and the ends of one Download; what each report field means is the report
// library's.
#include "run/download_run.h"

#include <algorithm>

#include "device/file_form.h"
#include "engine/messages.h"
#include "engine/progress_state_text.h"
#include "engine/reply_timeout.h"
#include "publish/record_ids.h"
#include "report/report_builder.h"
#include "run/port_rows.h"
#include "run/ticks_and_limits.h"

namespace kestrel::run {

DownloadRun::DownloadRun(std::string_view program, double pace,
                         std::optional<double> replyTimeoutSeconds, Owner& shown, RunView* view)
    : m_view(view),
      m_runId(publish::NewRunId()),
      m_report(report::BeginReport(program, pace, replyTimeoutSeconds)),
      m_owner(shown, m_log, m_bytesWritten) {}

DownloadRun::~DownloadRun() = default;

void DownloadRun::FeedLine(LineFeed& feed) {
    m_feed = &feed;
    m_places.emplace(feed);
}

void DownloadRun::NewUnit(int row, const DeviceEntry& device, const std::string& place) {
    std::string& unitId = m_unitIds[static_cast<std::size_t>(row)];
    unitId = publish::NewUnitId();
    if (m_places) {
        m_places->Started(row, device, place, unitId);
    }
}

void DownloadRun::DeviceGone(const std::string& place) {
    if (m_places) {
        m_places->Left(place);
    }
}

std::optional<std::string> DownloadRun::KeepUnit(const UnitEnd& end) {
    return m_feed != nullptr ? m_feed->KeepUnit(end) : std::nullopt;
}

std::optional<std::string> DownloadRun::KeepDeviceRecords(const std::string& station) {
    std::optional<std::string> firstFailure;
    const report::Bench bench{m_report.program, station, m_report.pace,
                              m_report.replyTimeoutSeconds};
    int unit = 0;
    for (const report::DeviceReport& device : m_report.devices) {
        UnitEnd end{++unit, device, bench, UnitId(device.run.row), m_runId, std::nullopt};
        auto failure = KeepUnit(end);
        if (failure && !firstFailure) {
            firstFailure = std::move(failure);
        }
    }
    return firstFailure;
}

std::vector<report::RowDevice> DownloadRun::AddDevices(
    std::array<DeviceRecord, MAX_DEVICES>& records, int found,
    const std::vector<DeviceEntry>& listed, LinkBackend& links,
    const std::optional<PortList>& portRows) {
    std::vector<report::RowDevice> devices = report::DevicesInRecordOrder(records, found, listed);
    if (portRows) {
        devices = OnPortRows(std::move(devices), *portRows);
    }
    for (report::RowDevice& device : devices) {
        device.place = PlaceName(m_asked.ports, device.device);
    }
    UseRecords(records, links);
    m_found = static_cast<int>(devices.size());
    report::AddDevices(m_report, m_log, devices, static_cast<int>(listed.size()));
    for (DeviceRecord& record : records) {
        record.devicePath.clear();
    }
    m_added.clear();
    std::lock_guard lock(m_mutex);
    for (const report::RowDevice& device : devices) {
        m_added.push_back(device.device);
        const auto index = static_cast<std::size_t>(device.row);
        records[index].devicePath = device.device.devicePath;
        m_links->SetDevicePath(device.row, device.device.devicePath);
        m_rows[index] = RowUse::Added;
        NewUnit(device.row, device.device, device.place);
    }
    return devices;
}

std::string DownloadRun::NoDevice(const std::optional<std::string>& deviceRoot) {
    const auto searched = deviceRoot ? CheckDeviceRoot(*deviceRoot) : Expected<void, std::string>();
    std::string line = searched ? std::string(TEXT_NO_DEVICE) : searched.error();
    m_log.AddError(NO_DEVICE_ROW, line);
    return line;
}

void DownloadRun::UseRecords(std::array<DeviceRecord, MAX_DEVICES>& records, LinkBackend& links) {
    m_records = &records;
    m_links.emplace(links, m_bytesWritten);
}

void DownloadRun::AddDevice(int row, const DeviceEntry& device, std::string place) {
    const auto index = static_cast<std::size_t>(row);
    (*m_records)[index].devicePath = device.devicePath;
    m_log.AddDevice(row, device, place);
    std::lock_guard lock(m_mutex);
    m_links->SetDevicePath(row, device.devicePath);
    m_bytesWritten[index] = 0;
    m_replyTimedOut[index] = false;
    m_stoppedGone[index] = false;
    m_rows[index] = RowUse::Added;
    NewUnit(row, device, place);
}

bool DownloadRun::StartDevice(int row, Pacer& pacer, std::shared_ptr<const HeldImages> images) {
    FillRecord((*m_records)[static_cast<std::size_t>(row)], row, m_owner.Shown());
    return StartFilled(row, pacer, std::move(images));
}

bool DownloadRun::StartFilled(int row, Pacer& pacer, std::shared_ptr<const HeldImages> images) {
    const auto index = static_cast<std::size_t>(row);
    DeviceRecord& record = (*m_records)[index];
    bool started = false;
    {
        std::lock_guard lock(m_mutex);
        m_images = std::move(images);
        m_rows[index] = RowUse::Started;
        // The end is the thread's own moment, not the next look of the front end's.
        const auto returned = [this, row] {
            m_log.MarkEnded(row);
            m_returns.Signal();
        };
        started =
            m_threads[index].Start(record, *m_links, pacer, this, *m_images, returned).has_value();
    }
    if (!started) {
        m_log.AddError(row, std::string(TEXT_DOWNLOAD_NOT_STARTED));
    }
    return started;
}

void DownloadRun::StartDevices(Pacer& pacer, std::shared_ptr<const HeldImages> images,
                               std::function<void(int row)> notStarted) {
    std::vector<int> rows;
    {
        std::lock_guard lock(m_mutex);
        rows = RowsIn(RowUse::Added);
    }
    // Filled at once, so that every row is its device's from the Download on.
    for (const int row : rows) {
        FillRecord((*m_records)[static_cast<std::size_t>(row)], row, m_owner.Shown());
    }
    m_starting = true;
    m_starter = std::jthread([this, &pacer, rows, images = std::move(images),
                              notStarted = std::move(notStarted)](std::stop_token stop) {
        for (const int row : rows) {
            if (stop.stop_requested()) {
                break;
            }
            // Filled already: the front end's thread reads the records from now on.
            if (!StartFilled(row, pacer, images) && notStarted) {
                notStarted(row);
            }
            pacer.Pause(THREAD_START_SPACING, stop);
        }
        m_starting = false;
        // A run whose downloads all returned, or never started, ends at this moment too.
        m_returns.Signal();
    });
}

std::vector<int> DownloadRun::RowsIn(RowUse use) const {
    std::vector<int> rows;
    for (int row = 0; row < MAX_DEVICES; ++row) {
        if (m_rows[static_cast<std::size_t>(row)] == use) {
            rows.push_back(row);
        }
    }
    return rows;
}

bool DownloadRun::IsRunning(int row) const {
    std::lock_guard lock(m_mutex);
    return m_threads[static_cast<std::size_t>(row)].AnyRunning();
}

bool DownloadRun::AnyRunning() const {
    if (m_starting) {
        return true;
    }
    std::lock_guard lock(m_mutex);
    for (const DownloadThreads& threads : m_threads) {
        if (threads.AnyRunning()) {
            return true;
        }
    }
    return false;
}

std::vector<ReplyStop> DownloadRun::Tick(std::chrono::steady_clock::time_point now) {
    m_returns.Drain();
    std::vector<ReplyStop> stops;
    std::lock_guard lock(m_mutex);
    OfferProgress();
    const std::optional<double> limit = m_report.replyTimeoutSeconds;
    if (!limit) {
        return stops;
    }
    for (const int row : RowsIn(RowUse::Started)) {
        const auto index = static_cast<std::size_t>(row);
        if (m_replyTimedOut[index] || !m_threads[index].AnyRunning()) {
            continue;
        }
        const WaitTimeout timeout = kestrel::ReplyTimedOut((*m_records)[index], *limit, now);
        if (timeout == WaitTimeout::None) {
            continue;
        }
        m_replyTimedOut[index] = true;
        // The download keeps the last state it published: STATE_PROGRAMMING for a reply.
        m_threads[index].RequestStopAll();
        stops.push_back({row, m_log.MarkReplyTimeout(row, timeout, *limit)});
    }
    return stops;
}

void DownloadRun::OfferProgress() {
    if (!m_places) {
        return;
    }
    for (const report::DeviceRun& run : m_log.Devices()) {
        const auto index = static_cast<std::size_t>(run.row);
        if (m_rows[index] != RowUse::Started || run.endSeconds) {
            continue;
        }
        const DeviceRecord& record = (*m_records)[index];
        const std::int32_t state = record.LoadState();
        std::optional<int> percent;
        if (state == STATE_SEND_IMAGE || state == STATE_FILE_SENT ||
            state == STATE_SEND_CHAIN_IMAGE) {
            const std::uint64_t written = m_bytesWritten[index].load();
            const std::uint64_t length = record.currentFileLength.load(std::memory_order_relaxed);
            // The count also holds the checksum once it is written; the file's own bytes stop at
            // its length.
            const std::uint64_t done =
                std::min(written - std::min(written, run.fileStartBytes), length);
            percent = length == 0 ? 100 : static_cast<int>(done * 100 / length);
        }
        m_places->Progress(run.row,
                           ProgressStateText(state, record, Slots(),
                                             run.groups.empty() ? "" : run.groups.back().name),
                           percent);
    }
}

bool DownloadRun::ReplyTimedOut(int row) const {
    std::lock_guard lock(m_mutex);
    return row >= 0 && row < MAX_DEVICES && m_replyTimedOut[static_cast<std::size_t>(row)];
}

bool DownloadRun::Interrupt() {
    m_starter.request_stop();
    if (m_starter.joinable()) {
        m_starter.join();
    }
    std::lock_guard lock(m_mutex);
    bool any = false;
    for (int row = 0; row < MAX_DEVICES; ++row) {
        const auto index = static_cast<std::size_t>(row);
        if (m_rows[index] == RowUse::Added ||
            (m_rows[index] == RowUse::Started && m_threads[index].AnyRunning())) {
            m_log.MarkInterrupted(row);
            any = true;
        }
        m_threads[index].RequestStopAll();
    }
    return any;
}

void DownloadRun::Join() {
    if (m_starter.joinable()) {
        m_starter.join();
    }
    std::lock_guard lock(m_mutex);
    for (int row = 0; row < MAX_DEVICES; ++row) {
        m_threads[static_cast<std::size_t>(row)].JoinAll();
        m_log.MarkEnded(row);
    }
}

std::optional<ReplyStop> DownloadRun::StopGoneDevice(int row) {
    const auto index = static_cast<std::size_t>(row);
    std::lock_guard lock(m_mutex);
    if (m_rows[index] != RowUse::Started || !m_threads[index].AnyRunning() ||
        m_stoppedGone[index] || !IsSendingState((*m_records)[index].LoadState())) {
        return std::nullopt;
    }
    m_stoppedGone[index] = true;
    m_threads[index].RequestStopAll();
    std::string line = "the device went away; its download was stopped";
    m_log.AddError(row, line);
    return ReplyStop{row, std::move(line), true};
}

report::DeviceReport DownloadRun::EndDevice(int row, const ImageSlots& slots) {
    const auto index = static_cast<std::size_t>(row);
    std::lock_guard lock(m_mutex);
    m_threads[index].JoinAll();
    if (m_stoppedGone[index]) {
        // Its thread has returned: the record and the log are this thread's alone now.
        (*m_records)[index].PublishState(STATE_CONNECT_ERROR);
        m_log.RecordState(row, STATE_CONNECT_ERROR);
    }
    m_log.MarkEnded(row);
    // Every row given a device has its run in the log.
    const report::DeviceRun run = m_log.TakeDevice(row).value_or(report::DeviceRun());
    report::DeviceReport device = report::ReportDevice(
        run, (*m_records)[index], slots, CountImageFiles(slots), m_bytesWritten[index].load());
    if (m_places) {
        m_places->Ended(row, device);
    }
    m_links->SetDevicePath(row, "");
    m_rows[index] = RowUse::Free;
    return device;
}

std::optional<report::DeviceVerdict> DownloadRun::Verdict(int row, const ImageSlots& slots) const {
    for (const report::DeviceRun& run : m_log.Devices()) {
        if (run.row == row && m_records != nullptr) {
            return report::ReportDevice(run, (*m_records)[static_cast<std::size_t>(row)], slots,
                                        CountImageFiles(slots), 0)
                .verdict;
        }
    }
    return std::nullopt;
}

std::optional<report::MissingDevices> DownloadRun::Missing() const {
    return report::FindMissing(m_asked, m_added);
}

report::RunOutcome DownloadRun::Judge(const ImageSlots& slots, bool interrupted) {
    const bool allWritten =
        m_found == 0 || report::JudgeDevices(m_report, m_log, *m_records, slots, m_bytesWritten);
    if (m_places) {
        for (const report::DeviceReport& device : m_report.devices) {
            m_places->Ended(device.run.row, device);
        }
    }
    return interrupted    ? report::RunOutcome::Interrupted
           : m_found == 0 ? report::RunOutcome::NoDevice
           : !allWritten  ? report::RunOutcome::DeviceFailed
           : Missing()    ? report::RunOutcome::DevicesMissing
                          : report::RunOutcome::Done;
}

report::RunReport DownloadRun::End(report::RunOutcome outcome, int stopSignal) {
    m_report.missing = Missing();
    report::EndReport(m_report, m_log, outcome, stopSignal);
    return std::move(m_report);
}

void DownloadRun::OnState(const DeviceRecord& record, std::int32_t state) {
    // progressBar serves as the row in the log. The log is updated and its lock released before
    // the view is called, so a view may read the log.
    m_log.RecordState(record.progressBar, state);
    if (m_view != nullptr) {
        m_view->OnState(record, state);
    }
}

void DownloadRun::OnFileGroup(const DeviceRecord& record, int slot, std::string_view name,
                              std::uint32_t length) {
    m_log.BeginGroup(record.progressBar, slot, name, length);
}

void DownloadRun::OnChecksum(const DeviceRecord& record, std::uint32_t checksum) {
    m_log.RecordChecksum(record.progressBar, checksum);
}

void DownloadRun::OnReply(const DeviceRecord& record, std::span<const std::uint8_t> reply) {
    m_log.RecordReply(record.progressBar, reply);
}

void DownloadRun::OnStaleBytes(const DeviceRecord& record, std::span<const std::uint8_t> firstBytes,
                               std::size_t count) {
    // The view gets the same text that the log keeps, so what is shown and what is reported agree.
    const std::string line = m_log.AddStaleBytes(record.progressBar, firstBytes, count);
    if (m_view != nullptr) {
        m_view->OnWarning(record.progressBar, line);
    }
}

void DownloadRun::OnErrorBox(const DeviceRecord& record, std::string_view text,
                             std::string_view title) {
    m_owner.LogErrorBox(record.progressBar, text, title);
}

void DownloadRun::OnApplicationBox(const DeviceRecord& record, std::string_view text) {
    m_owner.LogApplicationBox(record.progressBar, text);
}

void DownloadRun::OnMonitorStart(const DeviceRecord& record) {
    m_owner.LogStarted(record.progressBar);
}

void DownloadRun::OnFilePartStart(const DeviceRecord& record) {
    m_owner.LogFilePartStart(record.progressBar);
}

}  // namespace kestrel::run
