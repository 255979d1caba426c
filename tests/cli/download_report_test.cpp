// The JSON report of real runs against simulated devices, field by field: plain files, a package,
// a chain list, a "NAK", a silent device and a device that vanishes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "cli_bench.h"
#include "engine/constants.h"
#include "engine/download_state.h"
#include "engine/messages.h"
#include "engine/reversible_text.h"
#include "tests/report/report_digest.h"
#include "tests/support/test_bytes.h"

namespace kestrel::testing {
namespace {

using nlohmann::json;
using ::testing::ElementsAre;

// Stream bytes of the header and file count, and of one file group around its data.
constexpr std::uint64_t STREAM_START = 4 + 4;
// The name field and the 4-byte length go ahead of a group's data, the 4-byte checksum behind it.
// Replies travel the other way, so they add nothing to the bytesSent sums built from this.
constexpr std::uint64_t GROUP_FRAME = NAME_FIELD_SIZE + 4 + 4;

// Tests start the simulated devices with their faults first, run the program to its end, and then
// read its JSON report. Where the data itself matters, they also read the simulator's own record
// of what arrived, so the host's account is held against the device's.
class DownloadReportTest : public CliBench {
protected:
    // A group as the report must show it; its seconds are only checked to be there.
    static void ExpectGroup(const json& group, int slot, const std::string& name,
                            std::uint32_t length, const json& checksum, const json& reply) {
        SCOPED_TRACE(name);
        EXPECT_EQ(group.at("slot"), slot);
        EXPECT_EQ(group.at("name"), name);
        // This is the length announced for the group, not the bytes that went out: a download cut
        // short still shows the full length, and a chain list shows the length of its list text.
        EXPECT_EQ(group.at("length"), length);
        // Checksum and reply are taken as json so that a caller can pass nullptr for a group that
        // ended before it had one. A silent device leaves a checksum and a null reply; a device
        // gone in the middle of the data leaves both null.
        EXPECT_EQ(group.at("checksum"), checksum);
        EXPECT_EQ(group.at("reply"), reply);
        EXPECT_TRUE(group.at("seconds").is_number());
        // Five compared values and the seconds make six keys. A key added to the group in the
        // report fails here until it is checked above as well.
        EXPECT_EQ(group.size(), 6u);
    }
    // The device's checksums as the simulator received them, group by group.
    std::vector<json> ReceivedChecksums(int device) const {
        // One entry for each group the simulator recorded, in the order of its record, so a
        // missing or extra group shows up as a different length.
        std::vector<json> checksums;
        for (const json& line : Received(device)) {
            checksums.push_back(line.at("checksumReceived"));
        }
        return checksums;
    }
};

// The full success case, and the one that pins the complete set of keys of a device's report. The
// later tests check only the fields that their own case changes.
TEST_F(DownloadReportTest, PlainFilesWrittenIntoTwoDevices) {
    StartDevices(2);
    // One byte more than a chunk, 65530 + 1 = 65531, so the file cannot go out as a single chunk,
    // while the second file fits well inside one.
    const auto a = PatternBytes(CHUNK_SIZE + 1, 1);
    const auto b = PatternBytes(100, 2);
    const std::string aPath = WriteImage("a.bin", a);
    const std::string bPath = WriteImage("b.nb0", b);

    const CliOutcome outcome = Run({aPath, bPath});

    ASSERT_EQ(outcome.exitStatus, 0) << outcome.err;
    const json report = ReportOf(outcome);
    const std::regex stamp(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");
    EXPECT_EQ(report.at("program"), "kestrel-cli");
    EXPECT_TRUE(report.at("version").is_string());
    EXPECT_TRUE(std::regex_match(report.at("started").get<std::string>(), stamp));
    EXPECT_TRUE(std::regex_match(report.at("ended").get<std::string>(), stamp));
    // Both stamps are compared as text. That gives the order in time only because the pattern
    // above fixes the width of every field and both end in "Z".
    EXPECT_GE(report.at("ended"), report.at("started"));
    EXPECT_TRUE(report.at("seconds").is_number());
    EXPECT_EQ(report.at("pace"), PACE);
    // Null stands for a run without the --reply-timeout option; with the option, the number given
    // appears here.
    EXPECT_EQ(report.at("replyTimeout"), nullptr);
    EXPECT_EQ(report.at("exitStatus"), 0);
    EXPECT_EQ(report.at("interrupted"), false);
    EXPECT_EQ(report.at("refusal"), nullptr);
    EXPECT_EQ(report.at("warnings"), json::array());
    EXPECT_EQ(report.at("errors"), json::array());
    // The whole array is compared at once, so an extra key in an image's entry fails too. The
    // paths are pasted into JSON text unescaped, which works only while the test folder's path has
    // no quote or backslash.
    EXPECT_EQ(report.at("images"),
              json::parse(R"([{"path": ")" + aPath + R"(", "size": 65531, "sha256": ")" +
                          DigestOf(a) + R"(", "slot": 0, "kind": "plain"},
                              {"path": ")" +
                          bPath + R"(", "size": 100, "sha256": ")" + DigestOf(b) +
                          R"(", "slot": 1, "kind": "plain"}])"));

