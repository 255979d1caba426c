// Arrivals are taken from listings made after each event; the events themselves only say which
// devices went, so that a quick unplug and plug is never mistaken for the same attachment.
#include "run/line_watch.h"

#include <algorithm>

#include "run/port_rows.h"
#include "run/ticks_and_limits.h"

namespace kestrel::run {

// Turns the coming and going of devices into downloads, one per attachment. OnEvents notes
// departures and arrivals and starts what can start; Tick applies the reply limit, ends the units
// whose downloads returned and gives freed rows to waiting devices. An attachment goes from
// Waiting to Running to Served, and a served one stays in m_attached until its device goes, which
// keeps it from being downloaded twice. StartWaiting claims rows in m_rowBusy; EndUnits or
// DropGone, depending on m_rows, releases them.
std::string DeviceIdentity(const DeviceEntry& device) {
    if (device.form == "usb") {
        return device.form + ":" + device.usbPortPath + ":" + device.serial;
    }
    return device.form + ":" + device.devicePath;
}

LineWatch::LineWatch(const LineWatchParts& parts, std::optional<int> maxUnits, WatchRows rows,
                     PlaceCounts counts)
    : m_parts(parts), m_maxUnits(maxUnits), m_rows(rows), m_counts(std::move(counts)) {
    m_parts.run.UseRecords(m_parts.records, m_parts.access.Links());
}

std::optional<std::chrono::milliseconds> LineWatch::TickPeriod() const {
    if (Running() == 0) {
        return std::nullopt;
    }
    return FRONT_END_TICK;
}

// The order of the cases decides: an interrupted watch with two failed units is Interrupted, and
// an image that changed before any unit ended gives DeviceFailed, not NoDevice.
report::RunOutcome LineWatch::Outcome() const {
    return m_interrupted                         ? report::RunOutcome::Interrupted
           : m_unitsFailed > 0 || m_changedImage ? report::RunOutcome::DeviceFailed
           : m_unitsEnded == 0                   ? report::RunOutcome::NoDevice
                                                 : report::RunOutcome::Done;
}

int LineWatch::Running() const {
    return static_cast<int>(
        std::count_if(m_attached.begin(), m_attached.end(),
                      [](const Attached& each) { return each.stage == Stage::Running; }));
}

void LineWatch::OnEvents() {
    for (const std::string& gonePath : m_parts.events.Take()) {
        for (Attached& device : m_attached) {
            device.gone = device.gone || device.entry.devicePath == gonePath;
        }
    }
    const std::optional<std::string> missingRoot = m_parts.events.MissingDeviceRoot();
    if (missingRoot && !m_toldRootGone) {
        m_parts.view.OnDeviceRootGone(*missingRoot);
    }
    m_toldRootGone = missingRoot.has_value();
    Refresh();
    StartWaiting();
}

void LineWatch::DropGone() {
    for (Attached& device : m_attached) {
        if (!device.gone) {
            continue;
        }
        // A running download still holds its row, so the device is kept here and only asked to
        // stop. This branch can run again on each later call until the download returns; toldLeft
        // limits the telling to once.
        if (device.stage == Stage::Running) {
            if (const auto stop = m_parts.run.StopGoneDevice(device.row)) {
                m_parts.view.OnDownloadStopped(*stop);
            }
            if (!device.toldLeft) {
                device.toldLeft = true;
                m_parts.view.OnDeviceLeft(device.row);
            }
        } else if (device.row >= 0) {
            // Only a served device under HeldUntilGone gets here: a waiting one has no row yet,
            // and under FreedAtUnitEnd EndUnits has already set the row back to -1.
            m_rowBusy[static_cast<std::size_t>(device.row)] = false;
            m_parts.view.OnRowFreed(device.row);
        }
    }
    std::erase_if(m_attached, [this](const Attached& device) {
        const bool forgotten = device.gone && device.stage != Stage::Running;
        if (forgotten) {
            // The place is worked out from the entry, not the row, because the row may already be
            // -1.
            m_parts.run.DeviceGone(PlaceName(m_parts.access.Ports(), device.entry));
        }
        return forgotten;
    });
}

void LineWatch::Refresh() {
    const std::vector<DeviceEntry> listed = m_parts.access.ListDevices();
    std::set<std::string> present;
    for (const DeviceEntry& entry : listed) {
        present.insert(DeviceIdentity(entry));
    }
    for (Attached& device : m_attached) {
        // Once set, gone stays set, even if the same identity is listed again: that is a new
        // attachment and gets an entry of its own below.
        device.gone = device.gone || !present.contains(device.identity);
    }
    DropGone();
    std::set<std::string> leftAlone;
    for (const DeviceEntry& entry : m_parts.access.LeftAlone()) {
        const std::string identity = DeviceIdentity(entry);
        if (!m_leftAlone.contains(identity)) {
            m_parts.view.OnLeftAlone(entry);
        }
        leftAlone.insert(identity);
    }
    // Replaced rather than added to, so a device that drops out of the list and comes back is told
    // again.
    m_leftAlone = std::move(leftAlone);
    // Departures are handled before this return, because running downloads must be stopped and
    // held rows freed even when no more devices are taken.
    if (!m_taking) {
        return;
    }
    for (const DeviceEntry& entry : listed) {
        const std::string identity = DeviceIdentity(entry);
        const bool known = std::any_of(m_attached.begin(), m_attached.end(), [&](const auto& each) {
            // An entry that is gone does not count as known. A device plugged in again while its
            // old download is still returning thus has two entries, the old one Running and the
            // new one Waiting.
            return each.identity == identity && !each.gone;
        });
        if (!known) {
            m_attached.push_back({identity, entry});
        }
    }
}

// The first change found is latched: the images are not asked again, and the view is told once.
bool LineWatch::ImagesChanged() {
    if (!m_changedImage) {
        m_changedImage = m_parts.images->FirstChanged();
        if (m_changedImage) {
            m_taking = false;
            m_parts.view.OnImageChanged(*m_changedImage);
        }
    }
    return m_changedImage.has_value();
}

// With held rows and a port list, a device waits for its own port's row even if others are free:
// with row 3 busy and row 0 free, the device of row 3 gets -1. Otherwise the lowest free row is
// taken.
int LineWatch::RowFor(const DeviceEntry& device) const {
    const std::optional<PortList>& ports = m_parts.access.Ports();
    if (m_rows == WatchRows::HeldUntilGone && ports) {
        const std::optional<int> row = PortRow(*ports, device);
        const bool free = row && !m_rowBusy[static_cast<std::size_t>(*row)];
        return free ? *row : -1;
    }
    const auto free = std::find(m_rowBusy.begin(), m_rowBusy.end(), false);
    return free == m_rowBusy.end() ? -1 : static_cast<int>(free - m_rowBusy.begin());
}

void LineWatch::StartWaiting() {
    for (Attached& device : m_attached) {
        if (device.stage != Stage::Waiting || device.gone) {
            continue;
        }
        // Checked anew before each start, so that no unit begins on a changed image. It ends the
        // loop because the answer is the same for the devices after this one.
        if (!m_taking || ImagesChanged()) {
            return;
        }
        const int row = RowFor(device.entry);
        if (row < 0) {
            if (!device.toldWaiting) {
                device.toldWaiting = true;
                m_parts.view.OnWaiting(device.entry);
            }
            // Goes on to the next device, whose own port row may be free.
            continue;
        }
        device.stage = Stage::Running;
        device.row = row;
        device.unit = ++m_unitsStarted;
        m_rowBusy[static_cast<std::size_t>(row)] = true;
        // The limit counts starts, not ends. With a limit of 3, the third start clears m_taking,
        // and the next waiting device ends the loop at the check above.
        if (m_maxUnits && m_unitsStarted >= *m_maxUnits) {
            m_taking = false;
        }
        m_parts.run.AddDevice(row, device.entry, PlaceName(m_parts.access.Ports(), device.entry));
        m_parts.view.OnUnitStarted(device.unit, row, device.entry);
        // One that cannot start is logged, and shown by no box: this runs on the front end's
        // thread, which a box would hold.
        m_parts.run.StartDevice(row, m_parts.pacer, m_parts.images);
    }
}

void LineWatch::EndUnits() {
    for (Attached& device : m_attached) {
        if (device.stage != Stage::Running || m_parts.run.IsRunning(device.row)) {
            continue;
        }
        const report::RunReport& run = m_parts.run.Report();
        // Braced initialisers are evaluated left to right, so EndDevice has run before the unit's
        // id is read. notKept is filled in afterwards, since KeepUnit needs the rest of the
        // record.
        UnitEnd end{device.unit,
                    m_parts.run.EndDevice(device.row, m_parts.run.Slots()),
                    {run.program, m_parts.station, run.pace, run.replyTimeoutSeconds},
                    m_parts.run.UnitId(device.row),
                    m_parts.run.RunId(),
                    std::nullopt};
        end.notKept = m_parts.run.KeepUnit(end);
        device.stage = Stage::Served;
        if (m_rows == WatchRows::FreedAtUnitEnd) {
            m_rowBusy[static_cast<std::size_t>(device.row)] = false;
            device.row = -1;
        }
        ++m_unitsEnded;
        m_unitsFailed += end.device.verdict.ok ? 0 : 1;
        m_counts.Count(end.device.run.place, end.device.verdict, std::chrono::system_clock::now());
        m_parts.view.OnUnitEnded(end);
        // Called for its effect, not its result: a change is noticed at a unit's end even when no
        // device is waiting to start.
        ImagesChanged();
    }
    // Devices that left during their downloads are Served by now, so this call can forget them and
    // free any row they still hold.
    DropGone();
}

void LineWatch::Tick(std::chrono::steady_clock::time_point now) {
    for (const ReplyStop& stop : m_parts.run.Tick(now)) {
        m_parts.view.OnDownloadStopped(stop);
    }
    // Units end before waiting devices start, so a row freed in this tick can be taken in the same
    // tick.
    EndUnits();
    StartWaiting();
}

void LineWatch::Interrupt() {
    m_taking = false;
    m_interrupted = true;
    // Only asks the downloads to stop; their units are ended by a later Tick or by Finish.
    m_parts.run.Interrupt();
}

void LineWatch::Finish() {
    m_parts.run.Join();
    EndUnits();
}

}  // namespace kestrel::run
