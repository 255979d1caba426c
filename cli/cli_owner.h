// The owner of the CLI's downloads: boxes become lines at once, timers and bars feed the display.
#pragma once

#include "cli/console.h"
#include "engine/owner.h"
#include "report/counting_link_backend.h"
#include "report/run_log.h"

namespace kestrel::cli {

// Callable from any thread; nothing waits for an operator.
class CliOwner final : public Owner {
public:
    CliOwner(Console& console, report::RunLog& runLog, const report::ByteCounts& bytesWritten)
        : m_console(console), m_runLog(runLog), m_bytesWritten(bytesWritten) {}

    // Prints "title: text" with the device's row and keeps it in the row's errors.
    void ErrorBox(int row, std::string_view text, std::string_view title) override;
    // As ErrorBox, but the text alone: its title is the program's name, which leads the line.
    void ApplicationBox(int row, std::string_view text) override;
    // The download of row timerId - TIMER_ID_BASE has begun.
    void StartMonitorTimer(std::uint32_t timerId) override;
    // A file part begins: the row's byte count starts again from 0.
    void ResetProgressBar(int row) override;

private:
    // The problem line printed and kept in the row's errors.
    void Tell(int row, std::string line);

    Console& m_console;
    report::RunLog& m_runLog;
    const report::ByteCounts& m_bytesWritten;
};

}  // namespace kestrel::cli
