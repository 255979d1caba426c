// Images checked before --wait are held through it: a file changed while the run waits for its
// devices is refused on every device as changed, and the report keeps the size and hash of what
// was checked. No device gets a byte the check did not see.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "cli_bench.h"
#include "engine/messages.h"
#include "tests/report/report_digest.h"
#include "tests/support/test_bytes.h"

namespace kestrel::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ::testing::HasSubstr;

constexpr std::chrono::seconds LIMIT{30};

class ChangedImageTest : public CliBench {};

TEST_F(ChangedImageTest, AFileChangedDuringTheWaitIsNeverSent) {
    struct Change {
        const char* what;
        // The file in the slot, and the one that changes.
        const char* slot;
        const char* changed;
        std::function<void(const std::string& path)> change;
    };
    const Change changes[] = {
        {"image replaced", "a.bin", "a.bin",
         [this](auto& path) { fs::rename(WriteImage("new.bin", PatternBytes(2000, 9)), path); }},
        {"image rewritten in place", "a.bin", "a.bin",
         [this](auto&) { WriteImage("a.bin", PatternBytes(1000, 9)); }},
        {"image grown", "a.bin", "a.bin",
         [](auto& path) { std::ofstream(path, std::ios::app) << std::string(2000, 'x'); }},
        {"image shrunk", "a.bin", "a.bin", [](auto& path) { fs::resize_file(path, 10); }},
        {"chain list rewritten without its last line end", "chain.lst", "chain.lst",
         [this](auto&) { WriteImage("chain.lst", AsBytes("+nk1.bin\r\nnk2.bin")); }},
        {"listed image replaced", "chain.lst", "nk2.bin",
         [this](auto& path) {
             fs::rename(WriteImage("new.bin", ReadableBinImage(0x3000, 50, 9)), path);
         }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        const auto plain = PatternBytes(1000, 1);
        dir.WriteBackdated("images/a.bin", plain);
        dir.WriteBackdated("images/chain.lst", AsBytes("+nk1.bin\r\nnk2.bin\r\n"));
        dir.WriteBackdated("images/nk1.bin", ReadableBinImage(0x1000, 40, 2));
        dir.WriteBackdated("images/nk2.bin", ReadableBinImage(0x2000, 60, 3));
        const std::string slot = dir.PathOf(std::string("images/") + c.slot);
        std::ifstream checked(slot, std::ios::binary);
        const std::vector<std::uint8_t> slotBytes(std::istreambuf_iterator<char>(checked), {});

        CliProcess cli(ArgsWith({"--wait", "1", "--wait-timeout", "30", slot}));
        ASSERT_TRUE(cli.WaitForError("waiting for 1 devices", LIMIT));
        c.change(dir.PathOf(std::string("images/") + c.changed));
        StartDevices(1);
        const CliOutcome outcome = cli.Finish();

        EXPECT_EQ(outcome.exitStatus, 1) << outcome.err;
        EXPECT_THAT(outcome.err, HasSubstr(std::string(TEXT_FILE_CHANGED)));
        const json report = ReportOf(outcome);
        EXPECT_EQ(report.at("images")[0].at("size"), slotBytes.size());
        EXPECT_EQ(report.at("images")[0].at("sha256"), DigestOf(slotBytes));
        EXPECT_EQ(report.at("devices")[0].at("ok"), false);
        // The only group a device may complete is one the check saw unchanged: none here reaches
        // its checksum, since each changed file is found at its group's start.
        for (const json& group : Received(0)) {
            EXPECT_EQ(group.at("complete"), false) << group;
        }
        devices.reset();
        fs::remove_all(dir.PathOf("received"));
    }
}

// On a line, the second image is made read-only, touched or rewritten while the first is being
// programmed: only other bytes are a change, which fails the unit and the watch.
TEST_F(ChangedImageTest, OnlyOtherBytesAreAChangeDuringAWatch) {
    // Half a second of programming at the bench's pace.
    constexpr int SLOW = 50000;
    const auto second = PatternBytes(1000, 2);
    const struct {
        const char* what;
        std::function<void(const std::string& path)> change;
        bool changed;
    } cases[] = {
        {"chmod 444",
         [](auto& path) {
             fs::permissions(
                 path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         },
         false},
        {"touched", [](auto& path) { fs::last_write_time(path, fs::file_time_type::clock::now()); },
         false},
        {"rewritten with its own bytes", [&](auto&) { WriteImage("b.bin", second); }, false},
        {"rewritten with other bytes", [](auto&) {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StartDevices(1, {}, SLOW);
        const std::string first = dir.WriteBackdated("images/a.bin", PatternBytes(1000, 1));
        const std::string path = dir.WriteBackdated("images/b.bin", second);
        CliProcess cli(ArgsWith({"--watch", "--count", "1", first, path}));
        ASSERT_TRUE(cli.WaitForError("port dev0: Programming to Flash...", LIMIT));
        if (c.changed) {
            WriteImage("b.bin", PatternBytes(1000, 9));
        } else {
            c.change(path);
        }
        const CliOutcome outcome = cli.Finish(LIMIT);

        EXPECT_EQ(outcome.exitStatus, c.changed ? 1 : 0) << outcome.err;
        EXPECT_EQ(outcome.err.find("changed after it was checked") != std::string::npos, c.changed)
            << outcome.err;
        EXPECT_EQ(ReportOf(outcome).at("ok"), !c.changed);
        fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
        devices.reset();
        fs::remove_all(dir.PathOf("received"));
    }
}

}  // namespace
}  // namespace kestrel::testing
