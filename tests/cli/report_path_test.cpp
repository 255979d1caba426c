// The report never touches an input: a --json path that is an image, a package, a chain list or a
// listed BIN, however it is spelt or linked, is refused before any device is touched, and an empty
// value takes no image as the path; any other path gets the whole report or none, in the file its
// links name, or straight into a pipe or standard output.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "cli_bench.h"
#include "engine/constants.h"
#include "tests/support/test_bytes.h"

namespace kestrel::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Runs the command-line program with a --json path and checks its exit status, its two output
// streams and the files left on disk. ArgsTo builds the arguments, RunCli or a CliProcess runs
// them, and ReadAll fetches whole files as bytes to compare with what was written before the run.
// The refusal tests also compare ImageFolder before and after, and expect Received(0) to be empty,
// which shows that the device got no download. Devices have to be started before a run that should
// succeed, because a run that finds none ends with status 3.
std::vector<std::uint8_t> ReadAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class ReportPathTest : public CliBench {
protected:
    // The report path stays an argument of its own after --json, and the files come last in the
    // order given, which is the order of their slots.
    std::vector<std::string> ArgsTo(const std::string& reportPath,
                                    const std::vector<std::string>& files) const {
        std::vector<std::string> args = {"--device-root",        root,     "--no-usb", "--pace",
                                         std::string(PACE_TEXT), "--json", reportPath};
        args.insert(args.end(), files.begin(), files.end());
        return args;
    }
    // Every file in the images folder, so that a report left half-written beside one shows.
    std::vector<std::string> ImageFolder() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.PathOf("images"))) {
            names.push_back(entry.path().filename().string());
        }
        // A directory iterator gives its entries in no set order, so two listings compare equal
        // only once sorted.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(ReportPathTest, AReportPathThatIsAnInputIsRefusedAndTheInputKept) {
    StartDevices(1);
    const auto imageBytes = PatternBytes(5000, 1);
    // Ten bytes longer than BOOT_PART_SIZE, so the package does not end with its boot part.
    const auto packageBytes = PatternBytes(BOOT_PART_SIZE + 10, 2);
    const auto binBytes = ReadableBinImage(0x8000, 100);
    const std::string image = WriteImage("v2.bin", imageBytes);
    const std::string package = WriteImage("b.pak", packageBytes);
    const std::string bin = WriteImage("nk.bin", binBytes);
    // The list names the BIN by file name alone, and both lie in the images folder. The last case
    // passes the list without the BIN, so the clash can be found only by reading the list.
    const std::string list = dir.Write("images/chain.lst", "+nk.bin\r\n");
    // A hard link has no target to resolve: it is a second name of the same file. Comparing paths,
    // even resolved ones, would miss it; the files' identity has to be compared.
    fs::create_hard_link(image, dir.PathOf("images/hard.bin"));
    fs::create_symlink(image, dir.PathOf("images/soft.bin"));
    // Taken after both links are made, so that they belong to the expected listing.
    const std::vector<std::string> before = ImageFolder();

    const struct {
        const char* what;
        std::string reportPath;
        std::vector<std::string> files;
        // Text the error must contain. For the respelt and linked paths it is the input's own
        // path, which the --json value does not contain: "images/./v2.bin" has no "images/v2.bin"
        // in it. The error therefore has to name the input as well.
        std::string named;
    } cases[] = {
        {"the image itself", image, {image}, "'" + image + "'"},
        {"the image spelt another way", dir.PathOf("images/./v2.bin"), {image}, image},
        {"a hard link to the image", dir.PathOf("images/hard.bin"), {image}, image},
        {"a symbolic link to the image", dir.PathOf("images/soft.bin"), {image}, image},
        {"the image in a later slot", image, {package, image}, image},
        {"the package", package, {image, package}, package},
        {"the chain list", list, {list}, list},
        {"a listed BIN", bin, {image, list}, "'nk.bin', named in chain list"},
    };
    for (const auto& c : cases) {
        const CliOutcome outcome = RunCli(ArgsTo(c.reportPath, c.files));
        EXPECT_EQ(outcome.exitStatus, 2) << c.what << "\n" << outcome.err;
        EXPECT_THAT(outcome.err, HasSubstr("same file as")) << c.what;
        EXPECT_THAT(outcome.err, HasSubstr(c.named)) << c.what;
        // The refused report does not go to standard output instead.
        EXPECT_EQ(outcome.out, "") << c.what;
        EXPECT_EQ(ReadAll(image), imageBytes) << c.what;
        EXPECT_EQ(ReadAll(package), packageBytes) << c.what;
        EXPECT_EQ(ReadAll(bin), binBytes) << c.what;
        EXPECT_EQ(ImageFolder(), before) << c.what;
    }
    // One check after the loop covers the runs of all the cases, since they share the device.
    EXPECT_THAT(Received(0), IsEmpty());
}

