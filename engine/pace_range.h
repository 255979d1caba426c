// The one rule for a pace factor, asked by every front end that takes one, and the one way a
// pause is scaled by it.
#pragma once

#include <chrono>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "spelled_number.h"

namespace kestrel {

// Above 0 and at most MAX_PACE: the longest pause scaled stays far inside the clocks' ranges.
inline constexpr double MAX_PACE = 1000.0;
inline constexpr std::string_view PACE_RANGE_TEXT = "a factor above 0 and at most 1000";
static_assert(SpellsNumber(PACE_RANGE_TEXT, static_cast<std::uint64_t>(MAX_PACE)));

// NaN and infinity are refused too.
inline bool IsPaceAllowed(double pace) {
    return std::isfinite(pace) && pace > 0.0 && pace <= MAX_PACE;
}

// How long a pause lasts at a pace factor.
inline std::chrono::steady_clock::duration PacedPause(std::chrono::milliseconds pause,
                                                      double paceFactor) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double, std::milli>(static_cast<double>(pause.count()) * paceFactor));
}

}  // namespace kestrel
