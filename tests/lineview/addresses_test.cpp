// The topic roots the service is given, and the topics routed under a root.
#include <gtest/gtest.h>

#include "lineview/topic_route.h"

namespace kestrel::lineview {
namespace {

// Matches topics against a root in which a plus stands for one level, and takes the kind, station
// and place from the levels. With two pluses the last one gives the station, so
// plant/p1/line/b7/unit belongs to b7.
TEST(TopicRouteTest, TopicsUnderTheRootAndTheirStationAndPlace) {
    const auto status = RouteOf("kestrel/+", "kestrel/bench-1/status");
    ASSERT_TRUE(status);
    EXPECT_EQ(status->kind, TopicKind::STATUS);
    EXPECT_EQ(status->station, "bench-1");
    const auto place = RouteOf("kestrel/+", "kestrel/bench-1/place/1-1.2%2F3%25");
    ASSERT_TRUE(place);
    EXPECT_EQ(place->kind, TopicKind::PLACE);
    EXPECT_EQ(place->place, "1-1.2/3%");
    EXPECT_EQ(RouteOf("plant/+/line/+", "plant/p1/line/b7/unit")->station, "b7");
    EXPECT_EQ(RouteOf("line7", "line7/unit")->station, "");
    // Here units is no kind, place needs exactly one level with text after it, and status takes
    // nothing after it.
    for (const char* other :
         {"kestrel/bench-1", "kestrel/bench-1/units", "other/bench-1/unit", "kestrel/bench-1/place",
          "kestrel/bench-1/place/", "kestrel/b/place/a/b", "kestrel/b/status/x"}) {
        EXPECT_FALSE(RouteOf("kestrel/+", other)) << other;
    }
    // Hex digits may be lower case, while %zz and the cut-off %4 stay as they are instead of
    // failing the whole text.
    EXPECT_EQ(PercentDecoded("a%2b%zz%4"), "a+%zz%4");
}

TEST(TopicRouteTest, ARootIsLevelsWithPlusAlone) {
    EXPECT_EQ(
        Subscriptions("kestrel/+"),
        (std::vector<std::string>{"kestrel/+/status", "kestrel/+/place/+", "kestrel/+/unit"}));
    EXPECT_FALSE(RootRefusal("kestrel/+"));
    EXPECT_FALSE(RootRefusal("plant/+/line/+"));
    for (const char* bad : {"kestrel/#", "kestrel//+", "kestrel/a+", "", "/kestrel"}) {
        EXPECT_TRUE(RootRefusal(bad)) << bad;
    }
}

}  // namespace
}  // namespace kestrel::lineview
