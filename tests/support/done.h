// Asserting that a call which answers "done, or why not" was done: a failing test shows the why.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/expected.h"

namespace kestrel::testing {

// ASSERT_TRUE(Done(devices.Started())) fails with the reason the devices did not start.
inline ::testing::AssertionResult Done(const Expected<void, std::string>& result) {
    if (result) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << result.error();
}

}  // namespace kestrel::testing
