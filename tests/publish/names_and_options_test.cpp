// The rules the front ends share: a station name, a topic root, a place's topic level and the
// publishing options, each refused with its reason.
#include <gtest/gtest.h>

#include "publish/publish_options.h"
#include "publish/record_ids.h"
#include "publish/topic_names.h"

namespace kestrel::publish {
namespace {

// Runs tables of names and options through the rules and checks what is taken. StationNameRefusal
// returns a reason for a bad name and nothing for a good one, while ParsePublishOptions returns
// either an error text or an optional. That optional is empty when publishing was not asked for,
// so success alone does not mean there is a broker.
TEST(TopicNamesTest, AStationIsOneTopicLevel) {
    // MQTT keeps the slash, plus and hash for itself and allows neither a NUL nor invalid UTF-8
    // such as a lone 0xff. The length of 3 keeps the NUL in the string, which would otherwise end
    // at a.
    const std::pair<std::string, bool> names[] = {
        {"bench-7", true}, {"라인 3", true}, {"", false},
        {"a/b", false},    {"a+b", false},   {"a#", false},
        {"..", false},     {".", false},     {std::string("a\0b", 3), false},
        {"\xff", false},
    };
    for (const auto& [name, taken] : names) {
        EXPECT_EQ(!StationNameRefusal(name).has_value(), taken) << name;
    }
    // The percent sign is escaped as well, or a place with %2F in its name would decode to a
    // slash.
    EXPECT_EQ(PlaceTopicLevel("1-1.2/%+#x"), "1-1.2%2F%25%2B%23x");
    EXPECT_EQ(Topics("b", std::nullopt).Place("usb/1"), "kestrel/b/place/usb%2F1");
    // A given root replaces kestrel and the station together, so b is not in the topic.
    EXPECT_EQ(Topics("b", "plant/line2").Unit(), "plant/line2/unit");
}

TEST(PublishOptionsTest, EachOptionIsReadOrRefusedWithItsReason) {
    struct Case {
        const char* name;
        PublishOptionTexts texts;
        // None means that the options must be refused.
        std::optional<BrokerAddress> broker;
    };
    const auto url = [](const char* text) {
        PublishOptionTexts texts;
        texts.url = text;
        return texts;
    };
    PublishOptionTexts caWithoutTls = url("mqtt://h");
    caWithoutTls.caFile = "ca.pem";
    // There is no url here, and a user without one is an error, unlike the empty options at the
    // end, which just mean no publishing.
    PublishOptionTexts userAlone;
    userAlone.user = "line";
    PublishOptionTexts passwordWithoutUser = url("mqtt://h");
    passwordWithoutUser.passwordFile = "p";
    PublishOptionTexts badLinger = url("mqtt://h");
    badLinger.linger = "-1";
    // A wildcard is for subscribing; MQTT forbids it in a topic that is published to.
    PublishOptionTexts wildRoot = url("mqtt://h");
    wildRoot.topicRoot = "plant/+";
    const Case cases[] = {
        {"mqtt, default port", url("mqtt://broker.line"),
         BrokerAddress{false, "broker.line", 1883}},
        {"mqtts, default port", url("mqtts://10.0.0.5"), BrokerAddress{true, "10.0.0.5", 8883}},
        {"a port", url("mqtt://h:1884"), BrokerAddress{false, "h", 1884}},
        {"IPv6", url("mqtt://[::1]:1"), BrokerAddress{false, "::1", 1}},
        {"another scheme", url("http://h"), std::nullopt},
        {"no host", url("mqtt://:1883"), std::nullopt},
        {"a path", url("mqtt://h/x"), std::nullopt},
        {"port 0", url("mqtt://h:0"), std::nullopt},
        {"port too large", url("mqtt://h:65536"), std::nullopt},
        {"--publish-ca with mqtt://", caWithoutTls, std::nullopt},
        {"--publish-user without --publish", userAlone, std::nullopt},
        {"a password file without a user", passwordWithoutUser, std::nullopt},
        {"a negative linger", badLinger, std::nullopt},
        {"a wildcard in the root", wildRoot, std::nullopt},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        const auto parsed = ParsePublishOptions(each.texts);
        ASSERT_EQ(parsed.has_value(), each.broker.has_value());
        if (parsed) {
            ASSERT_TRUE(parsed->has_value());
            // For IPv6 the brackets are taken off, so [::1]:1 gives host ::1 and port 1.
            EXPECT_EQ((*parsed)->broker, *each.broker);
            EXPECT_EQ((*parsed)->lingerSeconds, DEFAULT_LINGER_SECONDS);
        } else {
            EXPECT_FALSE(parsed.error().empty());
        }
    }
    const auto none = ParsePublishOptions({});
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->has_value());
}

TEST(RecordIdsTest, AUnitIdIsARandomUuid) {
    const std::string id = NewUnitId();
    ASSERT_EQ(id.size(), 36U);
    // Index 14 is the version digit, 4 for a random UUID, and index 19 holds the variant, which
    // must be 8, 9, a or b.
    EXPECT_EQ(id[14], '4');
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos);
    EXPECT_NE(NewUnitId(), id);
}

}  // namespace
}  // namespace kestrel::publish
