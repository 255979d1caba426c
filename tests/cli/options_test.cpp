// The command line: what is accepted, and every way it is refused with status 2.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli/cli_options.h"
#include "report/exit_status.h"

namespace kestrel::cli {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Feeds argument lists to ParseCommandLine and checks both sides of its result: the CliOptions of
// an accepted line, or a CliRefusal with an outcome, a message and the stream it belongs on. No
// process is started and no file or device is needed. Each test looks at whether the line was
// taken before it reads the options or the error, except for two short checks on the plain line
// "a.bin". Help and version also arrive on the error side, since no run follows them.
Expected<CliOptions, CliRefusal> Parse(std::vector<std::string> args) {
    return ParseCommandLine(args);
}

// The refusal's message; none when the line was taken.
std::string Message(const Expected<CliOptions, CliRefusal>& parsed) {
    return parsed ? std::string() : parsed.error().message;
}

TEST(CommandLine, TakesEveryOption) {
    const auto parsed = Parse({"--device-root", "/r", "--no-usb", "--pace", "0.5", "--wait", "8",
                               "--wait-timeout", "2.5", "--reply-timeout", "30", "--json", "-",
                               "--ports", "1-1.3,dev0", "a.bin", "b.pak", "chain.lst"});
    // Reading the options of a refused line is not allowed, so the test stops here and prints the
    // refusal.
    ASSERT_TRUE(parsed) << Message(parsed);
    const CliOptions& options = *parsed;
    EXPECT_THAT(options.files, ElementsAre("a.bin", "b.pak", "chain.lst"));
    EXPECT_EQ(options.deviceRoot, "/r");
    EXPECT_FALSE(options.useUsb);
    // 0.5 and 2.5 are exact in binary, so plain equality is enough for these doubles.
    EXPECT_EQ(options.pace, 0.5);
    EXPECT_EQ(options.waitCount, 8);
    EXPECT_EQ(options.waitTimeoutSeconds, 2.5);
    EXPECT_EQ(options.replyTimeoutSeconds, 30.0);
    EXPECT_EQ(options.jsonPath, "-");
    ASSERT_TRUE(options.ports);
    // A device of the file form is matched by the last part of its path: "/r/class/dev0" fits the
    // listed dev0, while dev1 is not on the list.
    EXPECT_TRUE(options.ports->Takes({"file", "/r/class/dev0", "", ""}));
    EXPECT_FALSE(options.ports->Takes({"file", "/r/class/dev1", "", ""}));
    EXPECT_FALSE(options.list);
}

// Options without a default stay empty, so later code can tell "not given" from any value.
TEST(CommandLine, DefaultsAskTheUsbFormAndWaitWithoutEnd) {
    const auto parsed = Parse({"a.bin"});
    ASSERT_TRUE(parsed) << Message(parsed);
    EXPECT_TRUE(parsed->useUsb);
    EXPECT_EQ(parsed->pace, 1.0);
    EXPECT_FALSE(parsed->deviceRoot);
    EXPECT_FALSE(parsed->waitCount);
    // The 60 seconds are set even without --wait, although giving --wait-timeout without --wait is
    // refused.
    EXPECT_EQ(parsed->waitTimeoutSeconds, 60.0);
    EXPECT_FALSE(parsed->replyTimeoutSeconds);
    EXPECT_FALSE(parsed->jsonPath);
    EXPECT_FALSE(parsed->ports);
}

TEST(CommandLine, AWatchTakesItsCountAndStation) {
    const auto parsed =
        Parse({"--watch", "--count", "20", "--station", "bench-7", "--ports", "dev0", "a.bin"});
    ASSERT_TRUE(parsed) << Message(parsed);
    EXPECT_TRUE(parsed->watch);
    // The count of units may exceed the number of devices at once: 20 is taken here, while "--wait
    // 9" is refused.
    EXPECT_EQ(parsed->unitCount, 20);
    EXPECT_EQ(parsed->station, "bench-7");
    EXPECT_FALSE(Parse({"a.bin"})->watch);
}

TEST(CommandLine, EveryRunTakesItsStationAndThePublishingOptions) {
    const auto parsed =
        Parse({"--station", "bench-7", "--publish", "mqtts://line:9883", "--publish-user", "bench",
               "--publish-password-file", "pw", "--publish-ca", "ca.pem", "--topic-root",
               "plant/line-2", "--publish-linger", "0.5", "a.bin"});
    ASSERT_TRUE(parsed) << Message(parsed);
    // The station is taken without --watch and is kept outside the publishing options.
    EXPECT_EQ(parsed->station, "bench-7");
    ASSERT_TRUE(parsed->publish);
    // The scheme mqtts gives the true, and the port is split from the host. The extra parentheses
    // keep the commas in the braces from splitting the macro's arguments.
    EXPECT_EQ(parsed->publish->broker, (BrokerAddress{true, "line", 9883}));
    EXPECT_EQ(parsed->publish->user, "bench");
    EXPECT_EQ(parsed->publish->passwordFile, "pw");
    EXPECT_EQ(parsed->publish->caFile, "ca.pem");
    // Slashes are allowed in the topic root but not in a station: "bench/7" is refused below.
    EXPECT_EQ(parsed->publish->topicRoot, "plant/line-2");
    EXPECT_EQ(parsed->publish->lingerSeconds, 0.5);
    EXPECT_FALSE(Parse({"a.bin"})->publish);
}

TEST(CommandLine, ListNeedsNoFile) {
    const auto parsed = Parse({"--list", "--device-root", "/r"});
    ASSERT_TRUE(parsed) << Message(parsed);
    EXPECT_TRUE(parsed->list);
}

TEST(CommandLine, RefusesWhatCannotRun) {
    const std::vector<std::vector<std::string>> refused = {
        {},
        {"1", "2", "3", "4", "5", "6"},
        {"--pace", "0", "a.bin"},
        {"--pace", "-1", "a.bin"},
        {"--pace", "fast", "a.bin"},
        {"--pace", "nan", "a.bin"},
        {"--pace", "1e300", "a.bin"},
        {"--wait", "0", "a.bin"},
        {"--wait", "9", "a.bin"},
        {"--wait-timeout", "5", "a.bin"},
        {"--wait", "1", "--wait-timeout", "-1", "a.bin"},
        {"--wait", "1", "--wait-timeout", "nan", "a.bin"},
        {"--wait", "1", "--wait-timeout", "1e300", "a.bin"},
        {"--reply-timeout", "0", "a.bin"},
        {"--reply-timeout", "nan", "a.bin"},
        {"--reply-timeout", "inf", "a.bin"},
        {"--list", "a.bin"},
        {"--frobnicate", "a.bin"},
        // An empty value never takes the next argument as its own.
        {"--json=", "a.bin", "b.bin"},
        {"--json", "", "a.bin"},
        {"a.bin", "--json"},
        {"--device-root=", "a.bin", "b.bin"},
        {"--device-root", "", "a.bin"},
        {"--pace=", "1", "a.bin"},
        {"--wait=", "1", "a.bin"},
        {"--reply-timeout=", "30", "a.bin"},
        {"--list", "--json="},
        {"--ports=", "a.bin", "b.bin"},
        {"--ports", "", "a.bin"},
        {"--ports", " ", "a.bin"},
        {"--ports", "1-1,", "a.bin"},
        {"--ports", "1-1,,1-2", "a.bin"},
        {"--ports", "1-1,1-2,1-1", "a.bin"},
        {"--list", "--ports", "1-1"},
        {"--count", "3", "a.bin"},
        {"--station", "bench/7", "a.bin"},
        {"--station", "bench+", "a.bin"},
        {"--watch", "--station", "#", "a.bin"},
        {"--station", "..", "a.bin"},
        {"--publish-user", "line", "a.bin"},
        {"--publish", "http://broker", "a.bin"},
        {"--publish", "mqtt://broker", "--publish-ca", "ca.pem", "a.bin"},
        {"--publish", "mqtt://broker", "--publish-password-file", "pw", "a.bin"},
        {"--publish", "mqtt://broker", "--topic-root", "line/+", "a.bin"},
        {"--publish", "mqtt://broker", "--publish-linger", "-1", "a.bin"},
        {"--list", "--publish", "mqtt://broker"},
        {"--watch", "--count", "0", "a.bin"},
        {"--watch", "--station", "", "a.bin"},
        {"--watch", "--wait", "2", "a.bin"},
        {"--watch", "--list"},
        {"--watch"},
        {"--no-usb", "a.bin"},
        {"--no-usb", "--list"},
        {""},
    };
    for (const auto& args : refused) {
        const auto parsed = Parse(args);
        // The error exists only on a refused line, so an accepted one ends the test here and the
        // rows after it are not tried.
        ASSERT_FALSE(parsed) << ::testing::PrintToString(args);
        EXPECT_EQ(parsed.error().outcome, report::RunOutcome::UsageError)
            << ::testing::PrintToString(args);
        // Refusals stay off standard output, where a script may expect a report.
        EXPECT_FALSE(parsed.error().ToStandardOutput());
        EXPECT_FALSE(parsed.error().message.empty());
    }
}

// Both come back as refusals with the outcome Done, which is what separates them from usage errors
// and gives status 0.
TEST(CommandLine, HelpAndVersionGoToStandardOutputWithStatus0) {
    const auto help = Parse({"--help"});
    ASSERT_FALSE(help);
    EXPECT_EQ(help.error().outcome, report::RunOutcome::Done);
    EXPECT_TRUE(help.error().ToStandardOutput());
    EXPECT_THAT(help.error().message, HasSubstr("--reply-timeout"));
    EXPECT_THAT(help.error().message, HasSubstr("Exit status"));

    const auto version = Parse({"--version"});
    ASSERT_FALSE(version);
    EXPECT_EQ(version.error().outcome, report::RunOutcome::Done);
    EXPECT_TRUE(version.error().ToStandardOutput());
    // The space at the end of the expected text requires the name to be followed by something.
    EXPECT_THAT(version.error().message, HasSubstr("kestrel-cli "));
}

}  // namespace
}  // namespace kestrel::cli
