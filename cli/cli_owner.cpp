// Boxes printed, never waited on.
#include "cli/cli_owner.h"

#include <fmt/format.h>

#include "cli/row_label.h"

namespace kestrel::cli {

// Turns each message box of a download into a console problem line, which DeviceRowLine builds
// from the run log, the row and the text.
void CliOwner::ErrorBox(int row, std::string_view text, std::string_view title) {
    m_console.PrintProblem(DeviceRowLine(m_runLog, row, fmt::format("{}: {}", title, text)));
}

void CliOwner::ApplicationBox(int row, std::string_view text) {
    m_console.PrintProblem(DeviceRowLine(m_runLog, row, text));
}

}  // namespace kestrel::cli
