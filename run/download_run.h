// One Download as both front ends run it: the records filled and started THREAD_START_SPACING
// apart, the devices' links counted, the run log fed, the reply limit watched, and at the end the
// run report.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "device/discovery_form.h"
#include "device/port_list.h"
#include "engine/constants.h"
#include "engine/device_record.h"
#include "engine/download_observer.h"
#include "engine/download_threads.h"
#include "engine/held_images.h"
#include "engine/image_slot.h"
#include "engine/owner.h"
#include "engine/pacer.h"
#include "posix/event_fd.h"
#include "report/counting_link_backend.h"
#include "report/device_report.h"
#include "report/exit_status.h"
#include "report/missing_devices.h"
#include "report/report.h"
#include "report/report_builder.h"
#include "report/run_clock.h"
#include "report/run_log.h"
#include "run/line_feed.h"
#include "run/place_book.h"
#include "run/run_owner.h"

namespace kestrel::run {

// What a front end shows of the downloads as they go, beside what the run log keeps. Called on
// the download threads; the record's row is its progressBar.
class RunView {
public:
    virtual ~RunView() = default;
    virtual void OnState(const DeviceRecord& record, std::int32_t state) = 0;
    // A line the run log has kept among the row's warnings.
    virtual void OnWarning(int row, std::string_view line) = 0;
};

// A device the reply limit stopped, and the line the run log keeps for it.
struct ReplyStop {
    int row = 0;
    std::string line;
    // Stopped because the device went away, not by the reply limit.
    bool deviceGone = false;
};

// Owned by the front end's thread, which makes every call but the observer's; it stops and joins
// its threads when it goes, so the records, owner, links, pacer and view it was given must
// outlive it. Device rows are record indexes; a row holds one device at a time.
class DownloadRun final : public DownloadObserver {
public:
    // The report of a run that program begins now, at the pace given, under the reply limit
    // (none: no limit). shown is the front end's owner, which shows what the run's owner has
    // logged; view may be null.
    DownloadRun(std::string_view program, double pace, std::optional<double> replyTimeoutSeconds,
                Owner& shown, RunView* view = nullptr);
    ~DownloadRun() override;
    DownloadRun(const DownloadRun&) = delete;
    DownloadRun& operator=(const DownloadRun&) = delete;

    // One per run: every record of its units names it.
    const std::string& RunId() const { return m_runId; }
    // The unit id of the device on row, made when it was added.
    const std::string& UnitId(int row) const { return m_unitIds[static_cast<std::size_t>(row)]; }
    // From now on each device added, its progress on each Tick and its end are offered to feed as
    // its place's state; feed must outlive the run. Before the first device is added.
    void FeedLine(LineFeed& feed);
    // The unit's record kept by the line's feed; why not (a record error). Nothing without a feed.
    std::optional<std::string> KeepUnit(const UnitEnd& end);
    // After Judge, for a batch: each judged device's record kept by the line's feed, in row order,
    // as unit 1, 2, …; why not for the first one that could not be (the rest are still offered).
    // Nothing without a feed.
    std::optional<std::string> KeepDeviceRecords(const std::string& station);
    // A watch's device has left place (its unit, if any, has ended or will end on its own).
    void DeviceGone(const std::string& place);

    report::RunLog& Log() { return m_log; }
    const report::RunClock& Clock() const { return m_clock; }
    report::RunReport& Report() { return m_report; }
    const report::ByteCounts& BytesWritten() const { return m_bytesWritten; }
    // The owner to give discovery: it logs discovery's boxes, then the front end's owner shows
    // them. The records are given the front end's owner, and the run logs the same calls as
    // their observer.
    Owner& DiscoveryOwner() { return m_owner; }
    // The front end's slots, which the downloads are sent.
    const ImageSlots& Slots() const { return m_owner.Slots(); }

    // The devices discovery stored in records 0..found-1, as listed (with their form and port),
    // and the backend to write them through, which then counts their bytes. With portRows each
    // device takes its port's row (see PortRows), and each record's devicePath becomes its row's
    // device, or empty; else the rows are discovery's. Returns the devices on their rows.
    std::vector<report::RowDevice> AddDevices(std::array<DeviceRecord, MAX_DEVICES>& records,
                                              int found, const std::vector<DeviceEntry>& listed,
                                              LinkBackend& links,
                                              const std::optional<PortList>& portRows = {});
    // Discovery found no device: the line that says why (the device root's problem, if it has
    // one), kept among the run's errors for the front end to show.
    std::string NoDevice(const std::optional<std::string>& deviceRoot);
    // After discovery: what the run was asked for beside every device attached, so that a device
    // asked for and not added is missing, which the run's end tells. Its port list also names the
    // places of the devices AddDevices adds.
    void AskFor(report::AskedDevices asked) { m_asked = std::move(asked); }
    // The devices asked for that were not added; nullopt when none is missing.
    std::optional<report::MissingDevices> Missing() const;
    // For devices added one at a time instead (a watch): the records and the backend, no device
    // yet.
    void UseRecords(std::array<DeviceRecord, MAX_DEVICES>& records, LinkBackend& links);
    // Puts device on a free row (one without a device, or whose device EndDevice took out), on
    // its place.
    void AddDevice(int row, const DeviceEntry& device, std::string place);

