// Boxes printed and kept, never waited on.
#include "cli/cli_owner.h"

#include <fmt/format.h>

#include "cli/cli_options.h"
#include "cli/row_label.h"

namespace kestrel::cli {

void CliOwner::ErrorBox(int row, std::string_view text, std::string_view title) {
    std::string line = fmt::format("{}: {}", title, text);
    m_console.PrintLine(DeviceRowLine(m_runLog, row, line));
    m_runLog.AddError(row, std::move(line));
}

void CliOwner::ApplicationBox(int row, std::string_view text) {
    ErrorBox(row, text, PROGRAM_NAME);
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
