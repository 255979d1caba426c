// The command line: the demo's options, and the refusals that keep a bench at full pace.
#include <gtest/gtest.h>

#include "kestrel_version.h"
#include "report/unit_record.h"
#include "ui/launch_options.h"

namespace kestrel::test {
namespace {

// Puts argument lists through ParseLaunchOptions and reads back either the options or a refusal,
// which carries the text to show and an outcome that ExitStatus turns into the exit status. The
// helper adds the program's name in front, as a process receives it, so the tables list only the
// options. Help and version come back as refusals too, told from errors by status 0 instead of 2.
// Publishing goes one step further, through MakeWindowLine, which turns the parsed strings into a
// broker address and numbers.
Expected<LaunchOptions, LaunchRefusal> Parse(const QStringList& arguments) {
    return ParseLaunchOptions(QStringList{"kestrel"} + arguments);
}

TEST(LaunchOptions, BenchStartUsesUsbAtFullPaceAndTheDemoItsOwnDevices) {
    const auto bench = *Parse({});
    EXPECT_FALSE(bench.demoDevices);
    EXPECT_EQ(bench.pace, 1.0);
    EXPECT_FALSE(bench.deviceRoot);

    const auto withRoot = *Parse({"--device-root", "/srv/devices"});
    EXPECT_EQ(withRoot.deviceRoot, "/srv/devices");
    EXPECT_FALSE(withRoot.ports);

    EXPECT_FALSE(withRoot.watch);
    const auto line = *Parse({"--demo", "8", "--watch", "--arrive-every", "1"});
    EXPECT_TRUE(line.watch);
    EXPECT_EQ(line.demoArriveEvery, 1.0);

    const auto bound = *Parse({"--ports", "1-1.3,1-1.4"});
    ASSERT_TRUE(bound.ports);
    // The comma list is split into ports that keep the order in which they were given.
    EXPECT_EQ(bound.ports->Ports(), (std::vector<std::string>{"1-1.3", "1-1.4"}));

    const auto demo = *Parse({"--demo", "3", "--pace", "0.1", "--nak-group", "1"});
    EXPECT_EQ(demo.demoDevices, 3);
    EXPECT_EQ(demo.pace, 0.1);
    EXPECT_EQ(demo.demoNakGroup, 1);
    // Without the option the limit stays unset, so a caller can tell "not given" from any number.
    EXPECT_FALSE(demo.replyTimeoutSeconds);

    // Unlike the pace, the reply limit is taken both for a bench and for a demo.
    for (const QStringList& arguments : {QStringList{"--reply-timeout", "30"},
                                         QStringList{"--demo", "1", "--reply-timeout", "30"}}) {
        EXPECT_EQ(Parse(arguments)->replyTimeoutSeconds, 30.0);
    }

    EXPECT_FALSE(bench.station);
    EXPECT_FALSE(bench.publish);
    const auto publishing =
        *Parse({"--station", "B7", "--publish", "mqtts://line:9000", "--publish-user", "bench",
                "--publish-password-file", "/etc/kestrel/pw", "--publish-ca", "/etc/ca.pem",
                "--topic-root", "plant/a", "--publish-linger", "2"});
    EXPECT_EQ(publishing.station, "B7");
    ASSERT_TRUE(publishing.publish);
    EXPECT_EQ(publishing.publish->url, "mqtts://line:9000");
    EXPECT_EQ(publishing.publish->passwordFile, "/etc/kestrel/pw");
    // Still the text as typed; it becomes the number 2.0 only in MakeWindowLine below.
    EXPECT_EQ(publishing.publish->linger, "2");
    const auto windowLine = MakeWindowLine(publishing.station, publishing.publish);
    ASSERT_TRUE(windowLine);
    EXPECT_EQ(windowLine->station, "B7");
    ASSERT_TRUE(windowLine->publish);
    // The scheme mqtts gives true, for TLS, and the rest of the URL gives the host "line" and port
    // 9000.
    EXPECT_EQ(windowLine->publish->broker, (BrokerAddress{true, "line", 9000}));
    EXPECT_EQ(windowLine->publish->topicRoot, "plant/a");
    EXPECT_EQ(windowLine->publish->lingerSeconds, 2.0);
    // The host names the bench when no station is given.
    EXPECT_EQ(MakeWindowLine(std::nullopt, std::nullopt)->station, report::HostName());
}

TEST(LaunchOptions, RefusesWhatCouldHarmABenchOrMakesNoSense) {
    // Each row should break one rule only. Rows about demo options therefore start with a sound
    // "--demo 2", and rows about publishing options with a sound broker where one is needed, so
    // that the refusal is for the value and not for a missing partner. The demo takes 1 to 8
    // devices: 0 and 9 are refused here, while 8 is accepted in the test above.
    const QStringList refused[] = {
        {"--pace", "0.1"},     // a bench needs the protocol's pauses
        {"--nak-group", "0"},  // only simulated devices take faults
        {"--demo", "0"},
        {"--demo", "9"},
        {"--demo", "x"},
        {"--demo", "2", "--pace", "0"},
        {"--demo", "2", "--pace", "-1"},
        {"--demo", "2", "--pace", "nan"},
        {"--demo", "2", "--pace", "1e300"},  // the same range as kestrel-cli's
        {"--demo", "2", "--nak-group", "-1"},
        {"--demo", "2", "--device-root", "/tmp/x"},  // the demo's root is private
        {"--reply-timeout", "0"},
        {"--reply-timeout", "inf"},
        {"--reply-timeout", "soon"},
        {"--device-root="},
        {"--device-root", ""},
        {"--ports", ""},
        {"--ports", "1-1,1-1"},
        {"--ports", "1-1,,1-2"},
        {"--ports", "a,b,c,d,e,f,g,h,i"},  // a row each, and there are eight
        {"--arrive-every", "1"},           // real devices arrive when plugged in
        {"--demo", "2", "--arrive-every", "0"},
        {"--demo", "2", "--arrive-every", "soon"},
        {"--station", "a/b"},
        {"--station", "#"},
        {"--publish", "http://broker"},
        {"--publish-user", "bench"},                                       // no broker to log in to
        {"--publish", "mqtt://broker", "--publish-ca", "/ca.pem"},         // a CA without TLS
        {"--publish", "mqtt://broker", "--publish-password-file", "/pw"},  // without a user
        {"--publish", "mqtt://broker", "--topic-root", "a/+"},
        {"--publish", "mqtt://broker", "--publish-linger", "601"},
        {"--unknown"},
        {"stray"},
    };
    for (const QStringList& arguments : refused) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const auto parsed = Parse(arguments);
        // Stops here if the options were accepted, since error() may be read only when there is a
        // refusal.
        ASSERT_FALSE(parsed);
        const LaunchRefusal* refusal = &parsed.error();
        EXPECT_EQ(report::ExitStatus(refusal->outcome, 0), 2);
        // One line, as the other programs' errors: the program's name, the cause.
        EXPECT_TRUE(refusal->text.startsWith("kestrel: ")) << refusal->text.toStdString();
        EXPECT_FALSE(refusal->text.contains('\n')) << refusal->text.toStdString();
    }
}

TEST(LaunchOptions, VersionNamesTheProgramAndEndsWell) {
    const auto parsed = Parse({"--version"});
    // Version yields no options, so a caller that starts only on parsed options shows the text and
    // ends.
    ASSERT_FALSE(parsed);
    const LaunchRefusal* shown = &parsed.error();
    EXPECT_EQ(report::ExitStatus(shown->outcome, 0), 0);
    // The whole text is compared, so neither the error prefix "kestrel: " nor a line end may be in
    // it.
    EXPECT_EQ(shown->text, QStringLiteral("kestrel ") + QStringLiteral(KESTREL_VERSION));
}

TEST(LaunchOptions, HelpNamesTheProgramAndEndsWell) {
    // Calls the parser directly to give the program's name as a full path. The usage line must
    // still say "kestrel" without the directory.
    const auto parsed = ParseLaunchOptions({"/usr/bin/kestrel", "--help"});
    ASSERT_FALSE(parsed);
    const LaunchRefusal* help = &parsed.error();
    EXPECT_EQ(report::ExitStatus(help->outcome, 0), 0);
    EXPECT_TRUE(help->text.startsWith("Usage: kestrel"));
    EXPECT_TRUE(help->text.contains("--demo"));
    EXPECT_TRUE(help->text.contains("--reply-timeout"));
}

}  // namespace
}  // namespace kestrel::test
