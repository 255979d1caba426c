// The one rule for a pace factor, asked by every front end that takes one.
#pragma once

#include <cmath>
#include <string_view>

namespace kestrel {

// Above 0 and at most MAX_PACE: the longest pause scaled stays far inside the clocks' ranges.
inline constexpr double MAX_PACE = 1000.0;
inline constexpr std::string_view PACE_RANGE_TEXT = "a factor above 0 and at most 1000";

// NaN and infinity are refused too.
inline bool IsPaceAllowed(double pace) {
    return std::isfinite(pace) && pace > 0.0 && pace <= MAX_PACE;
}

}  // namespace kestrel
