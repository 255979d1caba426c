// Devices that are shared, are no devices, or go away, over real FIFOs and the simulator: every
// case ends within its deadline, never with a success for a device that did not get its stream,
// and writes into nothing but device pipes.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "cli_bench.h"
#include "engine/constants.h"
#include "engine/download_state.h"
#include "engine/messages.h"
#include "posix/unique_fd.h"
#include "tests/support/stalling_reader.h"
#include "tests/support/test_bytes.h"
#include "tests/support/wait_until.h"

namespace kestrel::testing {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;

// Far beyond what any case takes; a run still going then counts as a hang.
constexpr std::chrono::seconds DEADLINE{30};
// What a device reads before a plain file's data: header, file count, name field and length.
constexpr std::size_t STREAM_OPENING = 4 + 4 + NAME_FIELD_SIZE + 4;
// 128 + SIGKILL: what Finish reports for a run it had to kill at its deadline.
constexpr int KILLED_AT_DEADLINE = 137;

class DeviceFaultTest : public CliBench {
protected:
    std::filesystem::path ClassFolder() const {
        return std::filesystem::path(root) / std::string(DEVICE_INTERFACE_CLASS);
    }
    // The simulator serves a device once its folder holds its pipes.
    bool DeviceServed() const {
        return WaitUntil(
            [this] { return std::filesystem::exists(ClassFolder() / "dev0" / "PIPE00"); },
            DEADLINE);
    }
    // A device folder whose "PIPE01" is whatever makePipe leaves there; "PIPE00" is a FIFO.
    void MakeFolder(const std::string& name,
                    const std::function<void(const std::filesystem::path&)>& makePipe) {
        const auto folder = ClassFolder() / name;
        std::filesystem::create_directories(folder);
        makePipe(folder / "PIPE01");
        ASSERT_EQ(mkfifo((folder / "PIPE00").c_str(), 0600), 0);
    }
    // The report of the run's one device, which the run failed on with the connect error.
    static json ConnectErrorDevice(const CliOutcome& outcome) {
        EXPECT_EQ(outcome.exitStatus, 1) << outcome.err;
        const json report = ReportOf(outcome);
        EXPECT_EQ(report.at("devices").size(), 1u);
        json device = report.at("devices").at(0);
        EXPECT_EQ(device.at("finalState").at("code"), STATE_CONNECT_ERROR);
        return device;
    }
    CliOutcome RunUnderDeadline(const std::vector<std::string>& args) {
        CliOutcome outcome = CliProcess(ArgsWith(args)).Finish(DEADLINE);
        EXPECT_NE(outcome.exitStatus, KILLED_AT_DEADLINE) << "hung:\n" << outcome.err;
        return outcome;
    }
};

// One device, not two: a symlink to its folder, stray files and folders beside it.
TEST_F(DeviceFaultTest, EachDeviceIsFoundOnceAndStrayEntriesAreNoDevices) {
    StartDevices(1);
    std::filesystem::create_directory_symlink(ClassFolder() / "dev0", ClassFolder() / "a-link");
    std::filesystem::create_directories(ClassFolder() / "0-stray-folder");
    dir.Write("root/" + std::string(DEVICE_INTERFACE_CLASS) + "/0-stray-file", "notes");

    const CliOutcome outcome = RunUnderDeadline({WriteImage("a.bin", PatternBytes(100))});

    EXPECT_EQ(outcome.exitStatus, 0) << outcome.err;
    const json report = ReportOf(outcome);
    EXPECT_EQ(report.at("devicesFound"), 1);
    ASSERT_EQ(report.at("devices").size(), 1u);
    EXPECT_EQ(report["devices"][0].at("devicePath"), (ClassFolder() / "dev0").string());
    EXPECT_EQ(Received(0).size(), 1u);
}

// A "PIPE01" that is no FIFO is never opened for the stream: the file it is, or the file it
// points to, keeps its bytes, and the device is that row's connect error.
TEST_F(DeviceFaultTest, APipeThatIsNoFifoIsNeverWritten) {
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path&)> makePipe;
        std::filesystem::path kept;
    };
    const std::filesystem::path notes = dir.PathOf("notes.txt");
    const Case cases[] = {
        {"a regular file", [](const auto& pipe) { std::ofstream(pipe) << "notes"; },
         ClassFolder() / "dev0" / "PIPE01"},
        {"a symlink to a file outside",
         [&](const auto& pipe) {
             std::ofstream(notes) << "notes";
             std::filesystem::create_symlink(notes, pipe);
         },
         notes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(root);
        MakeFolder("dev0", c.makePipe);

        const CliOutcome outcome = RunUnderDeadline({WriteImage("a.bin", PatternBytes(100))});

        EXPECT_EQ(ReadWholeFile(c.kept), "notes");
        const json device = ConnectErrorDevice(outcome);
        EXPECT_EQ(device.at("bytesSent"), 0);
        EXPECT_THAT(device.at("errors").dump(), HasSubstr("not a FIFO"));
    }
}

