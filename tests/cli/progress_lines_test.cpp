// Standard error off a terminal: a line per state change, in the order the download went through
// them, and problems that name the program.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>

#include "cli/cli_options.h"
#include "cli_bench.h"
#include "engine/constants.h"
#include "engine/messages.h"
#include "sim/devsim_options.h"
#include "tests/support/test_bytes.h"

namespace kestrel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class ProgressLinesTest : public CliBench {};

// Two devices run at once and their lines mix on standard error, so the order is checked within
// one row at a time.
TEST_F(ProgressLinesTest, EveryStateChangeIsOneLineWithTheDevicesRow) {
    StartDevices(2);
    const CliOutcome outcome =
        Run({WriteImage("a.bin", PatternBytes(3000)), WriteImage("nk.nb0", PatternBytes(10))});

    ASSERT_EQ(outcome.exitStatus, 0) << outcome.err;
    for (int row = 0; row < 2; ++row) {
        // ElementsAre asks for these lines in this order and no others, so a state that is
        // skipped, repeated or told twice fails. The second file starts again at its name; the
        // header and the number of files come once for the whole download.
        EXPECT_THAT(
            RowLines(outcome.err, row),
            ElementsAre("Configuration", "Send - Image Header", "Send Number of Files : 2",
                        "Send File Name : a.bin", "Send Image's Length : 3000", "Send Image ...",
                        "One File Download Complete", "Programming to Flash...",
                        "Programming to Flash Completed", "Send File Name : nk.nb0",
                        "Send Image's Length : 10", "Send Image ...", "One File Download Complete",
                        "Programming to Flash...", "Programming to Flash Completed",
                        "All Files Download Complete",
                        "written: " + devices->DevicePaths()[row] + " (port dev" +
                            std::to_string(row) + ")"))
            << outcome.err;
    }
    // Plain lines only: nothing is redrawn off a terminal.
    EXPECT_THAT(outcome.err, ::testing::Not(HasSubstr("\x1b[")));
}

// Quiet: no progress, only the failures and the closing summary.
TEST_F(ProgressLinesTest, QuietLeavesOnlyFailuresAndTheSummary) {
    // The line count is exact: with no fault the summary stands alone, and with both devices
    // refusing there are two failures and the summary, so 3.
    const struct {
        sim::BootLoaderFaults faults;
        int exitStatus;
        std::size_t lines;
        std::string summary;
    } cases[] = {
        {{}, 0, 1, "2 of 2 devices OK"},
        {NakTo(0), 1, 3,
         "0 of 2 devices OK; failed: port dev0 (\"NAK\" for 'a.bin'); port dev1 (\"NAK\" for "
         "'a.bin')"},
    };
    for (const auto& c : cases) {
        // The faults are given to the simulator when it starts, so each case needs its own
        // devices.
        StartDevices(2, c.faults);
        const CliOutcome outcome = Run({"--quiet", WriteImage("a.bin", PatternBytes(3000))});

        ASSERT_EQ(outcome.exitStatus, c.exitStatus) << outcome.err;
        std::vector<std::string> lines;
        std::istringstream stream(outcome.err);
        for (std::string line; std::getline(stream, line);) {
            lines.push_back(line);
        }
        ASSERT_EQ(lines.size(), c.lines) << outcome.err;
        EXPECT_THAT(lines.back(), HasSubstr(c.summary));
        // Written as line + 1 < size so that the last line, the summary, is left out without
        // subtracting from an unsigned size.
        for (std::size_t line = 0; line + 1 < lines.size(); ++line) {
            EXPECT_THAT(lines[line], HasSubstr("FAILED: ")) << outcome.err;
        }
    }
}

