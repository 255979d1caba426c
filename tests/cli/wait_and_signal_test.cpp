// --wait for devices that appear late, and Ctrl-C (SIGINT, SIGTERM, SIGHUP) while downloads run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include "cli_bench.h"
#include "engine/constants.h"
#include "tests/support/test_bytes.h"

namespace kestrel::testing {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;

constexpr std::chrono::seconds LIMIT{30};

class WaitAndSignalTest : public CliBench {};

TEST_F(WaitAndSignalTest, WaitStartsOnceTheDevicesHaveAppeared) {
    const std::string a = WriteImage("a.bin", PatternBytes(100));
    CliProcess cli(ArgsWith({"--wait", "2", "--wait-timeout", "30", a}));
    ASSERT_TRUE(cli.WaitForError("waiting for 2 devices: 0 attached", LIMIT));

    StartDevices(2);
    const CliOutcome outcome = cli.Finish();

    ASSERT_EQ(outcome.exitStatus, 0) << outcome.err;
    const json report = ReportOf(outcome);
    ASSERT_EQ(report.at("devices").size(), 2u);
    for (const json& device : report.at("devices")) {
        EXPECT_EQ(device.at("ok"), true);
    }
}

TEST_F(WaitAndSignalTest, WaitGoesOnWithTheDevicesThereWhenTheTimeIsUp) {
    const CliOutcome none =
        Run({"--wait", "1", "--wait-timeout", "0.2", WriteImage("a.bin", PatternBytes(10))});
    EXPECT_EQ(none.exitStatus, 3);
    EXPECT_THAT(none.err, HasSubstr("only 0 of 1 devices attached in time"));

    StartDevices(1);
    const CliOutcome one =
        Run({"--wait", "2", "--wait-timeout", "0.2", WriteImage("b.bin", PatternBytes(10))});
    EXPECT_EQ(one.exitStatus, 5) << one.err;
    EXPECT_THAT(one.err, HasSubstr("warning: only 1 of 2 devices attached in time"));
    const json report = ReportOf(one);
    EXPECT_EQ(report.at("devices").size(), 1u);
    EXPECT_EQ(report.at("devicesWaitedFor"), 2);
    EXPECT_EQ(report.at("devicesFound"), 1);
    EXPECT_EQ(report.at("devicesTaken"), 1);
    EXPECT_EQ(report.at("warnings"),
              json({"only 1 of 2 devices attached in time; going on with them"}));
}

TEST_F(WaitAndSignalTest, ASignalDuringTransfersStopsEveryDownloadAndReports) {
    // 128 + the signal, as a shell reports a command that the signal ended.
    const struct {
        int signal;
        int exitStatus;
    } cases[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}};
    for (const auto [signal, exitStatus] : cases) {
        SCOPED_TRACE(signal);
        // Silent devices keep every download running until the signal ends it.
        StartDevices(2, Silent());
        CliProcess cli(ArgsWith({WriteImage("a.bin", PatternBytes(CHUNK_SIZE * 3))}));
        ASSERT_TRUE(cli.WaitForError("port dev1: Send Image ...", LIMIT));
        cli.Signal(signal);
        const CliOutcome outcome = cli.Finish();

        EXPECT_EQ(outcome.exitStatus, exitStatus) << outcome.err;
        const json report = ReportOf(outcome);
        EXPECT_EQ(report.at("exitStatus"), exitStatus);
        EXPECT_EQ(report.at("interrupted"), true);
        ASSERT_EQ(report.at("devices").size(), 2u);
        for (const json& device : report.at("devices")) {
            EXPECT_EQ(device.at("interrupted"), true);
            EXPECT_EQ(device.at("ok"), false);
            EXPECT_EQ(device.at("failure"), "stopped by a signal");
            EXPECT_NE(device.at("finalState").at("code"), 11);
            EXPECT_TRUE(device.at("seconds").is_number());
        }
        EXPECT_THAT(outcome.err, HasSubstr("interrupted: every download was stopped"));
        devices.reset();
    }
}

TEST_F(WaitAndSignalTest, ASignalWhileWaitingForDevicesEndsAt130) {
    CliProcess cli(ArgsWith({"--wait", "1", WriteImage("a.bin", PatternBytes(10))}));
    ASSERT_TRUE(cli.WaitForError("waiting for 1 devices", LIMIT));
    cli.Signal(SIGINT);
    const CliOutcome outcome = cli.Finish();
    EXPECT_EQ(outcome.exitStatus, 130);
    EXPECT_EQ(ReportOf(outcome).at("interrupted"), true);
}

}  // namespace
}  // namespace kestrel::testing
