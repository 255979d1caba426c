// The names the service is given: broker URLs, listen addresses and topic roots, and the topics
// routed under a root.
#include <gtest/gtest.h>

#include "lineview/broker_url.h"
#include "lineview/topic_route.h"

namespace kestrel::lineview {
namespace {

TEST(BrokerUrlTest, SchemesHostsAndPorts) {
    const struct {
        const char* url;
        bool tls;
        const char* host;
        int port;
    } good[] = {
        {"mqtt://broker", false, "broker", 1883},
        {"mqtt://broker:1999", false, "broker", 1999},
        {"mqtts://broker.line", true, "broker.line", 8883},
        {"mqtts://10.0.0.5:9000/", true, "10.0.0.5", 9000},
        {"mqtt://[::1]", false, "::1", 1883},
        {"mqtt://[::1]:1884", false, "::1", 1884},
    };
    for (const auto& each : good) {
        const auto broker = ParseBrokerUrl(each.url);
        ASSERT_TRUE(broker) << each.url << ": " << broker.error();
        EXPECT_EQ(broker->tls, each.tls) << each.url;
        EXPECT_EQ(broker->host, each.host) << each.url;
        EXPECT_EQ(broker->port, each.port) << each.url;
    }
    for (const char* bad :
         {"broker:1883", "http://broker", "mqtt://", "mqtt://:1883", "mqtt://broker:0",
          "mqtt://broker:65536", "mqtt://broker:x", "mqtt://broker:", "mqtt://::1", "mqtt://[::1",
          "mqtt://u@broker", "mqtt://broker/path"}) {
        EXPECT_FALSE(ParseBrokerUrl(bad)) << bad;
    }
}

TEST(BrokerUrlTest, AListenAddressNeedsItsPortAndTakesZero) {
    const auto any = ParseHostPort("127.0.0.1:0", -1, 0);
    ASSERT_TRUE(any);
    EXPECT_EQ(any->port, 0);
    EXPECT_EQ(ParseHostPort("[::]:8080", -1, 0)->host, "::");
    EXPECT_FALSE(ParseHostPort("127.0.0.1", -1, 0));
    EXPECT_FALSE(ParseHostPort(":8080", -1, 0));
}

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
    for (const char* other :
         {"kestrel/bench-1", "kestrel/bench-1/units", "other/bench-1/unit", "kestrel/bench-1/place",
          "kestrel/bench-1/place/", "kestrel/b/place/a/b", "kestrel/b/status/x"}) {
        EXPECT_FALSE(RouteOf("kestrel/+", other)) << other;
    }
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
