// State changes, file groups and checksums, as the download publishes them.
#include "cli/run_recorder.h"

#include "cli/progress_state_text.h"
#include "engine/device_record.h"
#include "engine/state_text.h"

namespace kestrel::cli {

// Passes each download callback on to the run log, and prints a console line where one is due.
// OnFileGroup keeps the group's name under the record's row, and OnState reads it back through
// GroupName, so a group has to be announced before the state whose text shows its name.
void RunRecorder::OnState(const DeviceRecord& record, std::int32_t state) {
    m_runLog.RecordState(record.progressBar, state);
    if (!m_console.IsTerminal()) {
        const std::string text =
            ProgressStateText(state, record, m_owner.Slots(), GroupName(record.progressBar));
        m_console.PrintLine(RowLine(m_runLog.Clock().Seconds(), record.progressBar, text));
    }
}

void RunRecorder::OnFileGroup(const DeviceRecord& record, int slot, std::string_view name,
                              std::uint32_t length) {
    m_runLog.BeginGroup(record.progressBar, slot, name, length);
    // A negative row cast to size_t would index far past the array, so such a row's name is
    // dropped.
    if (record.progressBar >= 0 && record.progressBar < MAX_DEVICES) {
        m_groupNames[static_cast<std::size_t>(record.progressBar)] = std::string(name);
    }
}

std::string_view RunRecorder::GroupName(int row) const {
    if (row < 0 || row >= MAX_DEVICES) {
        return {};
    }
    // The view points into the stored string and lasts only until the row's next OnFileGroup.
    return m_groupNames[static_cast<std::size_t>(row)];
}

void RunRecorder::OnChecksum(const DeviceRecord& record, std::uint32_t checksum) {
    m_runLog.RecordChecksum(record.progressBar, checksum);
}

void RunRecorder::OnStaleBytes(const DeviceRecord& record, std::span<const std::uint8_t> firstBytes,
                               std::size_t count) {
    const std::string line = m_runLog.AddStaleBytes(record.progressBar, firstBytes, count);
    m_console.PrintLine(RowLine(m_runLog.Clock().Seconds(), record.progressBar, line));
}

}  // namespace kestrel::cli
