/*
 * Checks that the engine's headers and library compile, link and run.
 */
#include <gtest/gtest.h>

#include "engine/image_slot.h"

TEST(Smoke, Builds) { EXPECT_TRUE(kestrel::IsPackage("a.pak")); }
