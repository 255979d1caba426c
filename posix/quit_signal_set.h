// The signals that end a run in either front end: Ctrl-C, SIGTERM, and SIGHUP (a closed terminal
// or a dropped ssh session).
#pragma once

#include <signal.h>

namespace kestrel {

sigset_t QuitSignalSet();

}  // namespace kestrel
