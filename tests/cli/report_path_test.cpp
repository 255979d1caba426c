// The report never touches an input: a --json path that is an image, a package, a chain list or a
// listed BIN, however it is spelt or linked, is refused before any device is touched; any other
// path gets the whole report or none.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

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

std::vector<std::uint8_t> ReadAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class ReportPathTest : public CliBench {
protected:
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
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(ReportPathTest, AReportPathThatIsAnInputIsRefusedAndTheInputKept) {
    StartDevices(1);
    const auto imageBytes = PatternBytes(5000, 1);
    const auto packageBytes = PatternBytes(BOOT_PART_SIZE + 10, 2);
    const auto binBytes = ReadableBinImage(0x8000, 100);
    const std::string image = WriteImage("v2.bin", imageBytes);
    const std::string package = WriteImage("b.pak", packageBytes);
    const std::string bin = WriteImage("nk.bin", binBytes);
    const std::string list = dir.Write("images/chain.lst", "+nk.bin\r\n");
    fs::create_hard_link(image, dir.PathOf("images/hard.bin"));
    fs::create_symlink(image, dir.PathOf("images/soft.bin"));
    const std::vector<std::string> before = ImageFolder();

    const struct {
        const char* what;
        std::string reportPath;
        std::vector<std::string> files;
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
        EXPECT_EQ(outcome.out, "") << c.what;
        EXPECT_EQ(ReadAll(image), imageBytes) << c.what;
        EXPECT_EQ(ReadAll(package), packageBytes) << c.what;
        EXPECT_EQ(ReadAll(bin), binBytes) << c.what;
        EXPECT_EQ(ImageFolder(), before) << c.what;
    }
    EXPECT_THAT(Received(0), IsEmpty());
}

TEST_F(ReportPathTest, AnotherFileGetsTheWholeReportWithNothingLeftBeside) {
    StartDevices(1);
    const std::string image = WriteImage("a.bin", PatternBytes(100));
    const std::string reportPath = dir.Write("out/report.json", "an older report");

    const CliOutcome outcome = RunCli(ArgsTo(reportPath, {image}));

    ASSERT_EQ(outcome.exitStatus, 0) << outcome.err;
    std::ifstream written(reportPath);
    const auto report = nlohmann::json::parse(written);
    EXPECT_EQ(report.at("exitStatus"), 0);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.PathOf("out")), fs::directory_iterator()),
              1);
}

TEST_F(ReportPathTest, APipeOrDeviceIsWrittenStraightInto) {
    const std::string image = WriteImage("a.bin", PatternBytes(100));
    // No device: the run ends at once with its report.
    const CliOutcome outcome = RunCli(ArgsTo("/dev/null", {image}));
    EXPECT_EQ(outcome.exitStatus, 3) << outcome.err;

    const std::string fifo = dir.PathOf("report.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const CliOutcome noReader = RunCli(ArgsTo(fifo, {image}));
    EXPECT_EQ(noReader.exitStatus, 2) << noReader.err;
    EXPECT_THAT(noReader.err, HasSubstr("cannot write the report"));
}

}  // namespace
}  // namespace kestrel::testing
