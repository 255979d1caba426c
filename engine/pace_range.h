// The one rule for a pace factor, asked by every front end that takes one, and the one way a
// pause is scaled by it.
#pragma once

#include <chrono>

#include "number_range.h"

namespace kestrel {

// At most 1000: the longest pause scaled stays far inside the clocks' ranges.
inline constexpr NumberRange PACE_RANGE{0.0, 1000.0, false};

// How long a pause lasts at a pace factor.
inline std::chrono::steady_clock::duration PacedPause(std::chrono::milliseconds pause,
                                                      double paceFactor) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double, std::milli>(static_cast<double>(pause.count()) * paceFactor));
}

}  // namespace kestrel
