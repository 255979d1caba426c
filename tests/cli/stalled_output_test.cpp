// Readers that stop reading: a standard error or a stream of unit records that nobody reads
// never holds a run, its signals or its downloads.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <sstream>

#include "cli_bench.h"
#include "engine/constants.h"
#include "report/unit_log.h"
#include "tests/support/done.h"
#include "tests/support/test_bytes.h"
#include "tests/support/wait_until.h"

namespace kestrel::testing {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;

// Beyond the records' drain at the end, which a stalled reader makes the run wait out.
constexpr std::chrono::seconds DEADLINE{30};
// More records than the stalled pipe holds, so that some wait in the queue.
constexpr int UNITS_BEYOND_THE_PIPE = 12;

class StalledOutputTest : public CliBench {
protected:
    // Devices that leave after each download, a new one arriving every 50 ms: a line that never
    // runs dry.
    void StartLine(const sim::BootLoaderFaults& faults = {}) {
        sim::SimulatorOptions options;
        options.count = 2;
        options.arriveEvery = std::chrono::duration<double>(0.05);
        options.leaveAfterDownload = true;
        options.faults = faults;
        options.pace = PACE;
        options.outDir = dir.PathOf("received");
        devices.reset();
        devices = std::make_unique<sim::SimulatedDevices>(root, options);
        ASSERT_TRUE(Done(devices->Started()));
    }
};

std::vector<int> UnitNumbersOfRecords(const std::string& out) {
    std::vector<int> units;
    std::istringstream stream(out);
    for (std::string line; std::getline(stream, line);) {
        const json record = json::parse(line, nullptr, false);
        EXPECT_TRUE(record.is_object()) << "not a whole record: " << line;
        if (record.is_object()) {
            units.push_back(record.at("unit").get<int>());
        }
    }
    return units;
}

std::vector<int> UnitNumbersOfLines(const std::string& err) {
    std::vector<int> units;
    std::istringstream stream(err);
    for (std::string line; std::getline(stream, line);) {
        if (line.starts_with("unit=")) {
            units.push_back(std::stoi(line.substr(5)));
        }
    }
    return units;
}

TEST_F(StalledOutputTest, ABatchWhoseStandardErrorIsNotReadEndsWithItsReport) {
    // Their lines are more than may wait for the reader: some are left out.
    constexpr int DEVICES = 4;
    struct Case {
        const char* what;
        sim::BootLoaderFaults faults;
        // Sent once the device holds its file: 0 for none.
        int signal;
        int exitStatus;
    };
    const Case cases[] = {
        {"the run ends", {}, 0, 0},
        {"SIGTERM in the reply wait stops it", Silent(), SIGTERM, 143},
    };
    const std::string image = WriteImage("a.bin", PatternBytes(3 * CHUNK_SIZE));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir.PathOf("received"));
        StartDevices(DEVICES, c.faults);
        CliProcess cli(ArgsWith({image}), ErrorOutput::Stalled);
        if (c.signal != 0) {
            ASSERT_TRUE(WaitUntil([this] {
                for (int device = 0; device < DEVICES; ++device) {
                    if (Received(device).empty()) {
                        return false;
                    }
                }
                return true;
            }));
            cli.Signal(c.signal);
        }
        const CliOutcome outcome = cli.Finish(DEADLINE);

        EXPECT_EQ(outcome.exitStatus, c.exitStatus);
        const json report = ReportOf(outcome);
        EXPECT_EQ(report.value("interrupted", false), c.signal != 0);
        ASSERT_EQ(report.value("devices", json::array()).size(), static_cast<std::size_t>(DEVICES));
        EXPECT_THAT(report.at("warnings").dump(),
                    HasSubstr("of standard error left out: it was not read in time"));
    }
}

TEST_F(StalledOutputTest, ABatchWhoseReportIsNotReadEndsWithStatus4) {
    // Their report is more than the stalled pipe holds.
    StartDevices(MAX_DEVICES);
    CliProcess cli(ArgsWith({WriteImage("a.bin", PatternBytes(10))}));
    cli.StopReadingOutput();
    const CliOutcome outcome = cli.Finish(DEADLINE);

    EXPECT_EQ(outcome.exitStatus, 4) << outcome.err;
    EXPECT_THAT(outcome.err, HasSubstr("cannot write the report to '-': its reader did not read it "
                                       "in time"));
}

TEST_F(StalledOutputTest, RecordsForAReaderThatStoppedReadingWaitAndGoOutInOrder) {
    StartLine();
    const std::string image = WriteImage("a.bin", PatternBytes(CHUNK_SIZE));
    CliProcess cli(ArgsWith(
        {"--watch", "--count", std::to_string(UNITS_BEYOND_THE_PIPE), "--station", "s", image}));
    cli.StopReadingOutput();
    // Every unit ends although its record finds no room: the watch goes on taking devices.
    ASSERT_TRUE(cli.WaitForError(fmt::format("unit={} ", UNITS_BEYOND_THE_PIPE), DEADLINE));
    cli.ReadOutputAgain();
    const CliOutcome outcome = cli.Finish(DEADLINE);

    EXPECT_EQ(outcome.exitStatus, 0) << outcome.err;
    const std::vector<int> written = UnitNumbersOfRecords(outcome.out);
    EXPECT_EQ(written.size(), static_cast<std::size_t>(UNITS_BEYOND_THE_PIPE));
    // In the order the units ended, each once.
    EXPECT_EQ(written, UnitNumbersOfLines(outcome.err));
}

TEST_F(StalledOutputTest, AWatchWhoseRecordsAreNeverReadObeysItsSignals) {
    struct Signal {
        int signal;
        // Said on standard error before the next signal is sent.
        const char* answer;
    };
    struct Case {
        const char* what;
        std::vector<Signal> signals;
        int exitStatus;
    };
    const Signal ctrlC{SIGINT, "no more devices are taken"};
    const Case cases[] = {
        {"Ctrl-C lets the running downloads end; the records left unread make it fail", {ctrlC}, 4},
        {"Ctrl-C twice stops the downloads", {ctrlC, {SIGINT, "stopped:"}}, 130},
        {"SIGTERM stops the downloads", {{SIGTERM, "stopped:"}}, 143},
    };
    const std::string image = WriteImage("a.bin", PatternBytes(CHUNK_SIZE));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartLine();
        CliProcess cli(ArgsWith({"--watch", image}));
        cli.StopReadingOutput();
        ASSERT_TRUE(cli.WaitForError(fmt::format("unit={} ", UNITS_BEYOND_THE_PIPE), DEADLINE));
        for (const Signal& signal : c.signals) {
            cli.Signal(signal.signal);
            ASSERT_TRUE(cli.WaitForError(signal.answer, DEADLINE)) << signal.answer;
        }
        const CliOutcome outcome = cli.Finish(DEADLINE);

        EXPECT_EQ(outcome.exitStatus, c.exitStatus) << outcome.err;
        // What went out before the reader stopped is whole, and in the order the units ended.
        const std::vector<int> written = UnitNumbersOfRecords(outcome.out);
        const std::vector<int> ended = UnitNumbersOfLines(outcome.err);
        ASSERT_LE(written.size(), ended.size());
        EXPECT_EQ(written, std::vector<int>(ended.begin(), ended.begin() + written.size()));
        if (c.exitStatus == 4) {
            EXPECT_THAT(outcome.err, HasSubstr("could not be written to '-': its reader did not "
                                               "read in time"));
        }
        EXPECT_EQ(outcome.err.find("no more devices are taken"),
                  outcome.err.rfind("no more devices are taken"));
    }
}

}  // namespace
}  // namespace kestrel::testing
