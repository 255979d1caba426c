// Device lines with a bar and rates, built from the records, the byte counts and the run log.
#include "cli/progress_display.h"

#include <fmt/format.h>
#include <algorithm>
#include <vector>

#include "cli/state_text.h"

namespace kestrel::cli {

namespace {

constexpr int BAR_WIDTH = 20;
// Speeds are measured over at least this long, so that the figure does not flicker.
constexpr double SPEED_WINDOW_SECONDS = 0.5;

bool IsDataState(std::int32_t state) {
    return state == STATE_SEND_IMAGE || state == STATE_FILE_SENT || state == STATE_SEND_CHAIN_IMAGE;
}

std::string HumanBytes(double bytes) {
    constexpr std::array<std::string_view, 4> UNITS = {"B", "KiB", "MiB", "GiB"};
    std::size_t unit = 0;
    while (bytes >= 1024.0 && unit + 1 < UNITS.size()) {
        bytes /= 1024.0;
        ++unit;
    }
    return unit == 0 ? fmt::format("{:.0f} {}", bytes, UNITS[unit])
                     : fmt::format("{:.1f} {}", bytes, UNITS[unit]);
}

std::string Bar(std::uint64_t done, std::uint64_t total) {
    const int filled =
        total == 0 ? 0
                   : static_cast<int>(std::min<std::uint64_t>(done * BAR_WIDTH / total, BAR_WIDTH));
    return "[" + std::string(static_cast<std::size_t>(filled), '#') +
           std::string(static_cast<std::size_t>(BAR_WIDTH - filled), '.') + "]";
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
    for (const DeviceRun& run : m_runLog.Devices()) {
        lines.push_back(DeviceLine(run));
    }
    m_console.DrawLiveBlock(std::move(lines));
}

std::string ProgressDisplay::DeviceLine(const DeviceRun& run) {
    const DeviceRecord& record = m_records[static_cast<std::size_t>(run.row)];
    const std::int32_t state = record.LoadState();
    std::string line =
        fmt::format("row {}  {:<34}", run.row, StateText(state, record, m_owner.Slots()));
    if (run.endSeconds) {
        return line + "  (ended)";
    }
    const std::uint64_t written = m_bytesWritten[static_cast<std::size_t>(run.row)].load();
    const double bytesPerSecond = Speed(run.row, m_runLog.Clock().Seconds(), written);
    if (!IsDataState(state)) {
        return line;
    }
    const std::uint64_t length = record.currentFileLength.load(std::memory_order_relaxed);
    // The count also holds the checksum once it is written; the file's own bytes stop at length.
    const std::uint64_t done = std::min(written - std::min(written, run.fileStartBytes), length);
    return line + fmt::format("  {}  {} / {}  {}/s  {}", Bar(done, length),
                              HumanBytes(static_cast<double>(done)),
                              HumanBytes(static_cast<double>(length)), HumanBytes(bytesPerSecond),
                              TimeLeft(length - done, bytesPerSecond));
}

double ProgressDisplay::Speed(int row, double now, std::uint64_t bytes) {
    SpeedSample& sample = m_samples[static_cast<std::size_t>(row)];
    const double elapsed = now - sample.seconds;
    if (elapsed >= SPEED_WINDOW_SECONDS) {
        sample.bytesPerSecond = static_cast<double>(bytes - sample.bytes) / elapsed;
        sample.seconds = now;
        sample.bytes = bytes;
    }
    return sample.bytesPerSecond;
}

}  // namespace kestrel::cli