TEST_F(DeviceFaultTest, ASecondRunOnADeviceInUseLeavesItAlone) {
    // Silent: the first run holds the device in its reply wait until it is ended.
    StartDevices(1, Silent());
    CliProcess first(ArgsWith({WriteImage("a.bin", PatternBytes(CHUNK_SIZE + 5))}));
    ASSERT_TRUE(first.WaitForError("port dev0: Programming to Flash...", DEADLINE));

    const CliOutcome second = RunUnderDeadline({WriteImage("b.bin", PatternBytes(10))});
    first.Signal(SIGTERM);
    const CliOutcome firstOutcome = first.Finish(DEADLINE);

    const json device = ConnectErrorDevice(second);
    EXPECT_EQ(device.at("bytesSent"), 0);
    EXPECT_THAT(device.at("errors").dump(), HasSubstr("in use by another program"));
    EXPECT_EQ(firstOutcome.exitStatus, 143) << firstOutcome.err;
    // The device got the first run's stream alone.
    const auto received = Received(0);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].at("name"), "a.bin");
    EXPECT_EQ(received[0].at("complete"), true);
}

// The simulator as a process of its own, killed where the case says: the run ends with the
// connect error at once (no reply timeout), counting only what the device took.
TEST_F(DeviceFaultTest, ASimulatorKilledMidDownloadEndsItWithTheConnectError) {
    struct Case {
        const char* what;
        std::vector<std::string> devsimFaults;
        const char* killWhen;
        std::size_t imageSize;
    };
    const Case cases[] = {
        {"in the middle of a file", {}, "port dev0: Send Image ...", 200 * CHUNK_SIZE},
        {"in the reply wait", {"--silent"}, "port dev0: Programming to Flash...", 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> devsimArgs = {"--device-root", root, "--pace", "0.01"};
        devsimArgs.insert(devsimArgs.end(), c.devsimFaults.begin(), c.devsimFaults.end());
        CliProcess devsim(devsimArgs, ErrorOutput::Captured, DEVSIM_PROGRAM);
        ASSERT_TRUE(DeviceServed());
        // The host at a tenth of its pace: the data of a large file takes a while to send.
        CliProcess cli({"--device-root", root, "--no-usb", "--pace", "0.1", "--json", "-",
                        WriteImage("a.bin", PatternBytes(c.imageSize))});
        ASSERT_TRUE(cli.WaitForError(c.killWhen, DEADLINE));
        devsim.Signal(SIGKILL);
        const CliOutcome outcome = cli.Finish(DEADLINE);

        const json device = ConnectErrorDevice(outcome);
        EXPECT_EQ(device.at("replyTimedOut"), false);
        EXPECT_LE(device.at("bytesSent").get<std::uint64_t>(), c.imageSize + 100);
        EXPECT_THAT(RowLines(outcome.err, 0),
                    ::testing::Contains(std::string(TITLE_CONNECT_ERROR) + ": " +
                                        std::string(TEXT_DEVICE_WENT_AWAY)));
        devsim.Finish(DEADLINE);
        std::filesystem::remove_all(root);
    }
}

TEST_F(DeviceFaultTest, ASimulatorRefusesARootAnotherServesAndRemovesOnlyWhatItMade) {
    dir.Write("root/" + std::string(DEVICE_INTERFACE_CLASS) + "/notes.txt", "notes");
    CliProcess first({"--device-root", root}, ErrorOutput::Captured, DEVSIM_PROGRAM);
    ASSERT_TRUE(DeviceServed());

    const CliOutcome second =
        CliProcess({"--device-root", root}, ErrorOutput::Captured, DEVSIM_PROGRAM).Finish(DEADLINE);
    first.Signal(SIGTERM);
    const CliOutcome firstOutcome = first.Finish(DEADLINE);

    EXPECT_EQ(second.exitStatus, 1);
    EXPECT_THAT(second.err, HasSubstr("another simulator serves the device root"));
    EXPECT_EQ(firstOutcome.exitStatus, 0) << firstOutcome.err;
    EXPECT_FALSE(std::filesystem::exists(ClassFolder() / "dev0"));
    EXPECT_EQ(ReadWholeFile(ClassFolder() / "notes.txt"), "notes");
}

// A device stopped by the reply limit while it programs answers later, and the next run must not
// take that answer for its own: the late "ACK" is read away with a warning, and the run ends with
// the "NAK" the device gave its second file. A write is done only when the device has read it, so
// a reply can only answer bytes the device has taken.
TEST_F(DeviceFaultTest, ALateReplyToAStoppedRunIsNeverTakenForTheNextRunsReply) {
    struct Case {
        const char* what;
        // Whether the next run starts once the late reply is in the pipe, or at once.
        bool afterTheLateReply;
        // The next run's pace: slow enough that the late reply comes before its first checksum.
        const char* pace;
        const char* warning;
    };
    const Case cases[] = {
        {"waiting when the next run opens the device", true, PACE_TEXT.data(),
         "3 bytes the device had sent earlier read away when the device was opened, not taken "
         "for a reply: \"ACK\""},
        {"coming while the next run sends its header", false, "0.2",
         "3 bytes the device had sent earlier read away before the checksum of 'a.bin', not "
         "taken for a reply: \"ACK\""},
        // At this pace the next run's checksum would be in the pipe long before the late reply
        // comes: the device takes the stream only after it, so it still comes first.
        {"due after the next run's checksum at a short pace", false, PACE_TEXT.data(),
         "3 bytes the device had sent earlier read away before the checksum of 'a.bin', not "
         "taken for a reply: \"ACK\""},
    };
    // 1 s at the bench's pace: the first run's limit of 0.05 s runs out well before.
    constexpr int PROGRAM_MS = 100000;
    const std::string a = WriteImage("a.bin", PatternBytes(10, 1));
    const std::string b = WriteImage("b.bin", PatternBytes(20, 2));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir.PathOf("received"));
        StartDevices(1, NakTo(1), PROGRAM_MS);
        // Held open as a reader, so that the late reply lands in the pipe whenever it comes, as it
        // does while the next run has the pipe open.
        const UniqueFd replyPipe(
            ::open((ClassFolder() / "dev0" / "PIPE00").c_str(), O_RDONLY | O_NONBLOCK));
        ASSERT_TRUE(replyPipe.IsOpen());

        const CliOutcome first = RunUnderDeadline({"--reply-timeout", "0.05", a});
        ASSERT_EQ(first.exitStatus, 1) << first.err;
        ASSERT_EQ(ReportOf(first).at("devices").at(0).at("replyTimedOut"), true);
        if (c.afterTheLateReply) {
            pollfd ready{replyPipe.Get(), POLLIN, 0};
            ASSERT_EQ(::poll(&ready, 1, static_cast<int>(DEADLINE.count() * 1000)), 1);
        }
        const CliOutcome next =
            CliProcess({"--device-root", root, "--no-usb", "--pace", c.pace, "--json", "-", a, b})
                .Finish(DEADLINE);

        EXPECT_EQ(next.exitStatus, 1) << next.err;
        const json device = ReportOf(next).at("devices").at(0);
        ASSERT_EQ(device.at("fileGroups").size(), 2u);
        EXPECT_EQ(device["fileGroups"][0].at("reply"), "ACK");
        EXPECT_EQ(device["fileGroups"][1].at("reply"), "NAK");
        EXPECT_EQ(device.at("failure"), "\"NAK\" for 'b.bin'");
        EXPECT_EQ(device.at("warnings"), json({c.warning}));
        EXPECT_THAT(RowLines(next.err, 0), ::testing::Contains(c.warning));
        const auto received = Received(0);
        ASSERT_EQ(received.size(), 3u);
        EXPECT_EQ(received[2].at("reply"), "NAK");
        devices.reset();
    }
}

