// The signals that end a run as Ctrl-C does, as a list a test can walk.
#pragma once

#include <vector>

namespace kestrel::testing {

// The quit signals, in number order.
std::vector<int> QuitSignals();

}  // namespace kestrel::testing