// The line end after the last line adds no empty entry, so the size is the number of lines
// printed.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The search goes on one character after the last hit, so overlapping hits count separately: "aa"
// is found twice in "aaa".
std::size_t Occurrences(std::string_view text, std::string_view part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// Every error and warning begins with the program's name, and says its cause once; every other
// line is a timed line of the run.
TEST_F(ProgressLinesTest, ProblemsBeginWithTheProgramsNameAndSayTheirCauseOnce) {
    // The colon and space are part of the prefix, so a line that merely starts with the program's
    // name does not pass as a problem.
    const std::string named = std::string(cli::PROGRAM_NAME) + ": ";
    const std::string image = WriteImage("a.bin", PatternBytes(10));
    // A case with 0 devices runs without a simulator. The missing-root case expects the root
    // folder itself to be absent, though the case before it served a device there, so the root has
    // to go when the simulator does. Writes to /dev/full fail with ENOSPC on Linux, which gives a
    // full disk without filling one.
    const struct {
        const char* what;
        int devices;
        sim::BootLoaderFaults faults;
        std::vector<std::string> args;
        std::string problem;
    } cases[] = {
        {"a value out of range",
         0,
         {},
         {"--pace", "0", image},
         "--pace: takes above 0 and at most 1000, not 0 (--help shows the options)"},
        {"an unknown option", 0, {}, {"--bogus", image}, "--bogus"},
        {"a refused image",
         1,
         {},
         {WriteImage("b.pak", PatternBytes(10))},
         std::string(TEXT_PACKAGE_TOO_SHORT)},
        {"no device", 0, {}, {image}, "The device root " + root + " does not exist."},
        {"a device on no listed port",
         1,
         {},
         {"--ports", "dev7", image},
         "warning: " + Filled(TEXT_LEFT_ALONE, {root + "/" + std::string(DEVICE_INTERFACE_CLASS) +
                                                "/dev0 (port dev0)"})},
        {"a report on a full disk",
         1,
         {},
         {"--json", "/dev/full", image},
         "cannot write the report to '/dev/full': " + std::string(std::strerror(ENOSPC))},
        {"a device that answered \"NAK\"", 1, NakTo(0), {image}, "\"NAK\" for 'a.bin'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous case's simulator goes first, so that a case with 0 devices does not find
        // its root and a new simulator can take the root over.
        devices.reset();
        if (c.devices > 0) {
            StartDevices(c.devices, c.faults);
        }
        // The case's own arguments come after these, so the out-of-range case gives "--pace"
        // twice, and its 0 is the value that has to be refused.
        std::vector<std::string> args = {"--device-root", root, "--no-usb", "--pace",
                                         std::string(PACE_TEXT)};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliOutcome outcome = RunCli(args);

        EXPECT_NE(outcome.exitStatus, 0);
        const auto lines = Lines(outcome.err);
        // Takes the first line that holds the problem; the loop below then looks at the rest of
        // the output line by line.
        const auto said = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(c.problem) != std::string::npos;
        });
        // An assertion and not an expectation, because the checks after it dereference the
        // iterator.
        ASSERT_NE(said, lines.end()) << outcome.err;
        EXPECT_TRUE(said->starts_with(named)) << *said;
        for (const std::string& line : lines) {
            EXPECT_TRUE(line.starts_with(named) || line.starts_with("[")) << line;
            // Once in a problem line means that the prefix is not added again by an inner layer,
            // and 0 in a timed line means that a problem was not printed as progress.
            EXPECT_EQ(Occurrences(line, cli::PROGRAM_NAME), line.starts_with(named) ? 1u : 0u)
                << line;
        }
        // The cause passes through several layers before it is printed; one that appends a message
        // already included would show it twice.
        EXPECT_EQ(Occurrences(*said, c.problem), 1u) << *said;
    }
}

// Runs the simulator's own program in place of kestrel-cli. A plain file stands where a parent
// folder is needed, so the root below it cannot be made.
TEST_F(ProgressLinesTest, TheSimulatorsErrorsAreOneLineAfterItsName) {
    const std::string file = dir.Write("a file", "not a folder");
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"--bogus"}, "unknown option: --bogus (--help shows the options)"},
        {{"--device-root", root, "--count", "99"},
         "--count takes 1 to 32, not 99 (--help shows the options)"},
        {{"--device-root", file + "/root"}, "cannot make the device root " + file + "/root: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        const CliOutcome outcome = CliProcess(c.args, ErrorOutput::Captured, DEVSIM_PROGRAM)
                                       .Finish(std::chrono::seconds(20));

        EXPECT_NE(outcome.exitStatus, 0);
        const auto lines = Lines(outcome.err);
        // Checked before lines[0] is read, so empty output is a failure here and not an access
        // past the end.
        ASSERT_EQ(lines.size(), 1u) << outcome.err;
        // Only the beginning is compared, which leaves the system's reason after "cannot make the
        // device root ...: " open.
        EXPECT_TRUE(lines[0].starts_with(std::string(sim::DEVSIM_NAME) + ": " + c.error))
            << lines[0];
    }
}

