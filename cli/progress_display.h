// Progress on a terminal: one line per device, redrawn in place.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "cli/console.h"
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

    // Redraws every device's line: row, state text, bar, bytes of the file, speed, time left.
    // Does nothing off a terminal, where the state changes are printed as lines instead.
    void Refresh();

private:
    std::string DeviceLine(const report::DeviceRun& run);

    Console& m_console;
    const report::RunLog& m_runLog;
    const report::ByteCounts& m_bytesWritten;
    const Owner& m_owner;
    const std::array<DeviceRecord, MAX_DEVICES>& m_records;
};

}  // namespace kestrel::cli
