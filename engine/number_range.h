// The numbers an option takes, and the one way every program writes them, in its help and in the
// refusal of a value outside them: "1 to 8" when both ends are taken, "above 0 and at most 1000"
// when the low end is not.
#pragma once

#include <string>

namespace kestrel {

struct NumberRange {
    double low = 0.0;
    double high = 0.0;
    // False: only numbers above low (a factor, a time that must pass).
    bool takesLow = true;

    // NaN and infinity are outside every range.
    constexpr bool Contains(double value) const {
        return (takesLow ? value >= low : value > low) && value <= high;
    }
};

// "1 to 8", "above 0 and at most 1000".
std::string RangeText(const NumberRange& range);

// A number as the texts write it: 60, 0.5, 1000000 (never 1e+06).
std::string NumberText(double value);

}  // namespace kestrel