TEST_F(ReportPathTest, AnotherFileGetsTheWholeReportWithNothingLeftBeside) {
    StartDevices(1);
    const std::string image = WriteImage("a.bin", PatternBytes(100));
    const std::string reportPath = dir.Write("out/report.json", "an older report");

    const CliOutcome outcome = RunCli(ArgsTo(reportPath, {image}));

    ASSERT_EQ(outcome.exitStatus, 0) << outcome.err;
    std::ifstream written(reportPath);
    // The parser throws on text after the JSON value, so a remainder of the older report would
    // fail here.
    const auto report = nlohmann::json::parse(written);
    EXPECT_EQ(report.at("exitStatus"), 0);
    // Counts the folder's entries up to the end iterator: 1 is the report itself, so a temporary
    // file left beside it would make 2.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.PathOf("out")), fs::directory_iterator()),
              1);
}

TEST_F(ReportPathTest, APipeOrDeviceIsWrittenStraightInto) {
    const std::string image = WriteImage("a.bin", PatternBytes(100));
    // No device: the run ends at once with its report.
    const CliOutcome outcome = RunCli(ArgsTo("/dev/null", {image}));
    // Status 3 is the run's own result for having no device. A report that could not be written
    // would give 2, as with the pipe below.
    EXPECT_EQ(outcome.exitStatus, 3) << outcome.err;

    const std::string fifo = dir.PathOf("report.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A plain open of a FIFO for writing waits until a reader opens it. Nobody does here, so the
    // run must fail with 2 and not hang.
    const CliOutcome noReader = RunCli(ArgsTo(fifo, {image}));
    EXPECT_EQ(noReader.exitStatus, 2) << noReader.err;
    EXPECT_THAT(noReader.err, HasSubstr("cannot write the report"));
}

// /dev/stdout is a link to wherever standard output goes: the report goes there too, and the
// link, a pipe or the file the shell opened (after what it held, with >>) stays as it is.
TEST_F(ReportPathTest, StandardOutputNamedAsAFileIsWrittenThrough) {
    StartDevices(1);
    const std::string image = WriteImage("a.bin", PatternBytes(100));

    const CliOutcome piped = RunCli(ArgsTo("/dev/stdout", {image}));
    ASSERT_EQ(piped.exitStatus, 0) << piped.err;
    EXPECT_EQ(ReportOf(piped).at("exitStatus"), 0);

    const struct {
        const char* redirection;
        // What the file must still hold ahead of the report: nothing with >, as the shell empties
        // the file, and the 16 characters of the earlier line with >>.
        std::string kept;
    } cases[] = {{">", ""}, {">>", "an earlier line\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.redirection);
        // Written afresh for each case, so that both start from the same earlier line.
        const std::string out = dir.Write("out.txt", "an earlier line\n");
        // After -c and the script, "sh" becomes $0 and the file's path $1. The script saves that
        // path and shifts it away, so "$@" is the program with its arguments. With >> the last
        // command is: exec "$@" >> "$out". Because of exec the program takes the shell's place,
        // and the exit status is its own.
        std::vector<std::string> args = {
            "-c", std::string("out=$1; shift; exec \"$@\" ") + c.redirection + " \"$out\"", "sh",
            out, KESTREL_CLI_PATH};
        const auto cliArgs = ArgsTo("/dev/stdout", {image});
        args.insert(args.end(), cliArgs.begin(), cliArgs.end());
        const CliOutcome outcome = CliProcess(args, ErrorOutput::Captured, "/bin/sh").Finish();

        ASSERT_EQ(outcome.exitStatus, 0) << outcome.err;
        const auto written = ReadAll(out);
        const std::string text(written.begin(), written.end());
        ASSERT_TRUE(text.starts_with(c.kept)) << text;
        // Skips the kept text, 16 characters with >> and none with >, and needs the rest to be one
        // whole report.
        EXPECT_EQ(nlohmann::json::parse(text.substr(c.kept.size())).at("exitStatus"), 0);
        // Renaming a new file onto the path would have put a plain file where the link was.
        EXPECT_TRUE(fs::is_symlink("/dev/stdout"));
    }
}

// The bench's run.json -> reports/bench3.json: the report goes into the file the links name, and
// the links stay.
TEST_F(ReportPathTest, ALinkedReportPathWritesTheFileTheLinkNames) {
    StartDevices(1);
    const std::string image = WriteImage("a.bin", PatternBytes(100));
    const std::string old = dir.Write("reports/bench3.json", "an older report");
    fs::create_directories(dir.PathOf("bench"));
    // A relative target is resolved from the link's own folder, so this leads from bench to
    // reports/bench3.json, whatever the working directory is.
    fs::create_symlink("../reports/bench3.json", dir.PathOf("bench/old.json"));
    const struct {
        const char* what;
        // The text stored in the link. "old.json" takes two steps: run.json to old.json, then on
        // to reports/bench3.json.
        std::string target;
        std::string written;
    } cases[] = {
        {"a report there", "../reports/bench3.json", old},
        {"a report not there yet", dir.PathOf("reports/new.json"), dir.PathOf("reports/new.json")},
        {"a link to a link", "old.json", old},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string link = dir.PathOf("bench/run.json");
        // Removes the link and not the file it names. In the first round there is none yet, which
        // is no error, while create_symlink would throw if the name were taken.
        fs::remove(link);
        fs::create_symlink(c.target, link);

        const CliOutcome outcome = RunCli(ArgsTo(link, {image}));

        ASSERT_EQ(outcome.exitStatus, 0) << outcome.err;
        EXPECT_TRUE(fs::is_symlink(link));
        std::ifstream written(c.written);
        EXPECT_EQ(nlohmann::json::parse(written).at("exitStatus"), 0);
        // A temporary file with another ending, left where the report was really written, would
        // show here.
        for (const auto& entry : fs::directory_iterator(dir.PathOf("reports"))) {
            EXPECT_THAT(entry.path().filename().string(), ::testing::EndsWith(".json"));
        }
    }
}

TEST_F(ReportPathTest, AFolderThatCannotTakeANewFileIsNamedBeforeAnyDeviceIsTouched) {
    StartDevices(1);
    const std::string image = WriteImage("a.bin", PatternBytes(100));
    std::vector<std::string> folders = {dir.PathOf("missing")};
    // The superuser writes into any folder.
    if (::geteuid() != 0) {
        folders.push_back(dir.PathOf("read-only"));
        fs::create_directories(folders.back());
        // With read and search but no write permission the folder can be entered and listed, but
        // takes no new entry.
        fs::permissions(folders.back(), fs::perms::owner_read | fs::perms::owner_exec);
    }
    for (const std::string& folder : folders) {
        SCOPED_TRACE(folder);
        const CliOutcome outcome = RunCli(ArgsTo(folder + "/report.json", {image}));
        EXPECT_EQ(outcome.exitStatus, 2) << outcome.err;
        // The error names the folder and not the report path, since the folder is what has to be
        // changed.
        EXPECT_THAT(outcome.err, HasSubstr("the folder '" + folder + "' cannot take a new file"));
    }
    EXPECT_THAT(Received(0), IsEmpty());
}

// The new file is made only when the report is written: a run killed before leaves nothing.
TEST_F(ReportPathTest, ARunKilledOutrightLeavesNoFileBeside) {
    // Silent devices keep the run waiting for a reply, so it does not end by itself before the
    // kill.
    StartDevices(1, Silent());
    const std::string image = WriteImage("a.bin", PatternBytes(100));
    const std::string reportPath = dir.Write("out/report.json", "an older report");
    CliProcess cli(ArgsTo(reportPath, {image}));
    ASSERT_TRUE(cli.WaitForError("Programming to Flash...", std::chrono::seconds(20)));

    // SIGKILL cannot be caught, so the program has no chance to clean up: a file made early would
    // still be there.
    cli.Signal(SIGKILL);

    EXPECT_EQ(cli.Finish().exitStatus, 128 + SIGKILL);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.PathOf("out")), fs::directory_iterator()),
              1);
    EXPECT_EQ(ReadAll(reportPath), AsBytes("an older report"));
}