// The package is 10 bytes longer than its boot part, so something is left for the second part. A
// package of 10 bytes in all is refused as too short in the problems test above.
TEST_F(ProgressLinesTest, APackageNamesItsPartsAsTheDeviceGetsThem) {
    StartDevices(1);
    const CliOutcome outcome = Run({WriteImage("os.pak", PatternBytes(BOOT_PART_SIZE + 10))});

    ASSERT_EQ(outcome.exitStatus, 0) << outcome.err;
    // IsSupersetOf allows other lines and any order, as the full sequence is checked elsewhere;
    // what matters here is that the parts' names appear and the package's own does not.
    EXPECT_THAT(RowLines(outcome.err, 0),
                ::testing::IsSupersetOf({"Send File Name : EBOOT.nb0", "Send File Name : NK.bin"}));
    EXPECT_THAT(outcome.err, ::testing::Not(HasSubstr("Send File Name : os.pak")));
}

// Only the list is on the command line; the two images are written beforehand because the program
// finds them by the names in it. The names are shown without the list's leading "+" and the CR LF
// line ends.
TEST_F(ProgressLinesTest, AChainListShowsEachListedImage) {
    StartDevices(1);
    WriteImage("nk1.bin", ReadableBinImage(0x1000, 20));
    WriteImage("nk2.bin", ReadableBinImage(0x2000, 30));
    const CliOutcome outcome = Run({WriteImage("chain.lst", AsBytes("+nk1.bin\r\nnk2.bin\r\n"))});

    ASSERT_EQ(outcome.exitStatus, 0) << outcome.err;
    EXPECT_THAT(RowLines(outcome.err, 0),
                ::testing::IsSupersetOf({"Send File Name : chain.lst", "Send Multi-bin region Info",
                                         "Send Image : nk1.bin ...", "Send Image : nk2.bin ..."}));
}

// A name can hold any byte but '/' (and a listed one any but CR): a terminal shows each control
// character's bytes escaped, and the report keeps the name as it is.
TEST_F(ProgressLinesTest, NamesFromFilesAreShownEscapedNotObeyed) {
    StartDevices(1);
    // ESC [2K clears a line on a terminal that obeys it, so a name printed raw could wipe the
    // progress it stands in.
    const std::string plain = "a\x1b[2Kb.bin";
    // The literal is split because a hex escape takes every hex digit that follows: "\x9B1m" in
    // one piece would read 9B1 as the value. C2 9B is the UTF-8 form of U+009B, a control
    // character that can start a terminal sequence without an ESC byte, so escaping bytes below
    // 0x20 is not enough.
    const std::string listed =
        "nk\x1b[2J\xC2\x9B"
        "1m\a.bin";
    WriteImage(listed, ReadableBinImage(0x1000, 20));
    const std::string plainPath = WriteImage(plain, PatternBytes(10));
    const CliOutcome outcome =
        Run({plainPath, WriteImage("chain.lst", AsBytes("+" + listed + "\r\n"))});

    ASSERT_EQ(outcome.exitStatus, 0) << outcome.err;
    EXPECT_THAT(RowLines(outcome.err, 0),
                ::testing::IsSupersetOf({"Send File Name : a\\x1B[2Kb.bin",
                                         "Send Image : nk\\x1B[2J\\xC2\\x9B1m\\x07.bin ..."}));
    // The output is not a terminal, so the program has no sequences of its own to print, and an
    // ESC byte could only have come from a name.
    EXPECT_THAT(outcome.err, ::testing::Not(HasSubstr("\x1b")));
    const nlohmann::json report = ReportOf(outcome);
    // The images are in command-line order, so the plain file is 0 and the list is 1. Both
    // comparisons use the raw names, control characters included.
    EXPECT_EQ(report.at("images")[0].at("path"), plainPath);
    EXPECT_EQ(report.at("images")[1].at("listed")[0].at("name"), listed);
}

}  // namespace
}  // namespace kestrel::testing