    const json& deviceReports = report.at("devices");
    ASSERT_EQ(deviceReports.size(), 2u);
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        const json& device = deviceReports[row];
        EXPECT_EQ(device.at("row"), row);
        EXPECT_EQ(device.at("form"), "file");
        // Rows must follow the order of the bench's device paths; the port name and the received
        // checksums below are looked up by the same index.
        EXPECT_EQ(device.at("devicePath"), devices->DevicePaths()[row]);
        EXPECT_EQ(device.at("usbPortPath"), nullptr);
        EXPECT_EQ(device.at("port"), "dev" + std::to_string(row));
        EXPECT_EQ(device.at("serial"), nullptr);
        EXPECT_EQ(device.at("place"), device.at("port"));
        EXPECT_EQ(device.at("ok"), true);
        EXPECT_EQ(device.at("failure"), nullptr);
        ASSERT_EQ(device.at("fileGroups").size(), 2u);
        ExpectGroup(device["fileGroups"][0], 0, "a.bin", 65531, ByteSum(a), "ACK");
        ExpectGroup(device["fileGroups"][1], 1, "b.nb0", 100, ByteSum(b), "ACK");
        EXPECT_EQ(device.at("finalState"),
                  json({{"code", 11}, {"text", "All Files Download Complete"}}));
        EXPECT_EQ(device.at("lastState"), device.at("finalState"));
        EXPECT_EQ(device.at("replyTimedOut"), false);
        EXPECT_EQ(device.at("interrupted"), false);
        // Worked out: 8 for the start, two frames of NAME_FIELD_SIZE + 8, and 65531 + 100 of data,
        // which makes 65655 + 2 * NAME_FIELD_SIZE.
        EXPECT_EQ(device.at("bytesSent"), STREAM_START + 2 * GROUP_FRAME + a.size() + b.size());
        EXPECT_TRUE(device.at("seconds").is_number());
        EXPECT_TRUE(device.at("startedAt").is_string());
        EXPECT_TRUE(device.at("endedAt").is_string());
        EXPECT_EQ(device.at("errors"), json::array());
        EXPECT_EQ(device.at("warnings"), json::array());
        // The twenty keys are the ones checked in this loop, so a new field of the device's report
        // has to be added here before the test passes again.
        EXPECT_EQ(device.size(), 20u);
        EXPECT_THAT(ReceivedChecksums(row), ElementsAre(ByteSum(a), ByteSum(b)));
    }
}

