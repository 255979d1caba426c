// The stream's clients: each gets every event in order, a slow one is dropped without holding
// up the others, and closing ends every stream.
#include "lineview/event_hub.h"

#include <gtest/gtest.h>

#include <thread>

namespace kestrel::lineview {
namespace {

constexpr std::chrono::milliseconds NO_WAIT{0};

TEST(EventHubTest, AClientThatFallsBehindIsDroppedAndTheOthersGoOn) {
    EventHub hub(4, 3);
    const auto slow = hub.Join("first");
    const auto quick = hub.Join("first");
    EXPECT_EQ(quick->Next(NO_WAIT), "first");
    for (const char* event : {"a", "b", "c"}) {
        hub.Broadcast(event);
        EXPECT_EQ(quick->Next(NO_WAIT), event);
    }
    // slow holds first, a, b; c finds its queue full.
    EXPECT_TRUE(slow->Dropped());
    EXPECT_EQ(slow->Next(NO_WAIT), std::nullopt);
    EXPECT_EQ(hub.Clients(), 1u);
    EXPECT_EQ(quick->Next(NO_WAIT), "");
}

TEST(EventHubTest, NoMoreClientsThanAllowedAndNoneAfterClose) {
    EventHub hub(1, 10);
    const auto one = hub.Join("first");
    EXPECT_EQ(hub.Join("first"), nullptr);
    one->Drop();
    const auto again = hub.Join("first");
    ASSERT_NE(again, nullptr);
    std::optional<std::string> ended = "not yet";
    std::thread waiting([&] {
        again->Next(NO_WAIT);
        ended = again->Next(std::chrono::hours(1));
    });
    hub.Close();
    waiting.join();
    EXPECT_EQ(ended, std::nullopt);
    EXPECT_EQ(hub.Join("first"), nullptr);
}

}  // namespace
}  // namespace kestrel::lineview
