// A text that spells a number is checked whole: a number inside a longer one, or a range the
// other way round, does not count.
#include <gtest/gtest.h>

#include "engine/spelled_number.h"

namespace kestrel::testing {
namespace {

TEST(SpelledNumber, FindsOnlyWholeNumbersAndWords) {
    EXPECT_TRUE(SpellsNumber("shorter than 262144 bytes", 262144));
    EXPECT_TRUE(SpellsNumber("0", 0));
    EXPECT_FALSE(SpellsNumber("more than 15 images", 5));
    EXPECT_FALSE(SpellsNumber("more than 50 images", 5));
    EXPECT_FALSE(SpellsNumber("a line longer than 258 bytes", 259));
    EXPECT_TRUE(SpellsRange("devices, 1 to 32 (default 1)", 1, 32));
    EXPECT_FALSE(SpellsRange("devices, 1 to 320", 1, 32));
    EXPECT_FALSE(SpellsRange("devices, 11 to 32", 1, 32));
    EXPECT_FALSE(SpellsRange("32 to 1", 1, 32));
    EXPECT_TRUE(SpellsCount("up to\neight devices", 8));
    EXPECT_FALSE(SpellsCount("up to eighteen devices", 8));
    EXPECT_FALSE(SpellsCount("eleven", 11));
}

}  // namespace
}  // namespace kestrel::testing
