// Progress of every device: on a terminal a line each, redrawn in place; elsewhere plain lines at
// a steady rate.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "cli/console.h"
#include "cli/progress_pace.h"
#include "cli/progress_row.h"
#include "engine/device_record.h"
#include "engine/owner.h"
#include "report/counting_link_backend.h"
#include "report/run_log.h"

namespace kestrel::cli {

// Main thread only. Reads the records as the window's monitor does (state first, then context).
class ProgressDisplay {
public:
    ProgressDisplay(Console& console, const report::RunLog& runLog,
                    const report::ByteCounts& bytesWritten, const Owner& owner,
                    const std::array<DeviceRecord, MAX_DEVICES>& records)
        : m_console(console),
          m_runLog(runLog),
          m_bytesWritten(bytesWritten),
          m_owner(owner),
          m_records(records) {}

    // Shows the devices as they are at seconds of the run clock. On a terminal: every device's
    // row redrawn (state text, bar, bytes of the file, speed, time left), fitted to its width.
    // Elsewhere, where the state changes are lines of their own: a line for each running device
    // whose ProgressPace says one is due.
    void Refresh(double seconds);

private:
    // What a device's file part has come to.
    struct FilePart {
        std::uint64_t done = 0;
        std::uint64_t length = 0;
        double bytesPerSecond = 0.0;
    };
    struct DeviceProgress {
        std::string label;
        std::string stateText;
        bool ended = false;
        // While its data is sent.
        std::optional<FilePart> file;
    };

    DeviceProgress ProgressOf(const report::DeviceRun& run, double seconds);
    static ProgressRow TerminalRow(const DeviceProgress& progress);
    std::string PlainLine(const report::DeviceRun& run, const DeviceProgress& progress,
                          double seconds) const;

    Console& m_console;
    const report::RunLog& m_runLog;
    const report::ByteCounts& m_bytesWritten;
    const Owner& m_owner;
    const std::array<DeviceRecord, MAX_DEVICES>& m_records;
    ProgressPace m_pace;
    // Each row's text as last shown, kept where a state tells nothing new.
    std::array<std::string, MAX_DEVICES> m_stateTexts;
};

}  // namespace kestrel::cli
