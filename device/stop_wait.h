// Waiting for a descriptor that a stop request can cut short at once.
#pragma once

#include <stop_token>

namespace kestrel {

enum class WaitOutcome { Ready, Stopped, Failed };

// Waits until fd reports one of events (or an error or hang-up), or until stop is requested.
WaitOutcome WaitUntilReady(int fd, short events, std::stop_token stop);

}  // namespace kestrel
