// The sample images: every kind a slot takes, accepted by the image check, written by
// kestrel-devsim --make-samples, and downloaded into simulated devices that answer "ACK" to each.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "cli_bench.h"
#include "report/image_check.h"
#include "sim/sample_images.h"

namespace kestrel::testing {
namespace {

namespace fs = std::filesystem;

// Checks the sample images made in two ways: by calling sim::MakeSampleImages directly, and by
// running kestrel-devsim with --make-samples through MadeByDevsim, which returns the paths it
// printed, one per line. The files from the direct call pass through the image check and also
// serve as the reference for the program's files, byte for byte. The program's printed paths are
// then given to a real run, in the order printed, as its slots.
class SampleImagesTest : public CliBench {
protected:
    // The paths kestrel-devsim printed for the samples it wrote into folder.
    std::vector<std::string> MadeByDevsim(const std::string& folder) {
        CliProcess devsim({"--make-samples", folder}, ErrorOutput::Captured, DEVSIM_PROGRAM);
        const CliOutcome outcome = devsim.Finish(std::chrono::seconds(20));
        // An ASSERT cannot be used in a function that returns a value. After a failure the callers
        // go on with whatever paths were printed, and compare their number themselves.
        EXPECT_EQ(outcome.exitStatus, 0) << outcome.err;
        std::vector<std::string> paths;
        std::istringstream lines(outcome.out);
        for (std::string line; std::getline(lines, line);) {
            paths.push_back(line);
        }
        return paths;
    }
};

TEST_F(SampleImagesTest, AreEveryKindAndPassTheImageCheck) {
    const auto samples = sim::MakeSampleImages(dir.PathOf("samples"));
    ASSERT_TRUE(samples) << samples.error();
    const report::ImageCheck check = report::CheckImages(*samples, [] { return false; });
    EXPECT_EQ(check.refusal, std::nullopt);
    EXPECT_THAT(check.warnings, ::testing::IsEmpty());
    std::vector<report::ImageKind> kinds;
    for (const report::CheckedImage& image : check.images) {
        kinds.push_back(image.kind);
    }
    // The order counts as well as the kinds, because each position in the list is a slot.
    EXPECT_THAT(kinds, ::testing::ElementsAre(report::ImageKind::Plain, report::ImageKind::Package,
                                              report::ImageKind::ChainList));
    // Stops the test before images[1] and images[2] are read from a shorter list.
    ASSERT_EQ(check.images.size(), 3u);
    EXPECT_GT(check.images[1].file.size, BOOT_PART_SIZE);
    // The two listed files are not slots of their own: three slots and these two make the five
    // files counted in the link test below.
    EXPECT_EQ(check.images[2].listed.size(), 2u);
}

TEST_F(SampleImagesTest, DevsimWritesTheSameFilesAndEveryDeviceAnswersAckToEach) {
    const auto samples = sim::MakeSampleImages(dir.PathOf("samples"));
    ASSERT_TRUE(samples) << samples.error();
    // A folder not there yet is made.
    const std::vector<std::string> paths = MadeByDevsim(dir.PathOf("made/by/devsim"));
    // The loop uses one index for both lists, so their lengths must agree first.
    ASSERT_EQ(paths.size(), samples->size());
    for (std::size_t slot = 0; slot < paths.size(); ++slot) {
        // The two folders differ, so only the file names can be equal.
        EXPECT_EQ(fs::path(paths[slot]).filename(), fs::path((*samples)[slot]).filename());
        EXPECT_EQ(ReadWholeFile(paths[slot]), ReadWholeFile((*samples)[slot])) << paths[slot];
    }

    StartDevices(3);
    const CliOutcome outcome = Run(paths);
    EXPECT_EQ(outcome.exitStatus, 0) << outcome.err;
    for (int device = 0; device < 3; ++device) {
        SCOPED_TRACE(device);
        std::vector<std::string> replies;
        for (const nlohmann::json& group : Received(device)) {
            replies.push_back(group.at("name").get<std::string>() + " " +
                              group.at("reply").get<std::string>());
        }
        // Three slots give four replies, so one slot arrives as more than one download. The order
        // is checked too, on each of the three devices.
        EXPECT_THAT(replies, ::testing::ElementsAre("NK.nb0 ACK", "EBOOT.nb0 ACK", "NK.bin ACK",
                                                    "chain.lst ACK"));
    }
}

TEST_F(SampleImagesTest, AFolderThatCannotBeMadeIsSaidAndEndsWithOne) {
    // A plain file stands where a parent folder is needed, so making the folder fails for the
    // superuser too, which a permission would not ensure.
    const std::string file = dir.Write("a file", "not a folder");
    CliProcess devsim({"--make-samples", file + "/samples"}, ErrorOutput::Captured, DEVSIM_PROGRAM);
    const CliOutcome outcome = devsim.Finish(std::chrono::seconds(20));
    EXPECT_EQ(outcome.exitStatus, 1);
    EXPECT_THAT(outcome.err, ::testing::HasSubstr("cannot make " + file + "/samples"));
    // No path is printed for samples that were not made.
    EXPECT_EQ(outcome.out, "");
}

// Links already in the folder, to a file outside it and to none: each link is replaced by its
// sample, and nothing outside the folder is written or made.
TEST_F(SampleImagesTest, ALinkInTheFolderIsReplacedNeverWrittenThrough) {
    const std::string outside = dir.Write("outside/kept.bin", "kept");
    // Never created, so the link to it dangles. Opening that link for writing would make this
    // file, which the check after the run would find.
    const std::string missing = dir.PathOf("outside/made.bin");
    const std::string folder = dir.PathOf("samples");
    fs::create_directories(folder);
    fs::create_symlink(outside, folder + "/NK.nb0");
    fs::create_symlink(missing, folder + "/boot.bin");
    // Made in a folder without links, as the bytes the replaced files must have.
    const auto expected = sim::MakeSampleImages(dir.PathOf("expected"));
    ASSERT_TRUE(expected) << expected.error();

    const std::vector<std::string> paths = MadeByDevsim(folder);

    EXPECT_EQ(ReadWholeFile(outside), "kept");
    EXPECT_FALSE(fs::exists(missing));
    for (const char* name : {"NK.nb0", "boot.bin"}) {
        const fs::path sample = fs::path(folder) / name;
        // Looks at the entry itself and does not follow it. Comparing the contents alone would
        // also pass if the sample had been written through the link.
        EXPECT_FALSE(fs::is_symlink(sample)) << name;
        EXPECT_EQ(ReadWholeFile(sample), ReadWholeFile(dir.PathOf(std::string("expected/") + name)))
            << name;
    }
    // Nothing left beside the samples but the samples.
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        // Catches a hidden temporary file by its leading dot. The iterator leaves out "." and
        // "..", so they do not trip this.
        EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
        ++files;
    }
    EXPECT_EQ(files, 5u);
    // Only the slot files are printed. The two files named in the chain list are written but not
    // listed.
    EXPECT_EQ(paths.size(), 3u);
}

}  // namespace
}  // namespace kestrel::testing
