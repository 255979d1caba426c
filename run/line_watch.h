// A line that runs itself: each device downloaded as it arrives, once per attachment, on a free
// record of one run, and a record of each unit as its download ends.
#pragma once

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "device/arrival_events.h"
#include "device/device_access.h"
#include "engine/device_record.h"
#include "engine/held_images.h"
#include "engine/owner.h"
#include "engine/pacer.h"
#include "report/device_report.h"
#include "report/exit_status.h"
#include "run/download_run.h"
#include "run/place_counts.h"

namespace kestrel::run {

// What a front end tells of a watch beside the downloads' own progress. Called on the front end's
// thread, from within the watch's calls.
class WatchView {
public:
    virtual ~WatchView() = default;
    virtual void OnUnitStarted(int unit, int row, const DeviceEntry& device) = 0;
    // Once the line's feed, if the run has one, has been given the unit's record.
    virtual void OnUnitEnded(const UnitEnd& end) = 0;
    // A device on no listed port, left alone; once per attachment.
    virtual void OnLeftAlone(const DeviceEntry& device) = 0;
    // An attached device waits for a free record (every one is downloading); once per attachment.
    virtual void OnWaiting(const DeviceEntry& device) = 0;
    // The reply limit, or the device's departure, stopped a download.
    virtual void OnDownloadStopped(const ReplyStop& stop) = 0;
    // An image file is no longer what was checked: from now on no device is taken. Once.
    virtual void OnImageChanged(const std::string& path) = 0;
    // The device of a download still under way has gone; once per attachment.
    virtual void OnDeviceLeft(int row) = 0;
    // With rows held until their devices go: the row's device has gone, and the row is free.
    virtual void OnRowFreed(int row) = 0;
    // The file form's device root has gone: its devices are taken again once it is made again.
    // Once each time it goes.
    virtual void OnDeviceRootGone(const std::string& deviceRoot) = 0;
};

// How a watch gives out its rows.
enum class WatchRows {
    // Any free row, free again as soon as its unit has ended: the bench's eight places.
    FreedAtUnitEnd,
    // A row per attachment, kept (with its last words) until the device goes: the window's
    // rows. When the bench names its ports, a device takes its port's row.
    HeldUntilGone,
};

struct LineWatchParts {
    // Its records are the watch's: row d is record d; its owner is theirs.
    DownloadRun& run;
    std::array<DeviceRecord, MAX_DEVICES>& records;
    DeviceAccess& access;
    ArrivalEvents& events;
    Pacer& pacer;
    // The files checked and hashed once: every unit is sent these bytes, or fails.
    std::shared_ptr<const HeldImages> images;
    WatchView& view;
    // The bench's name in its unit records.
    std::string station;
};

// Owned by the front end's thread, which makes every call; what parts names must outlive it.
class LineWatch {
public:
    // Takes at most maxUnits units; none: until stopped. Its units are counted on from counts.
    LineWatch(const LineWatchParts& parts, std::optional<int> maxUnits,
              WatchRows rows = WatchRows::FreedAtUnitEnd, PlaceCounts counts = {});

    // Readable when devices may have come or gone: call OnEvents then.
    int EventFd() const { return m_parts.events.Fd(); }
    // Readable when a download has returned: call Tick then, to end its unit at once.
    int ReturnsFd() const { return m_parts.run.ReturnsFd(); }
    // How often Tick is due while any download runs; never while none does.
    std::optional<std::chrono::milliseconds> TickPeriod() const;
    // The devices attached now and not served yet start their downloads, as many as there are
    // free records; the others wait. Call it once at the start, for the devices already there.
    void OnEvents();
    // The reply limit is applied, the downloads that ended become unit ends, and waiting devices
    // take the records freed. Call it often while any download runs.
    void Tick(std::chrono::steady_clock::time_point now);
    // No device is taken from now on; the running downloads go on.
    void StopTaking() { m_taking = false; }
    // Takes no more devices and asks every download to stop at once.
    void Interrupt();
    // Waits for every download to return and ends their units (after Interrupt: interrupted).
    void Finish();

    bool Taking() const { return m_taking; }
    int Running() const;
    int UnitsEnded() const { return m_unitsEnded; }
    int UnitsFailed() const { return m_unitsFailed; }
    // How the units of each place ended, counted before a unit's end is told.
    const PlaceCounts& Counts() const { return m_counts; }
    // Taking no more and nothing running: the watch is over.
    bool Done() const { return !m_taking && Running() == 0; }
    // The image file found changed, if one was.
    const std::optional<std::string>& ChangedImage() const { return m_changedImage; }
    // Once Done: how the watch ended over all its units (interrupted by Interrupt; failed by a
    // unit that failed or an image that changed; no device when it wrote none).
    report::RunOutcome Outcome() const;

private:
    enum class Stage { Waiting, Running, Served };
    struct Attached {
        std::string identity;
        DeviceEntry entry;
        Stage stage = Stage::Waiting;
        int row = -1;
        int unit = 0;
        bool toldWaiting = false;
        bool toldLeft = false;
        // Went away while its download ran: forgotten once that has ended.
        bool gone = false;
    };

    // Lists the devices and takes note of arrivals and departures.
    void Refresh();
    // Stops the downloads of the devices that went, and forgets those devices but for the ones
    // whose downloads have yet to return.
    void DropGone();
    void StartWaiting();
    void EndUnits();
    bool ImagesChanged();
    // The row the device would take now; -1 while none is free for it.
    int RowFor(const DeviceEntry& device) const;

    LineWatchParts m_parts;
    std::optional<int> m_maxUnits;
    WatchRows m_rows;
    bool m_taking = true;
    int m_unitsStarted = 0;
    int m_unitsEnded = 0;
    int m_unitsFailed = 0;
    PlaceCounts m_counts;
    bool m_interrupted = false;
    std::optional<std::string> m_changedImage;
    // In the order they came.
    std::vector<Attached> m_attached;
    std::array<bool, MAX_DEVICES> m_rowBusy{};
    // The identities of the devices left alone that were told.
    std::set<std::string> m_leftAlone;
    // The device root's going has been told, and it has not come back since.
    bool m_toldRootGone = false;
};

// What a device is known by: its USB port path and serial number, or its folder.
std::string DeviceIdentity(const DeviceEntry& device);

}  // namespace kestrel::run
