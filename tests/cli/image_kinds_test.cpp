// Only regular files are images: kestrel-cli refuses every other kind at once (exit 2, the reason,
// no device touched), named directly, through a link or in a chain list, and never waits on one.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>

#include "cli_bench.h"
#include "tests/support/test_bytes.h"

namespace kestrel::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// A run that waits on a file fails here instead of hanging the tests.
constexpr std::chrono::seconds DEADLINE{20};

class ImageKindsTest : public CliBench {};

TEST_F(ImageKindsTest, EveryKindThatIsNoRegularFileIsRefusedAtOnce) {
    StartDevices(1);
    // Each kind in a folder of its own, where a chain list beside it may name it.
    const std::string fifo = dir.PathOf("images/FIFO/pipe.bin");
    fs::create_directories(fs::path(fifo).parent_path());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = dir.PathOf("images/folder/folder.bin");
    fs::create_directories(folder);
    const std::string notRegular = "cannot be opened: not a regular file";
    const struct {
        const char* what;
        std::string path;
        std::string reason;
        // Why a list beside the kind's folder is refused for naming it.
        std::string listed;
    } kinds[] = {
        {"FIFO", fifo, notRegular + " (a FIFO)", notRegular + " (a FIFO)"},
        {"character device", "/dev/zero", notRegular + " (a character device)",
         "leads out of the list's folder"},
        {"folder", folder, notRegular + " (a folder)", notRegular + " (a folder)"},
    };
    for (const auto& kind : kinds) {
        const std::string link = dir.PathOf(std::string("images/link to ") + kind.what);
        fs::create_symlink(kind.path, link);
        // A chain list that names the kind through a link beside it.
        const std::string list =
            dir.Write(std::string("images/") + kind.what + "/chain.lst", "+image.bin\r\n");
        fs::create_symlink(kind.path, fs::path(list).parent_path() / "image.bin");
        for (const std::string& path : {kind.path, link, list}) {
            SCOPED_TRACE(path);
            CliProcess cli(ArgsWith({path}));
            const CliOutcome outcome = cli.Finish(DEADLINE);
            EXPECT_EQ(outcome.exitStatus, 2) << outcome.err;
            EXPECT_THAT(outcome.err, HasSubstr(path == list ? kind.listed : kind.reason));
            EXPECT_EQ(ReportOf(outcome).at("devices"), nlohmann::json::array());
        }
    }
    EXPECT_THAT(Received(0), IsEmpty());
}

TEST_F(ImageKindsTest, RegularAndEmptyFilesAreTakenAndASignalStillEndsTheRun) {
    const std::string regular = WriteImage("a.bin", PatternBytes(100));
    const std::string empty = WriteImage("empty.bin", {});
    for (const std::string& path : {regular, empty}) {
        const std::string link = path + ".link";
        fs::create_symlink(path, link);
        for (const std::string& taken : {path, link}) {
            SCOPED_TRACE(taken);
            // No device comes: the run waits for one until the signal.
            CliProcess cli(ArgsWith({"--wait", "1", taken}));
            ASSERT_TRUE(cli.WaitForError("waiting for 1 devices", DEADLINE));
            cli.Signal(SIGINT);
            const CliOutcome outcome = cli.Finish(DEADLINE);
            EXPECT_EQ(outcome.exitStatus, 130) << outcome.err;
            EXPECT_EQ(ReportOf(outcome).at("refusal"), nullptr);
        }
    }
}

}  // namespace
}  // namespace kestrel::testing