// A package is one image but two groups: its first BOOT_PART_SIZE bytes go out as "EBOOT.nb0" and
// the rest as "NK.bin", both under slot 0.
TEST_F(DownloadReportTest, APackageIsTwoGroupsWithARunningChecksum) {
    StartDevices(1);
    const auto package = PatternBytes(BOOT_PART_SIZE + 1000, 3);
    // A view into package, not a copy: package must stay alive and unchanged as long as boot is
    // used.
    const std::span<const std::uint8_t> boot(package.data(), BOOT_PART_SIZE);

    const CliOutcome outcome = Run({WriteImage("os.pak", package)});

    ASSERT_EQ(outcome.exitStatus, 0) << outcome.err;
    const json report = ReportOf(outcome);
    EXPECT_EQ(report.at("images")[0].at("kind"), "package");
    EXPECT_EQ(report.at("images")[0].at("sha256"), DigestOf(package));
    const json& device = report.at("devices")[0];
    ASSERT_EQ(device.at("fileGroups").size(), 2u);
    ExpectGroup(device["fileGroups"][0], 0, "EBOOT.nb0", BOOT_PART_SIZE, ByteSum(boot), "ACK");
    // The length covers only this group's 1000 bytes, but the checksum sums the whole package: it
    // runs on from the boot part instead of starting again at zero.
    ExpectGroup(device["fileGroups"][1], 0, "NK.bin", 1000, ByteSum(package), "ACK");
    EXPECT_EQ(device.at("finalState").at("code"), 11);
    EXPECT_EQ(device.at("bytesSent"), STREAM_START + 2 * GROUP_FRAME + package.size());
    EXPECT_EQ(device.at("ok"), true);
    EXPECT_THAT(ReceivedChecksums(0), ElementsAre(ByteSum(boot), ByteSum(package)));
}

TEST_F(DownloadReportTest, AChainListIsOneGroupAnnouncedWithTheListsLength) {
    StartDevices(1);
    const auto first = ReadableBinImage(0x80000000, 300, 4);
    const auto second = ReadableBinImage(0x80100000, CHUNK_SIZE, 5);
    // The list is 10 + 9 = 19 bytes long, counting the "+" and the line ends. None of these belong
    // to a file name: the first entry is reported as plain "nk1.bin", found in the folder of the
    // list.
    const std::string list = "+nk1.bin\r\nnk2.bin\r\n";
    WriteImage("nk1.bin", first);
    WriteImage("nk2.bin", second);
    const std::string listPath = WriteImage("chain.lst", AsBytes(list));

    const CliOutcome outcome = Run({listPath});

    ASSERT_EQ(outcome.exitStatus, 0) << outcome.err;
    const json report = ReportOf(outcome);
    const json& image = report.at("images")[0];
    EXPECT_EQ(image.at("kind"), "chain list");
    EXPECT_EQ(image.at("size"), list.size());
    ASSERT_EQ(image.at("listed").size(), 2u);
    EXPECT_EQ(image["listed"][0], json({{"path", dir.PathOf("images/nk1.bin")},
                                        {"size", first.size()},
                                        {"sha256", DigestOf(first)},
                                        {"name", "nk1.bin"}}));
    EXPECT_EQ(image["listed"][1].at("sha256"), DigestOf(second));

    const json& device = report.at("devices")[0];
    ASSERT_EQ(device.at("fileGroups").size(), 1u);
    const auto received = ReceivedChecksums(0);
    ASSERT_EQ(received.size(), 1u);
    // The expected checksum is the one the device received, so this shows that host and device
    // agree on it, not that its value was worked out separately.
    ExpectGroup(device["fileGroups"][0], 0, "chain.lst", list.size(), received[0], "ACK");
    // The announced 19 bytes are no term of this sum. The group really carries a region entry for
    // each listed file and both files whole, far more than its length field says.
    EXPECT_EQ(device.at("bytesSent"), STREAM_START + GROUP_FRAME + 7 + 4 + 4 +
                                          2 * REGION_ENTRY_SIZE + first.size() + second.size());
    EXPECT_EQ(device.at("ok"), true);
}

