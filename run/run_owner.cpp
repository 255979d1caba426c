// The run log's side of every box, start and file start of a run.
#include "run/run_owner.h"

#include "engine/device_record.h"

namespace kestrel::run {

void RunOwner::LogErrorBox(int row, std::string_view text, std::string_view title) {
    m_log.AddError(row, std::string(title) + ": " + std::string(text));
}

void RunOwner::LogApplicationBox(int row, std::string_view text) {
    m_log.AddError(row, std::string(text));
}

void RunOwner::LogStarted(int row) {
    m_log.MarkStarted(row);
}

void RunOwner::LogFilePartStart(int row) {
    if (row >= 0 && row < MAX_DEVICES) {
        m_log.MarkFileStart(row, m_bytesWritten[static_cast<std::size_t>(row)].load());
    }
}

void RunOwner::ErrorBox(int row, std::string_view text, std::string_view title) {
    LogErrorBox(row, text, title);
    m_shown.ErrorBox(row, text, title);
}

void RunOwner::ApplicationBox(int row, std::string_view text) {
    LogApplicationBox(row, text);
    m_shown.ApplicationBox(row, text);
}

void RunOwner::StartMonitorTimer(std::uint32_t timerId) {
    LogStarted(static_cast<int>(timerId - TIMER_ID_BASE));
    m_shown.StartMonitorTimer(timerId);
}

void RunOwner::ResetProgressBar(int row) {
    LogFilePartStart(row);
    m_shown.ResetProgressBar(row);
}

}  // namespace kestrel::run
