// State changes, file groups and checksums, as the download publishes them.
#include "cli/run_recorder.h"

#include "engine/device_record.h"
#include "engine/state_text.h"

namespace kestrel::cli {

void RunRecorder::OnState(const DeviceRecord& record, std::int32_t state) {
    m_runLog.RecordState(record.progressBar, state);
    if (!m_console.IsTerminal()) {
        m_console.PrintLine(RowLine(m_runLog.Clock().Seconds(), record.progressBar,
                                    StateText(state, record, m_owner.Slots())));
    }
}

void RunRecorder::OnFileGroup(const DeviceRecord& record, int slot, std::string_view name,
                              std::uint32_t length) {
    m_runLog.BeginGroup(record.progressBar, slot, name, length);
}

void RunRecorder::OnChecksum(const DeviceRecord& record, std::uint32_t checksum) {
    m_runLog.RecordChecksum(record.progressBar, checksum);
}

}  // namespace kestrel::cli
