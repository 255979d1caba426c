// --ports: only the devices on the listed ports are written; the others are never opened and are
// said once; spaces around an entry are left out; a list with no port or an empty or repeated entry
// touches no device.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "cli_bench.h"
#include "engine/messages.h"
#include "tests/support/test_bytes.h"

namespace kestrel::testing {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;

// Runs the program with different port lists against three fresh simulated devices and compares
// what each device received with the list. For runs that get past the arguments it also checks the
// closing line of each written row and the single warning for each device left alone. Status 2
// cases end before that, as a usage error leaves no report.
class PortsTest : public CliBench {};

TEST_F(PortsTest, OnlyDevicesOnListedPortsAreWritten) {
    constexpr int DEVICES = 3;
    struct Case {
        std::string ports;
        int exitStatus;
        // Simulated devices written, in row order.
        std::vector<int> written;
    };
    const Case cases[] = {
        {"dev2,dev0", 0, {0, 2}},
        {"dev1,1-1.3", 5, {1}},
        {"1-1.3", 3, {}},
        {"dev0,,dev1", 2, {}},
        {"dev1,dev0,dev1", 2, {}},
        {"dev2, dev0", 0, {0, 2}},
        {" ", 2, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ports);
        // What the devices received is read per case.
        devices.reset();
        std::filesystem::remove_all(dir.PathOf("received"));
        StartDevices(DEVICES);
        const std::vector<std::string> paths = devices->DevicePaths();
        const CliOutcome outcome = Run({"--ports", c.ports, WriteImage("a.bin", PatternBytes(10))});

        ASSERT_EQ(outcome.exitStatus, c.exitStatus) << outcome.err;
        for (int device = 0; device < DEVICES; ++device) {
            const bool listed = std::count(c.written.begin(), c.written.end(), device) > 0;
            EXPECT_EQ(Received(device).size(), listed ? 1u : 0u) << device;
        }
        if (c.exitStatus == 2) {
            continue;
        }
        const json report = ReportOf(outcome);
        for (std::size_t row = 0; row < c.written.size(); ++row) {
            const std::string port = "dev" + std::to_string(c.written[row]);
            EXPECT_EQ(RowLines(outcome.err, static_cast<int>(row)).back(),
                      "written: " + paths[c.written[row]] + " (port " + port + ")");
        }
        for (int device = 0; device < DEVICES; ++device) {
            if (std::count(c.written.begin(), c.written.end(), device) > 0) {
                continue;
            }
            const std::string said = Filled(
                TEXT_LEFT_ALONE, {paths[device] + " (port dev" + std::to_string(device) + ")"});
            const auto at = outcome.err.find("warning: " + said);
            ASSERT_NE(at, std::string::npos) << outcome.err;
            EXPECT_EQ(outcome.err.find(said, at + said.size()), std::string::npos) << outcome.err;
            EXPECT_THAT(report.at("warnings").dump(), HasSubstr(said));
        }
    }
}

// A named place leads its device's lines and is its report's place; a plain port is its own place;
// a name that cannot be one touches no device, and says why.
TEST_F(PortsTest, NamedPlacesLeadTheLinesAndTheReport) {
    StartDevices(2);
    const CliOutcome refused = Run({"--ports", "A/1=dev1", WriteImage("a.bin", PatternBytes(10))});
    EXPECT_EQ(refused.exitStatus, 2);
    EXPECT_THAT(refused.err, HasSubstr("the place name 'A/1' holds '/'"));
    EXPECT_THAT(refused.err, HasSubstr("topic levels"));
    EXPECT_TRUE(Received(1).empty());

    const CliOutcome named =
        Run({"--ports", "A1 = dev1, dev0", WriteImage("a.bin", PatternBytes(10))});
    ASSERT_EQ(named.exitStatus, 0) << named.err;
    EXPECT_THAT(named.err, HasSubstr("] A1 (port dev1): Send Image ..."));
    EXPECT_THAT(named.err, HasSubstr("] port dev0: Send Image ..."));
    const json report = ReportOf(named);
    ASSERT_EQ(report.at("devices").size(), 2u);
    for (const json& device : report.at("devices")) {
        EXPECT_EQ(device.at("place"), device.at("port") == "dev1" ? "A1" : "dev0");
    }
}

}  // namespace
}  // namespace kestrel::testing
