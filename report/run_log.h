// The record of a run, written by download threads and the main thread under one lock.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "device/discovery_form.h"
#include "engine/constants.h"
#include "engine/reply_timeout.h"
#include "report/device_run.h"
#include "report/run_clock.h"

namespace kestrel::report {

// Rows outside 0..MAX_DEVICES-1 are ignored, except that AddError keeps their lines for the run.
class RunLog {
public:
    explicit RunLog(const RunClock& clock) : m_clock(clock) {}

    const RunClock& Clock() const { return m_clock; }

    // Main thread, before the device's download starts; place is the one it is on.
    void AddDevice(int row, const DeviceEntry& entry, std::string place);
    void MarkStarted(int row);
    void RecordState(int row, std::int32_t state);
    void BeginGroup(int row, int slot, std::string_view name, std::uint32_t length);
    void RecordChecksum(int row, std::uint32_t checksum);
    // The reply to the row's last checksum, as received: kept, byte for byte, in its file group.
    void RecordReply(int row, std::span<const std::uint8_t> reply);
    // A line shown for row; lines of no device row are the run's own.
    void AddError(int row, std::string line);
    void MarkFileStart(int row, std::uint64_t bytesWritten);
    // The device was stopped by the reply limit of limitSeconds, for want of a reply or because it
    // took no data: the line that says so, added to its errors.
    std::string MarkReplyTimeout(int row, WaitTimeout why, double limitSeconds);
    // Bytes read away where no reply was due: the warning, as recorded for row, is returned so
    // that it can be shown too.
    std::string AddStaleBytes(int row, std::span<const std::uint8_t> firstBytes, std::size_t count);
    void MarkInterrupted(int row);
    // The thread has returned; the first call counts.
    void MarkEnded(int row);

    std::vector<DeviceRun> Devices() const;
    // The name of the file group the row's device is being sent, as announced (a package's part);
    // empty before its first, or when the row has no device.
    std::string CurrentGroupName(int row) const;
    // The port and serial number of row's device (either may be empty); nullopt when the row has
    // none.
    std::optional<std::pair<std::string, std::string>> PortAndSerial(int row) const;
    // The place of row's device (empty for one without a port); nullopt when the row has none.
    std::optional<std::string> Place(int row) const;
    // Takes the row's device out of the log, so that the row can take another device; nullopt
    // when the row has none.
    std::optional<DeviceRun> TakeDevice(int row);
    std::vector<std::string> RunErrors() const;

private:
    void CloseOpenGroup(DeviceRun& run, double now);

    const RunClock& m_clock;
    mutable std::mutex m_mutex;
    std::vector<DeviceRun> m_devices;
    std::vector<std::string> m_runErrors;
};

}  // namespace kestrel::report
