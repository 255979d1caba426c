// The one way a range is written, and which ends it takes.
#include "engine/number_range.h"

#include <gtest/gtest.h>

#include <limits>

namespace kestrel::testing {
namespace {

TEST(NumberRange, WritesEachKindOneWay) {
    struct Case {
        NumberRange range;
        const char* text;
    };
    const Case cases[] = {
        {{1, 8}, "1 to 8"},
        {{0, 1e6}, "0 to 1000000"},
        {{0, 1000, false}, "above 0 and at most 1000"},
        {{0.5, 2.25, false}, "above 0.5 and at most 2.25"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RangeText(c.range), c.text);
    }
}

TEST(NumberRange, TakesItsEndsAndNothingOutside) {
    constexpr NumberRange closed{1, 8};
    constexpr NumberRange aboveLow{0, 1000, false};
    EXPECT_TRUE(closed.Contains(1) && closed.Contains(8));
    EXPECT_FALSE(closed.Contains(0) || closed.Contains(9));
    EXPECT_TRUE(aboveLow.Contains(0.001) && aboveLow.Contains(1000));
    EXPECT_FALSE(aboveLow.Contains(0) || aboveLow.Contains(1000.5));
    for (const double outside :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
          -std::numeric_limits<double>::infinity()}) {
        EXPECT_FALSE(closed.Contains(outside) || aboveLow.Contains(outside)) << outside;
    }
}

}  // namespace
}  // namespace kestrel::testing
