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
    const std::optional<std::string> text = ProgressStateText(
        state, record, m_owner.Slots(), m_log.CurrentGroupName(record.progressBar));
    if (text) {
        m_console.PrintProgress(DeviceRowLine(m_log, record.progressBar, *text));
    }
}

void StateLines::OnWarning(int row, std::string_view line) {
    m_console.PrintProblem(DeviceRowLine(m_log, row, line));
}

}  // namespace kestrel::cli
