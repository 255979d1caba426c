// kestrel-cli's own outputs misbehaving: standard error closed, full or a broken pipe costs only
// the progress lines; a report that cannot be written in full makes the status say so.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "cli_bench.h"
#include "engine/constants.h"
#include "tests/support/test_bytes.h"

namespace kestrel::testing {
namespace {

using nlohmann::json;

constexpr std::chrono::seconds DEADLINE{30};

class OutputFaultTest : public CliBench {};

TEST_F(OutputFaultTest, AStandardErrorThatCannotBeWrittenCostsOnlyTheProgress) {
    StartDevices(2);
    const std::string image = WriteImage("a.bin", PatternBytes(CHUNK_SIZE + 7));
    for (const ErrorOutput errorOutput :
         {ErrorOutput::Closed, ErrorOutput::Full, ErrorOutput::BrokenPipe}) {
        SCOPED_TRACE(static_cast<int>(errorOutput));
        const std::string reportPath = dir.PathOf("report.json");
        const CliOutcome outcome = CliProcess({"--device-root", root, "--no-usb", "--pace",
                                               std::string(PACE_TEXT), "--json", reportPath, image},
                                              errorOutput)
                                       .Finish(DEADLINE);

        EXPECT_EQ(outcome.exitStatus, 0);
        std::ifstream file(reportPath);
        const json report = json::parse(file, nullptr, false);
        ASSERT_FALSE(report.is_discarded());
        ASSERT_EQ(report.at("devices").size(), 2u);
        for (const json& device : report.at("devices")) {
            EXPECT_EQ(device.at("ok"), true);
        }
    }
}

TEST_F(OutputFaultTest, AReportThatCannotBeWrittenInFullEndsWithStatus4) {
    StartDevices(1);
    const std::string image = WriteImage("a.bin", PatternBytes(10));
    struct Case {
        const char* what;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"a full disk", {"--json", "/dev/full", image}},
        {"the device list on a full disk", {"--list", "--json", "/dev/full"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"--device-root", root, "--no-usb", "--pace",
                                         std::string(PACE_TEXT)};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliOutcome outcome = CliProcess(args).Finish(DEADLINE);

        EXPECT_EQ(outcome.exitStatus, 4) << outcome.err;
        EXPECT_THAT(outcome.err, ::testing::HasSubstr("cannot write the report to '/dev/full': " +
                                                      std::string(std::strerror(ENOSPC))));
    }
}

TEST_F(OutputFaultTest, ListWritesTheDevicesAsJson) {
    StartDevices(2);

    const CliOutcome outcome =
        CliProcess({"--device-root", root, "--no-usb", "--list", "--json", "-"}).Finish(DEADLINE);

    EXPECT_EQ(outcome.exitStatus, 0) << outcome.err;
    const json list = json::parse(outcome.out);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1], json({{"form", "file"},
                             {"devicePath", devices->DevicePaths()[1]},
                             {"usbPortPath", nullptr},
                             {"serial", nullptr}}));
}

}  // namespace
}  // namespace kestrel::testing
