// kestrel-lineview from its command line to its end: the broker's subscriber, the HTTP side, and
// SIGINT, SIGTERM or SIGHUP to stop them.
#pragma once

#include <span>
#include <string>

namespace kestrel::lineview {

// args without the program's name; the exit status.
int RunLineview(std::span<const std::string> args);

}  // namespace kestrel::lineview
