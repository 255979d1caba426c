// The window program's name, which its version line, its errors and its records carry.
#pragma once

#include <cstdio>
#include <string_view>

namespace kestrel {

inline constexpr std::string_view WINDOW_PROGRAM_NAME = "kestrel";

// A line on standard error, where no box can be shown: "kestrel: text".
inline void TellOnStandardError(std::string_view text) {
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(WINDOW_PROGRAM_NAME.size()),
                 WINDOW_PROGRAM_NAME.data(), static_cast<int>(text.size()), text.data());
}

}  // namespace kestrel