// NakTo counts files from zero, so the first file is refused and the second accepted. One refusal
// is enough for exit status 1 and a device that is not ok, whatever follows it.
TEST_F(DownloadReportTest, ANakIsReportedAndTheNextFileStillSent) {
    StartDevices(1, NakTo(0));
    const auto a = PatternBytes(10, 6);
    const auto b = PatternBytes(20, 7);

    const CliOutcome outcome = Run({WriteImage("a.bin", a), WriteImage("b.bin", b)});

    EXPECT_EQ(outcome.exitStatus, 1) << outcome.err;
    const json report = ReportOf(outcome);
    EXPECT_EQ(report.at("exitStatus"), 1);
    const json& device = report.at("devices")[0];
    ASSERT_EQ(device.at("fileGroups").size(), 2u);
    ExpectGroup(device["fileGroups"][0], 0, "a.bin", 10, ByteSum(a), "NAK");
    ExpectGroup(device["fileGroups"][1], 1, "b.bin", 20, ByteSum(b), "ACK");
    // The row's last words: the failure, not the state the download went on to.
    EXPECT_EQ(device.at("finalState"), json({{"code", 16}, {"text", "Flash Program Error !"}}));
    EXPECT_EQ(device.at("lastState"),
              json({{"code", 11}, {"text", "All Files Download Complete"}}));
    EXPECT_EQ(device.at("ok"), false);
    EXPECT_EQ(device.at("failure"), "\"NAK\" for 'a.bin'");
    // A "NAK" is a regular answer and shows up in failure alone; a reply that is neither "ACK" nor
    // "NAK" also adds an entry to errors.
    EXPECT_EQ(device.at("errors"), json::array());
}

// Stray bytes before each "ACK": the first three bytes after a checksum are the reply, so each
// file fails with what the device said, and the "ACK" behind them is never taken for one.
TEST_F(DownloadReportTest, AReplyThatIsNeitherAckNorNakFailsItsFileWithTheBytesKept) {
    sim::BootLoaderFaults garbage;
    garbage.garbageReply = true;
    StartDevices(1, garbage);
    const auto a = PatternBytes(10, 6);

    const CliOutcome outcome = Run({WriteImage("a.bin", a)});

    EXPECT_EQ(outcome.exitStatus, 1) << outcome.err;
    const json report = ReportOf(outcome);
    const json& device = report.at("devices")[0];
    // The expected reply below is built with an explicit length of 3 because its first byte is
    // zero: without the length the string would end there and be empty.
    ASSERT_EQ(device.at("fileGroups").size(), 1u);
    // The record keeps the bytes as they came; its texts show them escaped.
    ExpectGroup(device["fileGroups"][0], 0, "a.bin", 10, ByteSum(a), std::string("\0\x7F?", 3));
    // The doubled backslashes make this nine visible characters, the escaped form of the three
    // bytes, not the bytes themselves.
    const std::string shown = "\\x00\\x7F?";
    EXPECT_EQ(device.at("finalState"), json({{"code", 16}, {"text", "Flash Program Error !"}}));
    EXPECT_EQ(device.at("ok"), false);
    EXPECT_EQ(OriginalBytes(device.at("failure").get<std::string>()),
              "\"" + shown + "\" for 'a.bin', neither \"ACK\" nor \"NAK\"");
    const std::string box =
        std::string(TITLE_CONNECT_ERROR) + ": " + Filled(TEXT_NOT_A_REPLY, {shown});
    ASSERT_EQ(device.at("errors").size(), 1u);
    EXPECT_EQ(OriginalBytes(device.at("errors")[0].get<std::string>()), box);
    EXPECT_THAT(RowLines(outcome.err, 0), ::testing::Contains(box));
}

// A limit counted from the sending of the checksum would run out at 100 ms, before the host's
// first read at 300 ms, and a good reply would be lost. RunCli is called with its own arguments
// here because the case needs a different pace from the bench's.
TEST_F(DownloadReportTest, TheReplyTimeoutCountsFromTheFirstReadSoAReplyThatCameIsTaken) {
    StartDevices(1);
    // The host's pause before it reads is 300 ms at this pace, longer than the timeout.
    const CliOutcome outcome =
        RunCli({"--device-root", root, "--no-usb", "--pace", "0.3", "--json", "-",
                "--reply-timeout", "0.1", WriteImage("a.bin", PatternBytes(10))});

    EXPECT_EQ(outcome.exitStatus, 0) << outcome.err;
    const json report = ReportOf(outcome);
    const json& device = report.at("devices")[0];
    EXPECT_EQ(device.at("replyTimedOut"), false);
    EXPECT_EQ(device.at("fileGroups")[0].at("reply"), "ACK");
}

