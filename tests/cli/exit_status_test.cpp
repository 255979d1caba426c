// Exit statuses a script can trust: the statuses in the help, README and manual page, then whole
// runs: 0 all written, 1 a device failed, 2 refused before any device was touched, 3 no device.
// (Whole runs stopped by signals are in the signal tests.)
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>

#include "cli/cli_options.h"
#include "cli_bench.h"
#include "engine/constants.h"
#include "engine/messages.h"
#include "report/exit_status.h"
#include "tests/support/quit_signals.h"
#include "tests/support/test_bytes.h"

namespace kestrel::testing {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Compares the statuses that report::ExitStatus gives with the numbers written in three texts,
// then drives whole kestrel-cli runs and checks the status together with the JSON report, standard
// error and what the devices received. FileText reads a text from the source tree, a parser cuts
// out the part on statuses, and NumbersMatched collects the numbers as a set. A file that cannot
// be read gives empty text, hence an empty set and a failed comparison. The run tests share the
// root, dir and devices of CliBench, and each sets up the devices or root before the run that
// should find them.
std::string FileText(const std::string& relativePath) {
    std::ifstream in(std::string(KESTREL_SOURCE_DIR) + "/" + relativePath);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The numbers that listed's first group matches in text.
std::set<int> NumbersMatched(const std::string& text, const std::regex& listed) {
    // A set, so a status listed twice counts once and the order in the text does not matter.
    std::set<int> numbers;
    // The iterator refers to text and listed without copying them; both are parameters that
    // outlive the loop, even when the caller passes a temporary regex.
    for (auto it = std::sregex_iterator(text.begin(), text.end(), listed);
         it != std::sregex_iterator(); ++it) {
        numbers.insert(std::stoi((*it)[1]));
    }
    return numbers;
}

// The statuses a sentence lists as "... : 0 every ..., 1 a ...; 2 ...", from its marker to its end.
std::set<int> StatusesInProse(const std::string& text, const std::string& marker) {
    // Each run of white space becomes one space, since a line break inside the marker or between a
    // number and its word would otherwise hide it.
    const std::string oneLine = std::regex_replace(text, std::regex(R"(\s+)"), " ");
    const auto start = oneLine.find(marker);
    if (start == std::string::npos) {
        return {};
    }
    // The sentence ends at the first full stop followed by a space. If the text ends first, find
    // gives npos, and npos - start still reaches past the end, so substr takes all the rest.
    const std::string sentence = oneLine.substr(start, oneLine.find(". ", start) - start);
    // A number counts when a colon, semicolon or comma stands before it and a lower-case word
    // after it: "Exit status: 0 every device, 1 a failure; 2 refused" gives {0, 1, 2}, the
    // marker's own colon serving the 0. The 8 in "up to 8 devices" is passed over.
    return NumbersMatched(sentence, std::regex(R"([:;,] (\d+) [a-z])"));
}

// Reads the numbers between the section's heading and the next .SH line, or the end of the page
// when no section follows. A page without the heading gives an empty set, which cannot equal the
// statuses of the code.
std::set<int> StatusesInManPage(const std::string& page) {
    const auto start = page.find(".SH EXIT STATUS");
    if (start == std::string::npos) {
        return {};
    }
    const std::string section = page.substr(start, page.find("\n.SH ", start + 1) - start);
    // An entry is a .TP line followed by a .B line with a bare number: ".B 3" gives 3, ".B 3 text"
    // gives nothing.
    return NumbersMatched(section, std::regex(R"(\.TP\n\.B (\d+)\n)"));
}

// The expected set comes from the code, so an outcome added with a status of its own fails here
// until all three texts list it.
TEST(ExitStatusOfOutcome, HelpReadmeAndManualPageListEveryStatus) {
    std::set<int> statuses;
    // Interrupted is the last way a run ends, with a status for each quit signal.
    for (int outcome = 0; outcome < static_cast<int>(report::RunOutcome::Interrupted); ++outcome) {
        // Counting up with a cast relies on the outcomes being numbered from 0 without gaps, with
        // Interrupted the highest. No signal is involved here, hence the 0.
        statuses.insert(report::ExitStatus(static_cast<report::RunOutcome>(outcome), 0));
    }
    for (const int signal : QuitSignals()) {
        // Each signal has its own status: elsewhere in these tests SIGINT ends a run with 130 and
        // SIGTERM with 143.
        statuses.insert(report::ExitStatus(report::RunOutcome::Interrupted, signal));
    }
    const std::string help =
        cli::ParseCommandLine(std::vector<std::string>{"--help"}).error().message;

    // Comparing whole sets fails both for a status the text leaves out and for one it lists that
    // no outcome gives.
    EXPECT_EQ(StatusesInProse(help, "Exit status:"), statuses) << help;
    EXPECT_EQ(StatusesInProse(FileText("README.md"), "exit status to act on:"), statuses);
    EXPECT_EQ(StatusesInManPage(FileText("packaging/man/kestrel-cli.1.in")), statuses);
}

class ExitStatusTest : public CliBench {};

// The plain file makes one file group and the package two, one for each part, so each device has 1
// + 2 = 3. The package is longer than BOOT_PART_SIZE, so it can be split.
TEST_F(ExitStatusTest, EightDevicesWrittenWithAPlainFileAndAPackage) {
    StartDevices(MAX_DEVICES);
    const std::string a = WriteImage("a.bin", PatternBytes(70000, 1));
    const std::string b = WriteImage("b.pak", PatternBytes(BOOT_PART_SIZE + 70000, 2));

    const CliOutcome outcome = Run({a, b});

    ASSERT_EQ(outcome.exitStatus, 0) << outcome.err;
    const json report = ReportOf(outcome);
    // The 8 is written out, so changing MAX_DEVICES also means changing this test.
    ASSERT_EQ(report.at("devices").size(), 8u);
    for (const json& device : report.at("devices")) {
        EXPECT_EQ(device.at("ok"), true) << device.dump();
        EXPECT_EQ(device.at("fileGroups").size(), 3u);
    }
    // Counts on the devices' side as well, so the report is not the sole witness.
    for (int device = 0; device < MAX_DEVICES; ++device) {
        EXPECT_EQ(Received(device).size(), 3u) << device;
    }
}

// One working device beside an unreachable one shows that the failure of dev1 does not stop dev0
// from being written, yet still decides the status of the run.
TEST_F(ExitStatusTest, ADeviceThatCannotBeConnectedFailsTheRunWithItsBoxAsALine) {
    StartDevices(1);
    // Listed and probed like a device, but nobody reads its pipe.
    const auto folder = std::filesystem::path(root) / std::string(DEVICE_INTERFACE_CLASS) / "dev1";
    std::filesystem::create_directories(folder);
    ASSERT_EQ(mkfifo((folder / "PIPE01").c_str(), 0600), 0);

    const CliOutcome outcome = Run({WriteImage("a.bin", PatternBytes(10))});

    EXPECT_EQ(outcome.exitStatus, 1) << outcome.err;
    const json report = ReportOf(outcome);
    // The indexing below does not check its range on a const json, so a wrong count has to stop
    // the test here.
    ASSERT_EQ(report.at("devices").size(), 2u);
    EXPECT_EQ(report["devices"][0].at("ok"), true);
    const json& unreachable = report["devices"][1];
    EXPECT_EQ(unreachable.at("ok"), false);
    EXPECT_EQ(unreachable.at("finalState"), json({{"code", 7}, {"text", "Connect Error !"}}));
    // No connection means that no file was begun: the groups are an empty array and the bytes 0,
    // not missing keys.
    EXPECT_EQ(unreachable.at("fileGroups"), json::array());
    EXPECT_EQ(unreachable.at("bytesSent"), 0);
    EXPECT_EQ(unreachable.at("errors"),
              json({"Connection Error: Check the USB cable connection."}));
    // Its end gives the reason, not only the state it ended in.
    const std::string failure =
        "Connection Error: Check the USB cable connection. (ended at \"Connect Error !\")";
    EXPECT_EQ(unreachable.at("failure"), failure);
    // IsSupersetOf lets other progress lines stand in this row and ignores their order.
    EXPECT_THAT(
        RowLines(outcome.err, 1),
        ::testing::IsSupersetOf({std::string("Connection Error: Check the USB cable connection."),
                                 "FAILED: " + folder.string() + " (port dev1): " + failure}));
}

// The good image comes first, so a run that sent each file as soon as it had checked it would
// already have written to the device.
TEST_F(ExitStatusTest, AnUnusableImageIsRefusedBeforeAnyDeviceIsTouched) {
    StartDevices(1);
    const std::string good = WriteImage("a.bin", PatternBytes(10));
    const std::string shortPackage = WriteImage("b.pak", PatternBytes(1000));

    const CliOutcome outcome = Run({good, shortPackage});

    EXPECT_EQ(outcome.exitStatus, 2);
    const json report = ReportOf(outcome);
    EXPECT_EQ(report.at("exitStatus"), 2);
    EXPECT_THAT(
        report.at("refusal").get<std::string>(),
        HasSubstr("package '" + shortPackage + "': " + std::string(TEXT_PACKAGE_TOO_SHORT)));
    EXPECT_EQ(report.at("devices"), json::array());
    EXPECT_THAT(outcome.err, HasSubstr(TEXT_PACKAGE_TOO_SHORT));
    EXPECT_THAT(Received(0), IsEmpty());
}

TEST_F(ExitStatusTest, AChainListNamingAFileOutsideItsFolderIsRefusedBeforeAnyDeviceIsTouched) {
    StartDevices(1);
    // A readable image, so the refusal must come from where the file lies and not from its
    // content.
    const std::string secret = dir.Write("secret/private.bin", ReadableBinImage(0x1000, 10));
    WriteImage("nk.bin", ReadableBinImage(0x2000, 10));
    std::filesystem::create_symlink(secret, dir.PathOf("images/linked.bin"));
    std::filesystem::create_symlink(dir.PathOf("secret"), dir.PathOf("images/inner"));
    // Five ways out of the folder: a parent path with slashes, the same with backslashes, an
    // absolute path, a link to a file and a path through a linked folder.
    for (const std::string& name :
         {std::string("../secret/private.bin"), std::string("..\\secret\\private.bin"), secret,
          std::string("linked.bin"), std::string("inner\\private.bin")}) {
        SCOPED_TRACE(name);
        // The list is rewritten for each name. Its first entry is a good file inside the folder,
        // so the second one causes the refusal.
        const CliOutcome outcome =
            Run({WriteImage("chain.lst", AsBytes("+nk.bin\r\n" + name + "\r\n"))});

        EXPECT_EQ(outcome.exitStatus, 2) << outcome.err;
        EXPECT_THAT(outcome.err,
                    HasSubstr("names '" + name + "', which leads out of the list's folder"));
        EXPECT_EQ(ReportOf(outcome).at("devices"), json::array());
    }
    EXPECT_THAT(Received(0), IsEmpty());
}

// A report path that is a folder counts as a usage error with status 2, unlike a report that fails
// while being written, which gives 4.
TEST_F(ExitStatusTest, UsageErrorsEndWithStatus2AndNoReport) {
    const struct {
        std::string name;
        std::vector<std::string> args;
    } cases[] = {
        {"no file", {}},
        {"bad pace", {"--pace", "0", "a.bin"}},
        {"report path is a folder", {"--json", dir.Path().string(), "a.bin"}},
    };
    for (const auto& usage : cases) {
        std::vector<std::string> args = {"--device-root", root, "--no-usb"};
        args.insert(args.end(), usage.args.begin(), usage.args.end());
        const CliOutcome outcome = RunCli(args);
        EXPECT_EQ(outcome.exitStatus, 2) << usage.name;
        EXPECT_EQ(outcome.out, "") << usage.name;
        EXPECT_NE(outcome.err, "") << usage.name;
    }
}

TEST_F(ExitStatusTest, NoDeviceFoundEndsWithStatus3AndSaysWhy) {
    // The cases build on each other on disk, so their order matters: nothing at root, then a file
    // there, then a folder in its place.
    struct Case {
        const char* what;
        std::function<void(const std::string&)> makeRoot;
        std::string said;
    };
    const Case cases[] = {
        {"no device root", [](const std::string&) {},
         "The device root " + root + " does not exist."},
        {"a file as device root", [this](const std::string&) { dir.Write("root", "not a folder"); },
         "The device root " + root + " is not a folder."},
        {"an empty device root",
         [](const std::string& path) {
             // The case before left a file at this path, and no folder can be made until it is
             // gone.
             std::filesystem::remove(path);
             std::filesystem::create_directories(path);
         },
         std::string(TEXT_NO_DEVICE)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.makeRoot(root);
        const CliOutcome outcome = Run({WriteImage("a.bin", PatternBytes(10))});

        EXPECT_EQ(outcome.exitStatus, 3);
        EXPECT_THAT(outcome.err, HasSubstr(c.said));
        const json report = ReportOf(outcome);
        EXPECT_EQ(report.at("exitStatus"), 3);
        EXPECT_EQ(report.at("devices"), json::array());
        // The image is still reported, which tells this end from a refused image.
        EXPECT_EQ(report.at("images").size(), 1u);
    }
}

// Exit 0 means every device asked for was written: a --wait that found fewer, or a listed port
// with no device, is named in the progress, the summary and the report, and is not a success.
TEST_F(ExitStatusTest, FewerDevicesThanAskedForAreNamedAndFailTheRun) {
    // The status follows what was found: 5 when some but not all of the devices asked for were
    // there, 3 when none was, and 1 when a found device failed, even if another is missing. With
    // dev0 alone attached, "--ports dev0,dev7" gives asked 2, found 1 and ports ["dev7"]; a plain
    // --wait names no port, so its list stays empty.
    struct Case {
        const char* what;
        int devices;
        sim::BootLoaderFaults faults;
        std::vector<std::string> args;
        int exitStatus;
        std::string missing;
        std::vector<std::string> said;
    };
    const Case cases[] = {
        {"--wait 2 that found one",
         1,
         {},
         {"--wait", "2", "--wait-timeout", "0.2"},
         5,
         R"({"asked": 2, "found": 1, "ports": []})",
         {"warning: only 1 of 2 devices attached in time",
          "1 of 2 devices OK; missing: 1 of the 2 devices asked for"}},
        {"a listed port with no device",
         1,
         {},
         {"--ports", "dev0,dev7"},
         5,
         R"({"asked": 2, "found": 1, "ports": ["dev7"]})",
         {"warning: no device on port dev7; it is not written",
          "1 of 2 devices OK; missing: port dev7"}},
        {"listed ports with no device at all",
         1,
         {},
         {"--ports", "dev6,dev7"},
         3,
         R"({"asked": 2, "found": 0, "ports": ["dev6", "dev7"]})",
         {"warning: no device on port dev6", "warning: no device on port dev7"}},
        {"a failed device says more than a missing one",
         1,
         NakTo(0),
         {"--ports", "dev7,dev0"},
         1,
         R"({"asked": 2, "found": 1, "ports": ["dev7"]})",
         {"0 of 2 devices OK; failed: port dev0 (\"NAK\" for 'a.bin'); missing: port dev7"}},
        {"every device asked for found",
         2,
         {},
         {"--ports", "dev1,dev0", "--wait", "2"},
         0,
         "null",
         {"2 of 2 devices OK"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Drops the devices of the last case before new ones start under the same root.
        devices.reset();
        StartDevices(c.devices, c.faults);
        std::vector<std::string> args = c.args;
        args.push_back(WriteImage("a.bin", PatternBytes(10)));
        const CliOutcome outcome = Run(args);

        EXPECT_EQ(outcome.exitStatus, c.exitStatus) << outcome.err;
        const json report = ReportOf(outcome);
        EXPECT_EQ(report.at("exitStatus"), c.exitStatus);
        // Compared as parsed JSON, so spacing and key order do not matter; "null" stands for
        // nothing missing.
        EXPECT_EQ(report.at("missing"), json::parse(c.missing));
        for (const std::string& said : c.said) {
            EXPECT_THAT(outcome.err, HasSubstr(said));
        }
    }
}

TEST_F(ExitStatusTest, ListShowsTheDevicesWithoutTouchingThem) {
    StartDevices(2);
    const CliOutcome listed = RunCli({"--device-root", root, "--no-usb", "--list"});
    EXPECT_EQ(listed.exitStatus, 0);
    // The whole output is compared, which fixes the tabs, the order of the devices and the final
    // line end for scripts that read it.
    EXPECT_EQ(listed.out, "file\t" + devices->DevicePaths()[0] + "\t-\nfile\t" +
                              devices->DevicePaths()[1] + "\t-\n");
    // Has to be asked before the reset below drops the devices.
    EXPECT_THAT(Received(0), IsEmpty());

    devices.reset();
    const CliOutcome none = RunCli({"--device-root", root, "--no-usb", "--list"});
    EXPECT_EQ(none.exitStatus, 3);
    EXPECT_EQ(none.out, "");
}

}  // namespace
}  // namespace kestrel::testing
