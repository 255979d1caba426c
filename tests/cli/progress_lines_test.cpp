// Progress off a terminal: one line per state change, in the order the download went through them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "cli_bench.h"
#include "engine/constants.h"
#include "tests/support/test_bytes.h"

namespace kestrel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class ProgressLinesTest : public CliBench {};

TEST_F(ProgressLinesTest, EveryStateChangeIsOneLineWithTheDevicesRow) {
    StartDevices(2);
    const CliOutcome outcome =
        Run({WriteImage("a.bin", PatternBytes(3000)), WriteImage("nk.nb0", PatternBytes(10))});

    ASSERT_EQ(outcome.exitStatus, 0) << outcome.err;
    for (int row = 0; row < 2; ++row) {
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
    const struct {
        sim::BootLoaderFaults faults;
        int exitStatus;
        std::size_t lines;
        std::string summary;
    } cases[] = {
        {{}, 0, 1, "2 of 2 devices OK"},
        {NakTo(0), 1, 3, "0 of 2 devices OK"},
    };
    for (const auto& c : cases) {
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
        for (std::size_t line = 0; line + 1 < lines.size(); ++line) {
            EXPECT_THAT(lines[line], HasSubstr("FAILED: ")) << outcome.err;
        }
    }
}

TEST_F(ProgressLinesTest, APackageNamesItsPartsAsTheDeviceGetsThem) {
    StartDevices(1);
    const CliOutcome outcome = Run({WriteImage("os.pak", PatternBytes(BOOT_PART_SIZE + 10))});

    ASSERT_EQ(outcome.exitStatus, 0) << outcome.err;
    EXPECT_THAT(RowLines(outcome.err, 0),
                ::testing::IsSupersetOf({"Send File Name : EBOOT.nb0", "Send File Name : NK.bin"}));
    EXPECT_THAT(outcome.err, ::testing::Not(HasSubstr("Send File Name : os.pak")));
}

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
    const std::string plain = "a\x1b[2Kb.bin";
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
    EXPECT_THAT(outcome.err, ::testing::Not(HasSubstr("\x1b")));
    const nlohmann::json report = ReportOf(outcome);
    EXPECT_EQ(report.at("images")[0].at("path"), plainPath);
    EXPECT_EQ(report.at("images")[1].at("listed")[0].at("name"), listed);
}

}  // namespace
}  // namespace kestrel::testing