// The stream goes out complete, checksum included, and only the answer is missing, so bytesSent is
// the full sum and the reply alone is null.
TEST_F(DownloadReportTest, ASilentDeviceIsStoppedAfterTheReplyTimeout) {
    StartDevices(1, Silent());
    const auto a = PatternBytes(1000, 8);

    const CliOutcome outcome = Run({"--reply-timeout", "0.2", WriteImage("a.bin", a)});

    EXPECT_EQ(outcome.exitStatus, 1) << outcome.err;
    const json report = ReportOf(outcome);
    EXPECT_EQ(report.at("replyTimeout"), 0.2);
    const json& device = report.at("devices")[0];
    ASSERT_EQ(device.at("fileGroups").size(), 1u);
    ExpectGroup(device["fileGroups"][0], 0, "a.bin", 1000, ByteSum(a), nullptr);
    // A stopped download keeps the last state it published; its row tells why it stopped.
    EXPECT_EQ(device.at("finalState"), json({{"code", 14}, {"text", "Reply Timeout !"}}));
    // Same code as the final state but another text: the code stays that of the reply wait, and
    // only the row's wording changes to the timeout.
    EXPECT_EQ(device.at("lastState"), json({{"code", 14}, {"text", "Programming to Flash..."}}));
    EXPECT_EQ(device.at("replyTimedOut"), true);
    EXPECT_EQ(device.at("interrupted"), false);
    EXPECT_EQ(device.at("ok"), false);
    EXPECT_EQ(device.at("failure"), "no reply to 'a.bin' in time");
    EXPECT_EQ(device.at("errors"), json({"no reply within 0.2 s; download stopped"}));
    EXPECT_EQ(device.at("bytesSent"), STREAM_START + GROUP_FRAME + a.size());
}

// The download stops inside the first file's data, so there is no checksum, no reply and no group
// for the second file.
TEST_F(DownloadReportTest, AVanishedDeviceEndsWithTheConnectErrorCountingOnlyWhatItTook) {
    StartDevices(1, VanishAfter(1000));
    // Eight chunks are 524240 bytes, far more than device and pipe can hold together, so the host
    // is still sending when the device goes. The limit checked below is 196590 bytes, above the
    // 131072 of two times 64 KiB.
    const auto a = PatternBytes(8 * CHUNK_SIZE, 9);

    // No reply timeout: the vanished device alone ends the download.
    const CliOutcome outcome = Run({WriteImage("a.bin", a), WriteImage("b.bin", PatternBytes(5))});

    EXPECT_EQ(outcome.exitStatus, 1) << outcome.err;
    const json report = ReportOf(outcome);
    const json& device = report.at("devices")[0];
    ASSERT_EQ(device.at("fileGroups").size(), 1u);
    ExpectGroup(device["fileGroups"][0], 0, "a.bin", 8 * CHUNK_SIZE, nullptr, nullptr);
    EXPECT_EQ(device.at("finalState").at("code"), STATE_CONNECT_ERROR);
    EXPECT_EQ(device.at("replyTimedOut"), false);
    EXPECT_EQ(device.at("ok"), false);
    // What the device and its pipe took before it went (at most a read and a pipe's room of
    // 64 KiB each), never the whole file.
    EXPECT_LT(device.at("bytesSent").get<std::uint64_t>(), 3u * CHUNK_SIZE);
    const std::string box =
        std::string(TITLE_CONNECT_ERROR) + ": " + std::string(TEXT_DEVICE_WENT_AWAY);
    EXPECT_THAT(device.at("errors"), ElementsAre(box));
    // Its failure, in the report and on its FAILED line, says that it went away.
    const std::string failure = box + " (ended at \"Connect Error !\")";
    EXPECT_EQ(device.at("failure"), failure);
    // Only the end of the line is matched, since the row's line puts words of its own in front of
    // the failure.
    EXPECT_THAT(RowLines(outcome.err, 0), ::testing::Contains(::testing::EndsWith(failure)));
}

}  // namespace
}  // namespace kestrel::testing