TEST_F(ReportPathTest, AnEmptyOptionValueNeverTakesAnImageAsItsOwn) {
    StartDevices(1);
    const auto firstBytes = PatternBytes(100, 1);
    const auto secondBytes = PatternBytes(200, 2);
    const std::string first = WriteImage("a.bin", firstBytes);
    const std::string second = WriteImage("b.bin", secondBytes);
    const std::vector<std::string> before = ImageFolder();
    // Each option is given empty in both spellings, "--json=" and "--json" followed by an empty
    // argument. Two images are passed because, if the option took a.bin as its value, b.bin would
    // still leave a valid run, and the report would overwrite a.bin.
    const std::vector<std::string> cases[] = {
        {"--device-root", root, "--json=", first, second},
        {"--device-root", root, "--json", "", first, second},
        {"--json", "-", "--device-root=", first, second},
        {"--json", "-", "--device-root", "", first, second},
    };
    for (const auto& given : cases) {
        SCOPED_TRACE(::testing::PrintToString(given));
        std::vector<std::string> args = {"--no-usb", "--pace", std::string(PACE_TEXT)};
        args.insert(args.end(), given.begin(), given.end());

        const CliOutcome outcome = RunCli(args);

        EXPECT_EQ(outcome.exitStatus, 2) << outcome.err;
        EXPECT_THAT(outcome.err, HasSubstr("the value is empty"));
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(ReadAll(first), firstBytes);
        EXPECT_EQ(ReadAll(second), secondBytes);
        EXPECT_EQ(ImageFolder(), before);
    }
    EXPECT_THAT(Received(0), IsEmpty());
}

}  // namespace
}  // namespace kestrel::testing
