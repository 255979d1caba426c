// Numbers in fixed notation: a limit of a million seconds reads 1000000, as an operator types it.
#include "number_range.h"

#include <array>
#include <charconv>
#include <limits>

namespace kestrel {

std::string RangeText(const NumberRange& range) {
    std::string text = range.takesLow ? "" : "above ";
    text.append(NumberText(range.low));
    text.append(range.takesLow ? " to " : " and at most ");
    text.append(NumberText(range.high));
    return text;
}

std::string NumberText(double value) {
    // Room for the longest double in fixed notation, its sign and its fraction.
    std::array<char, std::numeric_limits<double>::max_exponent10 + 32> digits{};
    const auto written = std::to_chars(digits.data(), digits.data() + digits.size(), value,
                                       std::chars_format::fixed);
    return std::string(digits.data(), written.ptr);
}

}  // namespace kestrel
