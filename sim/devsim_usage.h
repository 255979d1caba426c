// kestrel-devsim's help text.
#pragma once

#include <string>

namespace kestrel::sim {

// What the program serves, then each option with its range and default, asked of their homes.
std::string DevsimUsage();

}  // namespace kestrel::sim