// A driver may hold both pipes open while its device's folder goes (here the simulator, holding
// its ends of a device that never answers): the reply wait ends as gone all the same, in a batch
// and in a watch, and the device's record says so.
TEST_F(DeviceFaultTest, ADeviceWhoseFolderGoesInTheReplyWaitEndsAsGoneThoughItsPipesAreHeld) {
    const struct {
        const char* what;
        std::vector<std::string> mode;
    } cases[] = {{"a batch", {}}, {"a watch", {"--watch", "--count", "1"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        devices.reset();
        std::filesystem::remove_all(root);
        StartDevices(1, Silent());
        ASSERT_TRUE(DeviceServed());
        std::vector<std::string> args = c.mode;
        args.push_back(WriteImage("a.bin", PatternBytes(100)));
        CliProcess cli(ArgsWith(args));
        ASSERT_TRUE(cli.WaitForError("port dev0: Programming to Flash...", DEADLINE));
        std::filesystem::remove_all(ClassFolder() / "dev0");
        const CliOutcome outcome = cli.Finish(DEADLINE);

        EXPECT_EQ(outcome.exitStatus, 1) << outcome.err;
        const json device =
            c.mode.empty() ? ReportOf(outcome).at("devices").at(0) : json::parse(outcome.out);
        EXPECT_EQ(device.at("ok"), false);
        EXPECT_EQ(device.at("finalState").at("code"), STATE_CONNECT_ERROR);
        EXPECT_EQ(device.at("fileGroups").at(0).at("reply"), nullptr);
    }
}

// A device that takes the start of its stream and then no more data holds the write it is given:
// the reply limit ends it as one whose reply did not come; without a limit, Ctrl-C still ends the
// run at once.
TEST_F(DeviceFaultTest, ADeviceThatStopsTakingDataIsEndedByTheReplyLimitOrBySignal) {
    struct Case {
        const char* what;
        std::vector<std::string> limit;
        int exitStatus;
    };
    const Case cases[] = {
        {"with a reply limit", {"--reply-timeout", "0.3"}, 1},
        {"without one, stopped by Ctrl-C", {}, 130},
    };
    const auto image = PatternBytes(3 * CHUNK_SIZE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(root);
        MakeFolder("dev0", [](const auto& pipe) { ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0); });
        // The device: it opens its side of the stream, takes the opening of the first file and a
        // little of its data, and then no more.
        const UniqueFd stream(
            ::open((ClassFolder() / "dev0" / "PIPE01").c_str(), O_RDONLY | O_NONBLOCK));
        ASSERT_TRUE(stream.IsOpen());
        const StallingReader stalling(stream.Get(), STREAM_OPENING + 1000);
        std::vector<std::string> args = c.limit;
        args.push_back(WriteImage("a.bin", image));
        CliProcess cli(ArgsWith(args));
        if (c.exitStatus == 130) {
            // Once the chunk has gone into the pipe, the host's write waits for the device to read
            // it.
            ASSERT_TRUE(cli.WaitForError("port dev0: Send Image", DEADLINE));
            const int room = fcntl(stream.Get(), F_GETPIPE_SZ);
            ASSERT_LT(room, static_cast<int>(CHUNK_SIZE + NAME_FIELD_SIZE));
            ASSERT_TRUE(WaitUntil(
                [&] {
                    int queued = 0;
                    return ioctl(stream.Get(), FIONREAD, &queued) != 0 || queued >= room / 2;
                },
                DEADLINE));
            cli.Signal(SIGINT);
        }
        const CliOutcome outcome = cli.Finish(DEADLINE);

        EXPECT_EQ(outcome.exitStatus, c.exitStatus) << outcome.err;
        const json device = ReportOf(outcome).at("devices").at(0);
        EXPECT_EQ(device.at("ok"), false);
        EXPECT_EQ(device.at("finalState").at("code"), STATE_SEND_IMAGE);
        EXPECT_LT(device.at("bytesSent").get<std::uint64_t>(), image.size());
        if (c.exitStatus == 1) {
            EXPECT_EQ(device.at("replyTimedOut"), true);
            EXPECT_EQ(device.at("failure"), "the device took no data of 'a.bin' in time");
            EXPECT_EQ(device.at("errors"),
                      json({"the device took no data for 0.3 s; download stopped"}));
        } else {
            EXPECT_EQ(device.at("interrupted"), true);
        }
    }
}

TEST_F(DeviceFaultTest, ANinthDeviceIsLeftOutWithAWarning) {
    StartDevices(MAX_DEVICES + 1);

    const CliOutcome outcome = RunUnderDeadline({WriteImage("a.bin", PatternBytes(10))});

    EXPECT_EQ(outcome.exitStatus, 0) << outcome.err;
    EXPECT_THAT(outcome.err, HasSubstr("warning: 9 devices found; only the first 8 are written"));
    const json report = ReportOf(outcome);
    EXPECT_EQ(report.at("devicesFound"), 9);
    EXPECT_EQ(report.at("devicesTaken"), 8);
    EXPECT_EQ(report.at("devicesWaitedFor"), nullptr);
    EXPECT_THAT(report.at("warnings").dump(), HasSubstr("9 devices found"));
    EXPECT_TRUE(Received(8).empty());
}

}  // namespace
}  // namespace kestrel::testing
