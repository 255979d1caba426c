// Run bookkeeping: each call finds the device's entry and changes it under the lock.
#include "report/run_log.h"

#include <fmt/format.h>
#include <algorithm>

#include "device/port_list.h"
#include "engine/constants.h"
#include "engine/name_field.h"

namespace kestrel::report {

namespace {

// The run of the device in row, or null; const or not as runs is.
template <typename Runs>
auto FindRun(Runs& runs, int row) -> decltype(&runs.front()) {
    // The pointer is good only while the caller holds the lock: AddDevice can grow the vector and
    // move its entries.
    const auto found = std::find_if(runs.begin(), runs.end(),
                                    [row](const DeviceRun& run) { return run.row == row; });
    return found == runs.end() ? nullptr : &*found;
}

}  // namespace

void RunLog::AddDevice(int row, const DeviceEntry& entry, std::string place) {
    std::lock_guard lock(m_mutex);
    DeviceRun& run = m_devices.emplace_back();
    run.row = row;
    run.form = entry.form;
    run.devicePath = entry.devicePath;
    run.usbPortPath = entry.usbPortPath;
    run.port = PortOf(entry);
    run.serial = entry.serial;
    run.place = std::move(place);
}

void RunLog::MarkStarted(int row) {
    std::lock_guard lock(m_mutex);
    if (DeviceRun* run = FindRun(m_devices, row); run != nullptr && !run->startSeconds) {
        run->startSeconds = m_clock.Seconds();
        run->startedAt = RunClock::WallTime();
    }
}

void RunLog::RecordState(int row, std::int32_t state) {
    std::lock_guard lock(m_mutex);
    DeviceRun* run = FindRun(m_devices, row);
    if (run == nullptr) {
        return;
    }
    run->state = state;
}

void RunLog::RecordReply(int row, std::span<const std::uint8_t> reply) {
    std::lock_guard lock(m_mutex);
    DeviceRun* run = FindRun(m_devices, row);
    if (run == nullptr || run->groups.empty() || !run->groups.back().checksum ||
        run->groups.back().reply) {
        return;
    }
    GroupRun& group = run->groups.back();
    group.reply = std::string(reinterpret_cast<const char*>(reply.data()), reply.size());
    group.endSeconds = m_clock.Seconds();
}

void RunLog::BeginGroup(int row, int slot, std::string_view name, std::uint32_t length) {
    std::lock_guard lock(m_mutex);
    DeviceRun* run = FindRun(m_devices, row);
    if (run == nullptr) {
        return;
    }
    const double now = m_clock.Seconds();
    // Must come before the new group is added, because it works on the last one. A group that got
    // no reply ends at the moment the next one starts; one that got a reply keeps the time of that
    // reply.
    CloseOpenGroup(*run, now);
    GroupRun& group = run->groups.emplace_back();
    group.slot = slot;
    group.name = std::string(name);
    group.length = length;
    group.startSeconds = now;
}

void RunLog::RecordChecksum(int row, std::uint32_t checksum) {
    std::lock_guard lock(m_mutex);
    // The checksum belongs to the group begun last, so BeginGroup must have been called for the
    // file first.
    if (DeviceRun* run = FindRun(m_devices, row); run != nullptr && !run->groups.empty()) {
        run->groups.back().checksum = checksum;
    }
}

void RunLog::AddError(int row, std::string line) {
    std::lock_guard lock(m_mutex);
    // The line goes to one place only: the device's errors when the row is known, otherwise the
    // run's own, so it is not lost.
    if (DeviceRun* run = FindRun(m_devices, row)) {
        run->errors.push_back(std::move(line));
    } else {
        m_runErrors.push_back(std::move(line));
    }
}

void RunLog::MarkFileStart(int row, std::uint64_t bytesWritten) {
    std::lock_guard lock(m_mutex);
    if (DeviceRun* run = FindRun(m_devices, row)) {
        // The byte count and its time are set under one lock, so a copy taken by Devices() holds
        // both from the same file.
        run->fileStartBytes = bytesWritten;
        run->fileStartSeconds = m_clock.Seconds();
    }
}

std::string RunLog::MarkReplyTimeout(int row, WaitTimeout why, double limitSeconds) {
    // Built before the lock is taken, as it needs nothing from the log. With a limit of 2.5 the
    // text reads "no reply within 2.5 s; download stopped". It is returned even when the row is
    // unknown.
    std::string line =
        why == WaitTimeout::NoDataTaken
            ? fmt::format("the device took no data for {} s; download stopped", limitSeconds)
            : fmt::format("no reply within {} s; download stopped", limitSeconds);
    std::lock_guard lock(m_mutex);
    if (DeviceRun* run = FindRun(m_devices, row)) {
        run->replyTimedOut = true;
        run->tookNoData = why == WaitTimeout::NoDataTaken;
        run->errors.push_back(line);
    }
    return line;
}

std::string RunLog::AddStaleBytes(int row, std::span<const std::uint8_t> firstBytes,
                                  std::size_t count) {
    std::lock_guard lock(m_mutex);
    DeviceRun* run = FindRun(m_devices, row);
    // Read away before a checksum, or when the link was opened, before any group.
    const std::string where =
        run != nullptr && !run->groups.empty()
            ? fmt::format("before the checksum of '{}'", ReadableBytes(run->groups.back().name))
            : std::string("when the device was opened");
    const std::string shown = ReadableBytes(
        std::string_view(reinterpret_cast<const char*>(firstBytes.data()), firstBytes.size()));
    // count is the full number read away, while firstBytes may hold only the beginning. With count
    // 40 and 16 bytes given, the line says "40 bytes", shows the 16 and ends in "..."; with count
    // 1 it says "1 byte".
    std::string line = fmt::format(
        "{} byte{} the device had sent earlier read away {}, not taken for a reply: \"{}\"{}",
        count, count == 1 ? "" : "s", where, shown, count > firstBytes.size() ? "..." : "");
    if (run != nullptr) {
        run->warnings.push_back(line);
    }
    return line;
}

void RunLog::MarkInterrupted(int row) {
    std::lock_guard lock(m_mutex);
    if (DeviceRun* run = FindRun(m_devices, row)) {
        run->interrupted = true;
    }
}

void RunLog::MarkEnded(int row) {
    std::lock_guard lock(m_mutex);
    DeviceRun* run = FindRun(m_devices, row);
    if (run == nullptr || run->endSeconds) {
        return;
    }
    const double now = m_clock.Seconds();
    run->endSeconds = now;
    run->endedAt = RunClock::WallTime();
    CloseOpenGroup(*run, now);
}

std::vector<DeviceRun> RunLog::Devices() const {
    std::lock_guard lock(m_mutex);
    // Returns a copy made under the lock, so the caller can go through it while threads go on
    // logging.
    return m_devices;
}

std::string RunLog::CurrentGroupName(int row) const {
    std::lock_guard lock(m_mutex);
    const DeviceRun* run = FindRun(m_devices, row);
    if (run == nullptr || run->groups.empty()) {
        return {};
    }
    return run->groups.back().name;
}

std::optional<std::pair<std::string, std::string>> RunLog::PortAndSerial(int row) const {
    std::lock_guard lock(m_mutex);
    const DeviceRun* run = FindRun(m_devices, row);
    if (run == nullptr) {
        return std::nullopt;
    }
    return std::pair(run->port, run->serial);
}

std::optional<std::string> RunLog::Place(int row) const {
    std::lock_guard lock(m_mutex);
    const DeviceRun* run = FindRun(m_devices, row);
    if (run == nullptr) {
        return std::nullopt;
    }
    return run->place;
}

std::optional<DeviceRun> RunLog::TakeDevice(int row) {
    std::lock_guard lock(m_mutex);
    const auto found = std::find_if(m_devices.begin(), m_devices.end(),
                                    [row](const DeviceRun& run) { return run.row == row; });
    if (found == m_devices.end()) {
        return std::nullopt;
    }
    DeviceRun run = std::move(*found);
    m_devices.erase(found);
    return run;
}

std::vector<std::string> RunLog::RunErrors() const {
    std::lock_guard lock(m_mutex);
    return m_runErrors;
}

// Called with m_mutex already held. It must not lock it again, since std::mutex is not recursive.
void RunLog::CloseOpenGroup(DeviceRun& run, double now) {
    if (!run.groups.empty() && !run.groups.back().endSeconds) {
        run.groups.back().endSeconds = now;
    }
}

}  // namespace kestrel::report