    // Fills the record of one added device for the front end's owner and starts its download on the
    // files held in images; false when no thread could be had (its download has then ended, and
    // TEXT_DOWNLOAD_NOT_STARTED is logged for it). Any thread.
    bool StartDevice(int row, Pacer& pacer, std::shared_ptr<const HeldImages> images);
    // Fills every added device's record, then starts their downloads in row order from a thread
    // of the run's, THREAD_START_SPACING apart on pacer, so the caller's thread never waits; a
    // stop cuts the starting short. notStarted is called, on that thread, for a row whose
    // download could not be started, once that is logged.
    void StartDevices(Pacer& pacer, std::shared_ptr<const HeldImages> images,
                      std::function<void(int row)> notStarted);

    // True while the row's download thread has not returned.
    bool IsRunning(int row) const;
    // Readable once a download thread has returned, or the starting has ended, since the last
    // Tick: a front end that waits on it ends a unit, or the run, as soon as its download has.
    int ReturnsFd() const { return m_returns.Get(); }
    // The row's device has gone: a download that is sending is stopped at once, to end as a
    // connect error, and the line logged for it is returned. One that awaits a reply, or has just
    // had one, is left to end as it would (nullopt): the reply may have come before the departure
    // was told, and a departed device's link fails on its own.
    std::optional<ReplyStop> StopGoneDevice(int row);
    // True while devices are still being started or any download thread has not returned.
    bool AnyRunning() const;
    // The front end's tick (FRONT_END_TICK while any download runs, and whenever ReturnsFd is
    // readable): the returns are taken, and the reply limit is applied, in this one place for
    // both front ends: the running devices that have waited longer than it for a reply or to
    // take a write are stopped, each once, and logged.
    std::vector<ReplyStop> Tick(std::chrono::steady_clock::time_point now);
    // The reply limit stopped the row's download (since its device was added).
    bool ReplyTimedOut(int row) const;
    // Stops the starting and every download; the devices not started or not yet returned are
    // logged as cut short. True when any was.
    bool Interrupt();
    // Waits for the starting and every download thread; then every device is logged as ended.
    void Join();
    // Once the row's download thread has returned: the verdict its device's report will give on the
    // files of slots, so that a front end can show it at the row's end; nullopt when the row has
    // no device.
    std::optional<report::DeviceVerdict> Verdict(int row, const ImageSlots& slots) const;
    // Once the row's download thread has returned: its device's report (its verdict on the files
    // of slots), taken out of the run so that the row is free for the next device.
    report::DeviceReport EndDevice(int row, const ImageSlots& slots);

    // After Join: each device's verdict into the report, and how the run ended (DEVICES_MISSING
    // when every device added was written but one asked for is missing).
    report::RunOutcome Judge(const ImageSlots& slots, bool interrupted);
    // Ends the report with outcome (stopped by stopSignal, as ExitStatus takes it), and hands it
    // over.
    report::RunReport End(report::RunOutcome outcome, int stopSignal);

    void OnState(const DeviceRecord& record, std::int32_t state) override;
    void OnFileGroup(const DeviceRecord& record, int slot, std::string_view name,
                     std::uint32_t length) override;
    void OnChecksum(const DeviceRecord& record, std::uint32_t checksum) override;
    void OnReply(const DeviceRecord& record, std::span<const std::uint8_t> reply) override;
    void OnStaleBytes(const DeviceRecord& record, std::span<const std::uint8_t> firstBytes,
                      std::size_t count) override;
    void OnErrorBox(const DeviceRecord& record, std::string_view text,
                    std::string_view title) override;
    void OnApplicationBox(const DeviceRecord& record, std::string_view text) override;
    void OnMonitorStart(const DeviceRecord& record) override;
    void OnFilePartStart(const DeviceRecord& record) override;

private:
    enum class RowUse { Free, Added, Started };

    // Starts the download of a row whose record is filled; a start that fails is logged.
    bool StartFilled(int row, Pacer& pacer, std::shared_ptr<const HeldImages> images);
    // Rows in use, in row order.
    std::vector<int> RowsIn(RowUse use) const;
    // The row's device, on place, is the unit of a new id from now on.
    void NewUnit(int row, const DeviceEntry& device, const std::string& place);
    // Each running row's progress to its place; m_mutex held.
    void OfferProgress();

    RunView* m_view;
    const std::string m_runId;
    std::array<std::string, MAX_DEVICES> m_unitIds;
    LineFeed* m_feed = nullptr;
    std::optional<PlaceBook> m_places;
    report::RunClock m_clock;
    report::RunLog m_log{m_clock};
    report::RunReport m_report;
    report::ByteCounts m_bytesWritten{};
    RunOwner m_owner;
    std::optional<report::CountingLinkBackend> m_links;
    std::array<DeviceRecord, MAX_DEVICES>* m_records = nullptr;
    int m_found = 0;
    report::AskedDevices m_asked;
    // The devices added by AddDevices.
    std::vector<DeviceEntry> m_added;
    std::array<bool, MAX_DEVICES> m_replyTimedOut{};
    std::array<bool, MAX_DEVICES> m_stoppedGone{};
    EventFd m_returns;

    // Guards the threads, the images they read and what each row is used for, shared with the
    // starter.
    mutable std::mutex m_mutex;
    std::shared_ptr<const HeldImages> m_images;
    std::array<RowUse, MAX_DEVICES> m_rows{};
    // One thread at a time per row: row d's download is m_threads[d]'s.
    std::array<DownloadThreads, MAX_DEVICES> m_threads;
    std::atomic<bool> m_starting{false};
    // Last, so that it is stopped and joined before the rest goes.
    std::jthread m_starter;
};

}  // namespace kestrel::run
