// The owner kestrel-cli shows the downloads through: boxes become lines at once; the run's own
// owner has logged them.
#pragma once

#include "cli/console.h"
#include "engine/owner.h"
#include "report/run_log.h"

namespace kestrel::cli {

// Callable from any thread; nothing waits for an operator.
class CliOwner final : public Owner {
public:
    // runLog names the rows' devices in the lines.
    CliOwner(Console& console, const report::RunLog& runLog)
        : m_console(console), m_runLog(runLog) {}

    // Prints "title: text" with the device's row.
    void ErrorBox(int row, std::string_view text, std::string_view title) override;
    // As ErrorBox, but the text alone: its title is the program's name, which leads the line.
    void ApplicationBox(int row, std::string_view text) override;
    // The progress display follows the records themselves.
    void StartMonitorTimer(std::uint32_t /*timerId*/) override {}
    void ResetProgressBar(int /*row*/) override {}

private:
    Console& m_console;
    const report::RunLog& m_runLog;
};

}  // namespace kestrel::cli
