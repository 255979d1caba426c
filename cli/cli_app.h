// kestrel-cli as a whole: the command line in, how the run ended out.
#pragma once

#include <span>
#include <string>

#include "report/exit_status.h"

namespace kestrel::cli {

// args without the program name. Must run before any other thread of the process is started.
report::RunOutcome RunCli(std::span<const std::string> args);

}  // namespace kestrel::cli
