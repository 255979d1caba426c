// Device lines with a bar and rates, built from the records, the byte counts and the run log.
#include "cli/progress_display.h"

#include <fmt/format.h>
#include <algorithm>
#include <utility>
#include <vector>

#include "cli/row_label.h"
#include "engine/progress_state_text.h"

namespace kestrel::cli {

namespace {

constexpr int BAR_WIDTH = 10;
// Wide enough for the texts of the states that show a bar.
constexpr std::size_t STATE_TEXT_WIDTH = 26;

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

int Percent(std::uint64_t done, std::uint64_t total) {
    return total == 0 ? 100 : static_cast<int>(done * 100 / total);
}

}  // namespace

void ProgressDisplay::Refresh(double seconds) {
    if (m_console.IsTerminal()) {
        // Fewer columns than the terminal has: a line that reaches its edge may wrap there.
        const std::size_t columns = m_console.Width() - 1;
        std::vector<std::string> lines;
        for (const report::DeviceRun& run : m_runLog.Devices()) {
            lines.push_back(FitRow(TerminalRow(ProgressOf(run, seconds)), columns));
        }
        m_console.DrawLiveBlock(std::move(lines));
        return;
    }
    for (const report::DeviceRun& run : m_runLog.Devices()) {
        const DeviceProgress progress = ProgressOf(run, seconds);
        if (progress.ended) {
            continue;
        }
        const std::optional<int> percent =
            progress.file ? std::optional(Percent(progress.file->done, progress.file->length))
                          : std::nullopt;
        if (m_pace.Due(run.row, seconds, progress.stateText, percent)) {
            m_console.PrintProgress(PlainLine(run, progress, seconds));
        }
    }
}

ProgressDisplay::DeviceProgress ProgressDisplay::ProgressOf(const report::DeviceRun& run,
                                                            double seconds) {
    const DeviceRecord& record = m_records[static_cast<std::size_t>(run.row)];
    const std::int32_t state = record.LoadState();
    DeviceProgress progress;
    progress.label = RowLabel(m_runLog, run.row);
    std::string& shown = m_stateTexts[static_cast<std::size_t>(run.row)];
    if (auto text = ProgressStateText(state, record, m_owner.Slots(),
                                      run.groups.empty() ? "" : run.groups.back().name)) {
        shown = std::move(*text);
    }
    progress.stateText = shown;
    progress.ended = run.endSeconds.has_value();
    if (progress.ended || !IsDataState(state)) {
        return progress;
    }
    const std::uint64_t written = m_bytesWritten[static_cast<std::size_t>(run.row)].load();
    const std::uint64_t length = record.currentFileLength.load(std::memory_order_relaxed);
    // The count also holds the checksum once it is written; the file's own bytes stop at length.
    const std::uint64_t done = std::min(written - std::min(written, run.fileStartBytes), length);
    // The rate over the whole file part so far: it neither flickers nor lags behind a stall.
    const double elapsed = seconds - run.fileStartSeconds;
    progress.file =
        FilePart{done, length, elapsed > 0.0 ? static_cast<double>(done) / elapsed : 0.0};
    return progress;
}

ProgressRow ProgressDisplay::TerminalRow(const DeviceProgress& progress) {
    ProgressRow row{TerminalLine(progress.label), TerminalLine(progress.stateText), 0, {}};
    if (progress.ended) {
        row.fields = {"(ended)"};
    } else if (const auto& file = progress.file) {
        row.stateWidth = STATE_TEXT_WIDTH;
        std::string bytes = Bar(file->done, file->length);
        bytes += ' ';
        bytes += DoneOfTotal(file->done, file->length);
        row.fields = {std::move(bytes), Rate(file->bytesPerSecond),
                      TimeLeft(file->length - file->done, file->bytesPerSecond)};
    }
    return row;
}

std::string ProgressDisplay::PlainLine(const report::DeviceRun& run, const DeviceProgress& progress,
                                       double seconds) const {
    std::string text = progress.stateText;
    if (const auto& file = progress.file) {
        text += fmt::format("  {}%  {}  {}  {}", Percent(file->done, file->length),
                            DoneOfTotal(file->done, file->length), Rate(file->bytesPerSecond),
                            TimeLeft(file->length - file->done, file->bytesPerSecond));
    } else {
        text += fmt::format(" (for {:.0f} s)", seconds - m_pace.TextSince(run.row));
    }
    return LabelledRowLine(seconds, run.row, progress.label, text);
}

}  // namespace kestrel::cli
