// State changes and warnings as the download publishes them, each on its row's line.
#include "cli/state_lines.h"

#include <optional>

#include "cli/row_label.h"
#include "engine/device_record.h"
#include "engine/progress_state_text.h"
#include "engine/state_text.h"

namespace kestrel::cli {

void StateLines::OnState(const DeviceRecord& record, std::int32_t state) {
    if (m_console.IsTerminal()) {
        return;
    }
    const std::optional<std::string> text =
        ProgressStateText(state, record, m_owner.Slots(), GroupName(record.progressBar));
    if (text) {
        m_console.PrintProgress(DeviceRowLine(m_log, record.progressBar, *text));
    }
}

void StateLines::OnFileGroup(const DeviceRecord& record, std::string_view name) {
    if (record.progressBar >= 0 && record.progressBar < MAX_DEVICES) {
        m_groupNames[static_cast<std::size_t>(record.progressBar)] = std::string(name);
    }
}

std::string_view StateLines::GroupName(int row) const {
    if (row < 0 || row >= MAX_DEVICES) {
        return {};
    }
    return m_groupNames[static_cast<std::size_t>(row)];
}

void StateLines::OnWarning(int row, std::string_view line) {
    m_console.PrintProblem(DeviceRowLine(m_log, row, line));
}

}  // namespace kestrel::cli
