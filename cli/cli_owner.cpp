// Boxes printed and kept, never waited on.
#include "cli/cli_owner.h"

#include <fmt/format.h>

#include "cli/row_label.h"

namespace kestrel::cli {

void CliOwner::ErrorBox(int row, std::string_view text, std::string_view title) {
    Tell(row, fmt::format("{}: {}", title, text));
}

void CliOwner::ApplicationBox(int row, std::string_view text) {
    Tell(row, std::string(text));
}

void CliOwner::Tell(int row, std::string line) {
    m_console.PrintProblem(DeviceRowLine(m_runLog, row, line));
    m_runLog.AddError(row, std::move(line));
}

void CliOwner::StartMonitorTimer(std::uint32_t timerId) {
    m_runLog.MarkStarted(static_cast<int>(timerId - TIMER_ID_BASE));
}

void CliOwner::ResetProgressBar(int row) {
    if (row >= 0 && row < MAX_DEVICES) {
        m_runLog.MarkFileStart(row, m_bytesWritten[static_cast<std::size_t>(row)].load());
    }
}

}  // namespace kestrel::cli
