// A text that spells a number is checked whole: a number inside a longer one does not count.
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
    EXPECT_TRUE(SpellsCount("up to\neight devices", 8));
    EXPECT_FALSE(SpellsCount("up to eighteen devices", 8));
    EXPECT_FALSE(SpellsCount("eleven", 11));
}

}  // namespace
}  // namespace kestrel::testing
