// The window program's name, which its version line, its errors and its records carry.
#pragma once

#include <string_view>

namespace kestrel {

inline constexpr std::string_view WINDOW_PROGRAM_NAME = "kestrel";

}  // namespace kestrel
