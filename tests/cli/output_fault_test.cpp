// kestrel-cli's own outputs misbehaving: standard error closed, full or a broken pipe costs only
// the progress lines; a report that cannot be written in full makes the status say so.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli_bench.h"
#include "engine/constants.h"
#include "tests/support/test_bytes.h"

namespace kestrel::testing {
namespace {

using nlohmann::json;

// Starts kestrel-cli with outputs that are closed, full, broken or limited in size, and checks
// that the exit status, the report and the devices' results still agree. The simulated devices
// work normally in most cases, so a status other than 0 comes from the output; the test of record
// files uses silent ones to keep a unit under way. Reports go to a file, a pipe or /dev/full and
// are parsed back as JSON. DEADLINE bounds each wait, so a run stuck on an output fails instead of
// hanging.
constexpr std::chrono::seconds DEADLINE{30};

// Moves on by one character after each match, so overlapping ones count too: "aa" is found twice
// in "aaa". An empty part would match at each position and at the end, giving the length plus one.
std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

class OutputFaultTest : public CliBench {};

TEST_F(OutputFaultTest, AStandardErrorThatCannotBeWrittenCostsOnlyTheProgress) {
    StartDevices(2);
    // One full chunk and 7 bytes more, so the transfer does not end on a chunk's border.
    const std::string image = WriteImage("a.bin", PatternBytes(CHUNK_SIZE + 7));
    for (const ErrorOutput errorOutput :
         {ErrorOutput::Closed, ErrorOutput::Full, ErrorOutput::BrokenPipe}) {
        SCOPED_TRACE(static_cast<int>(errorOutput));
        const std::string reportPath = dir.PathOf("report.json");
        // The report goes to a file because nothing can be learned here from standard error.
        const CliOutcome outcome = CliProcess({"--device-root", root, "--no-usb", "--pace",
                                               std::string(PACE_TEXT), "--json", reportPath, image},
                                              errorOutput)
                                       .Finish(DEADLINE);

        EXPECT_EQ(outcome.exitStatus, 0);
        std::ifstream file(reportPath);
        // The false turns exceptions off: a missing or cut report gives a discarded value, which
        // the next check turns into a plain failure.
        const json report = json::parse(file, nullptr, false);
        ASSERT_FALSE(report.is_discarded());
        ASSERT_EQ(report.at("devices").size(), 2u);
        for (const json& device : report.at("devices")) {
            EXPECT_EQ(device.at("ok"), true);
        }
    }
}

// /dev/full can be opened, but each write to it fails with ENOSPC. The run therefore gets as far
// as writing the report, and the status is 4 instead of the 2 given for a path that cannot be
// used.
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

// Unit records through standard output, however it is named and wherever it goes: records alone,
// each whole or not there at all.
TEST_F(OutputFaultTest, UnitRecordsThroughStandardOutputAreWholeLinesAlone) {
    StartDevices(2);
    const std::string image = WriteImage("a.bin", PatternBytes(10));
    // Room for a record and part of the next.
    constexpr rlim_t FILE_LIMIT = 1500;
    struct Case {
        const char* what;
        const char* records;
        // Empty for the pipe read here; a file's name in the bench's folder, or a device.
        std::string output;
        // Sets FILE_LIMIT on the running process, so that a write fails partway through the
        // records.
        bool limitFileSize;
        int exitStatus;
    };
    const Case cases[] = {
        {"'-' into a pipe", "-", "", false, 0},
        {"/dev/stdout into a pipe", "/dev/stdout", "", false, 0},
        {"/dev/stdout into a file", "/dev/stdout", dir.PathOf("out.jsonl"), false, 0},
        {"'-' into a full device", "-", "/dev/full", false, 4},
        {"'-' into a file that reaches its size limit", "-", dir.PathOf("cut.jsonl"), true, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CliProcess cli({"--device-root", root, "--no-usb", "--pace", std::string(PACE_TEXT),
                        "--watch", "--count", "2", "--json", c.records, image},
                       ErrorOutput::Captured, KESTREL_CLI_PATH, ENGLISH_LOCALE, {c.output});
        if (c.limitFileSize) {
            const rlimit limit{FILE_LIMIT, FILE_LIMIT};
            // prlimit changes the limit of the child alone and leaves the test process as it was.
            // Passing the limit normally raises SIGXFSZ, which would end the process, so status 4
            // also shows that the failed write came back as an error.
            ASSERT_EQ(::prlimit(cli.Pid(), RLIMIT_FSIZE, &limit, nullptr), 0);
        }
        CliOutcome outcome = cli.Finish(DEADLINE);
        // Picks out the outputs that are files in the bench's folder. An empty name and /dev/full
        // do not start with that folder, so they keep what came through the pipe.
        if (c.output.starts_with(dir.PathOf(""))) {
            outcome.out = ReadWholeFile(c.output);
        }

        EXPECT_EQ(outcome.exitStatus, c.exitStatus) << outcome.err;
        // A record cut in the middle would leave a last line without its line end.
        EXPECT_TRUE(outcome.out.empty() || outcome.out.ends_with('\n')) << outcome.out;
        std::istringstream lines(outcome.out);
        std::size_t records = 0;
        for (std::string line; std::getline(lines, line); ++records) {
            EXPECT_TRUE(json::parse(line, nullptr, false).is_object()) << line;
        }
        // Two units must give two records when all went well. After a failed write the count is
        // compared with itself, so any number of whole records passes.
        EXPECT_EQ(records, c.exitStatus == 0 ? 2u : records);
        // The unit lines go to standard error, beside the progress.
        EXPECT_EQ(Occurrences(outcome.err, "result=ok"), 2u) << outcome.err;
        if (c.exitStatus == 4) {
            EXPECT_THAT(outcome.err,
                        ::testing::HasSubstr("a unit record could not be written to '-'"));
        }
    }
}

// A watch that wrote no unit leaves no record file behind it; one it wrote into stays.
TEST_F(OutputFaultTest, ARecordFileIsMadeOnlyForARecord) {
    const std::string image = WriteImage("a.bin", PatternBytes(10));
    // device tells whether a device is attached, and fileStays whether the record file must exist
    // after the run. A stop by SIGTERM gives 143, which is 128 + 15.
    struct Case {
        const char* what;
        bool device;
        std::string image;
        // SIGTERM is sent once the watch says this; none when empty.
        std::string stopAfter;
        int exitStatus;
        bool fileStays;
    };
    const Case cases[] = {
        {"a refused image", true, dir.PathOf("missing.bin"), "", 2, false},
        {"interrupted while no device came", false, image, "watching for devices", 143, false},
        {"interrupted in a unit, which ends with its record", true, image,
         "port dev0: Programming to Flash", 143, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        devices.reset();
        std::filesystem::remove_all(root);
        // The folder that devices appear in is made even when none is started, so the watch has a
        // valid root to look at and waits.
        std::filesystem::create_directories(std::filesystem::path(root) /
                                            std::string(DEVICE_INTERFACE_CLASS));
        if (c.device) {
            // With a silent device the unit is still unfinished when the signal arrives.
            StartDevices(1, Silent());
        }
        const std::string records = dir.PathOf("units.jsonl");
        // A file left by an earlier case would make the check below pass or fail wrongly; removing
        // one that is not there is no error.
        std::filesystem::remove(records);
        CliProcess cli({"--device-root", root, "--no-usb", "--pace", std::string(PACE_TEXT),
                        "--watch", "--json", records, c.image});
        if (!c.stopAfter.empty()) {
            // The signal must not be sent before the run has reached the state the case is about,
            // so its own message is awaited first.
            ASSERT_TRUE(cli.WaitForError(c.stopAfter, DEADLINE));
            cli.Signal(SIGTERM);
        }
        const CliOutcome outcome = cli.Finish(DEADLINE);

        EXPECT_EQ(outcome.exitStatus, c.exitStatus) << outcome.err;
        EXPECT_EQ(std::filesystem::exists(records), c.fileStays);
    }
}

TEST_F(OutputFaultTest, ListWritesTheDevicesAsJson) {
    StartDevices(2);

    const CliOutcome outcome =
        CliProcess({"--device-root", root, "--no-usb", "--list", "--json", "-"}).Finish(DEADLINE);

    EXPECT_EQ(outcome.exitStatus, 0) << outcome.err;
    const json list = json::parse(outcome.out);
    // Guards the index 1 below.
    ASSERT_EQ(list.size(), 2u);
    // Equality asks for exactly these four keys. A device of the file form has no USB port or
    // serial, and the list says so with null instead of leaving the keys out.
    EXPECT_EQ(list[1], json({{"form", "file"},
                             {"devicePath", devices->DevicePaths()[1]},
                             {"usbPortPath", nullptr},
                             {"serial", nullptr}}));
}

}  // namespace
}  // namespace kestrel::testing
