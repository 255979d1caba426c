// kestrel-cli as a whole: the command line in, the exit status out.
#pragma once

#include <span>
#include <string>

namespace kestrel::cli {

// args without the program name. Must run before any other thread of the process is started.
int RunCli(std::span<const std::string> args);

}  // namespace kestrel::cli
