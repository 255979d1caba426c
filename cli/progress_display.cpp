// Device lines with a bar and rates, built from the records, the byte counts and the run log.
#include "cli/progress_display.h"

#include <fmt/format.h>
#include <algorithm>
#include <vector>

#include "cli/row_label.h"
#include "engine/progress_state_text.h"

namespace kestrel::cli {

namespace {

constexpr int BAR_WIDTH = 10;
// Wide enough for the texts of the states that show a bar.
constexpr int STATE_TEXT_WIDTH = 26;

bool IsDataState(std::int32_t state) {
    return state == STATE_SEND_IMAGE || state == STATE_FILE_SENT || state == STATE_SEND_CHAIN_IMAGE;
}

struct Unit {
    double size;
    std::string_view name;
};

// The largest unit that total reaches, so that a count and its total read in the same unit.
Unit UnitFor(double total) {
    constexpr std::array<Unit, 4> UNITS = {{
        {1024.0 * 1024.0 * 1024.0, "GiB"},
        {1024.0 * 1024.0, "MiB"},
        {1024.0, "KiB"},
        {1.0, "B"},
    }};
    for (const Unit& unit : UNITS) {
        if (total >= unit.size) {
            return unit;
        }
    }
    return UNITS.back();
}

std::string Amount(double bytes, const Unit& unit) {
    return unit.size == 1.0 ? fmt::format("{:.0f}", bytes)
                            : fmt::format("{:.1f}", bytes / unit.size);
}

// "2.2/2.9 MiB"
std::string DoneOfTotal(std::uint64_t done, std::uint64_t total) {
    const Unit unit = UnitFor(static_cast<double>(total));
    return fmt::format("{}/{} {}", Amount(static_cast<double>(done), unit),
                       Amount(static_cast<double>(total), unit), unit.name);
}

std::string Rate(double bytesPerSecond) {
    const Unit unit = UnitFor(bytesPerSecond);
    return fmt::format("{} {}/s", Amount(bytesPerSecond, unit), unit.name);
}

std::string Bar(std::uint64_t done, std::uint64_t total) {
    const int filled =
        total == 0 ? 0
                   : static_cast<int>(std::min<std::uint64_t>(done * BAR_WIDTH / total, BAR_WIDTH));
    std::string bar(1, '[');
    bar.append(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(BAR_WIDTH - filled), '.');
    bar.push_back(']');
    return bar;
}

std::string TimeLeft(std::uint64_t remaining, double bytesPerSecond) {
    if (bytesPerSecond <= 0.0) {
        return "--:-- left";
    }
    const auto seconds =
        static_cast<std::uint64_t>(static_cast<double>(remaining) / bytesPerSecond);
    return fmt::format("{}:{:02} left", seconds / 60, seconds % 60);
}

}  // namespace

void ProgressDisplay::Refresh() {
    if (!m_console.IsTerminal()) {
        return;
    }
    std::vector<std::string> lines;
    for (const report::DeviceRun& run : m_runLog.Devices()) {
        lines.push_back(DeviceLine(run));
    }
    m_console.DrawLiveBlock(std::move(lines));
}

std::string ProgressDisplay::DeviceLine(const report::DeviceRun& run) {
    const DeviceRecord& record = m_records[static_cast<std::size_t>(run.row)];
    const std::int32_t state = record.LoadState();
    const std::string text = ProgressStateText(state, record, m_owner.Slots(),
                                               run.groups.empty() ? "" : run.groups.back().name);
    const std::string label = RowLabel(m_runLog, run.row);
    if (run.endSeconds) {
        return fmt::format("{}  {}  (ended)", label, text);
    }
    if (!IsDataState(state)) {
        return fmt::format("{}  {}", label, text);
    }
    const std::uint64_t written = m_bytesWritten[static_cast<std::size_t>(run.row)].load();
    const std::uint64_t length = record.currentFileLength.load(std::memory_order_relaxed);
    // The count also holds the checksum once it is written; the file's own bytes stop at length.
    const std::uint64_t done = std::min(written - std::min(written, run.fileStartBytes), length);
    // The rate over the whole file part so far: it neither flickers nor lags behind a stall.
    const double elapsed = m_runLog.Clock().Seconds() - run.fileStartSeconds;
    const double bytesPerSecond = elapsed > 0.0 ? static_cast<double>(done) / elapsed : 0.0;
    return fmt::format("{}  {:<{}} {} {}  {}  {}", label, text, STATE_TEXT_WIDTH, Bar(done, length),
                       DoneOfTotal(done, length), Rate(bytesPerSecond),
                       TimeLeft(length - done, bytesPerSecond));
}

}  // namespace kestrel::cli
