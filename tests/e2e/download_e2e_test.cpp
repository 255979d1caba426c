// Whole downloads over the file form into simulated devices: every byte the devices keep is
// compared with the images, with their replies and the records' final states.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "download_bench.h"
#include "engine/messages.h"
#include "tests/support/test_bytes.h"
#include "tests/support/trace.h"

namespace kestrel::e2e {
namespace {

using kestrel::testing::DescribeDifference;
using kestrel::testing::PatternBytes;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Sends image files through a DownloadBench and checks what the simulated devices received,
// answered and logged. Each test follows one order: options with their faults, the bench, the
// slots, discovery, the start, then a wait; results are read only after it. The rows of Cases()
// feed the parameterised test, and the separate tests cover message boxes, a vanishing device, a
// stop and one device more than MAX_DEVICES.
struct Image {
    std::string name;
    Bytes bytes;
};

struct Received {
    std::string fileName;
    Bytes bytes;
};

struct DownloadCase {
    const char* name;
    // Called for each case without a check for emptiness, so a case without faults passes a
    // function that does nothing; an empty std::function would throw.
    std::function<void(sim::BootLoaderFaults&)> faults;
    std::vector<Image> images;  // written to the images folder first
    std::vector<std::string> slots;
    // Files in the order the device lists them, each name led by its group's number in two digits.
    // Groups count, not slots: a package in slot 0 takes 00 and 01, so the plain file in slot 1
    // arrives as 02_x.bin. A chain list is one group, so both its images begin with 00.
    std::vector<Received> received;
    // One reply per group, so a package brings two. A NAK does not end the download: the next
    // group still goes out.
    std::vector<std::string> replies;
    std::int32_t finalState;
};

void PrintTo(const DownloadCase& c, std::ostream* out) {
    *out << c.name;
}

// Takes the bytes of a half-open range. An end past the image is cut to its size, but the start is
// not, so it must not lie beyond that end. For a package of BOOT_PART_SIZE + 1000 bytes, the
// second part is its last 1000.
Bytes Part(const Bytes& bytes, std::size_t from, std::size_t to) {
    return Bytes(bytes.begin() + from, bytes.begin() + std::min(to, bytes.size()));
}

std::vector<DownloadCase> Cases() {
    const Bytes oneChunk = PatternBytes(CHUNK_SIZE, 1);
    const Bytes overChunk = PatternBytes(CHUNK_SIZE + 1, 2);
    const Bytes one = PatternBytes(1, 3);
    const Bytes package = PatternBytes(BOOT_PART_SIZE + 1000, 4);
    const Bytes boot = BinImage(0x80000000, {{0x80000000, 100}, {0x80001000, 3}}, 5);
    const Bytes os = BinImage(0x80100000, {{0x80100000, 2 * CHUNK_SIZE}}, 6);
    const auto none = [](sim::BootLoaderFaults&) {};
    return {
        {"PlainFilesAtChunkEdges",
         none,
         {{"a.nb0", oneChunk}, {"b.bin", overChunk}, {"c", one}},
         {"a.nb0", "b.bin", "c"},
         {{"00_a.nb0", oneChunk}, {"01_b.bin", overChunk}, {"02_c", one}},
         {"ACK", "ACK", "ACK"},
         STATE_ALL_DONE},
        {"AnEmptyFile",
         none,
         {{"empty.bin", {}}},
         {"empty.bin"},
         {{"00_empty.bin", {}}},
         {"ACK"},
         STATE_ALL_DONE},
        {"APackageThenAPlainFile",
         none,
         {{"os.pak", package}, {"x.bin", one}},
         {"os.pak", "x.bin"},
         {{"00_EBOOT.nb0", Part(package, 0, BOOT_PART_SIZE)},
          {"01_NK.bin", Part(package, BOOT_PART_SIZE, package.size())},
          {"02_x.bin", one}},
         {"ACK", "ACK", "ACK"},
         STATE_ALL_DONE},
        {"AChainListOfBinImages",
         none,
         {{"chain.lst", testing::AsBytes("+boot.bin\r\nos.main.bin\r\n")},
          {"boot.bin", boot},
          {"os.main.bin", os}},
         {"chain.lst"},
         {{"00_chain.lst.0_boot", boot}, {"00_chain.lst.1_os", os}},
         {"ACK"},
         STATE_ALL_DONE},
        {"NakOnOneGroup",
         [](sim::BootLoaderFaults& faults) { faults.nakGroup = 1; },
         {{"a", one}, {"b", overChunk}, {"c", oneChunk}},
         {"a", "b", "c"},
         {{"00_a", one}, {"01_b", overChunk}, {"02_c", oneChunk}},
         {"ACK", "NAK", "ACK"},
         STATE_ALL_DONE},
        {"RepliesInPiecesAfterGarbage",
         [](sim::BootLoaderFaults& faults) { faults.splitReply = faults.garbageReply = true; },
         {{"a", one}, {"b", overChunk}},
         {"a", "b"},
         {{"00_a", one}, {"01_b", overChunk}},
         {"ACK", "ACK"},
         STATE_ALL_DONE},
        {"AMissingImageFileEndsTheDownload",
         none,
         {{"a", oneChunk}, {"c", one}},
         {"a", "missing", "c"},
         {{"00_a", oneChunk}},
         {"ACK"},
         STATE_FILE_OPEN_ERROR},
    };
}

class Downloads : public ::testing::TestWithParam<DownloadCase> {};

TEST_P(Downloads, ArriveByteForByte) {
    const DownloadCase& c = GetParam();
    sim::SimulatorOptions options;
    // The bench is built from these options on the next line, so the faults must be set first.
    c.faults(options.faults);
    DownloadBench bench(options);
    for (const auto& image : c.images) {
        bench.Image(image.name, image.bytes);
    }
    std::vector<std::string> slots;
    for (const auto& name : c.slots) {
        slots.push_back(bench.ImagePath(name));
    }
    bench.SetSlots(slots);
    ASSERT_EQ(bench.Discover(), 1);

    bench.StartDownloads();
    bench.WaitForDownloads();

    EXPECT_EQ(bench.State(0), c.finalState);
    EXPECT_EQ(bench.Replies(0), c.replies);
    std::vector<std::string> names;
    for (const auto& received : c.received) {
        names.push_back(received.fileName);
        EXPECT_EQ(DescribeDifference(bench.Received(0, received.fileName), received.bytes), "")
            << received.fileName;
    }
    // The loop compares just the expected files; this ordered list also fails on an extra one,
    // such as a file sent after a missing image.
    EXPECT_THAT(bench.ReceivedNames(0), ElementsAreArray(names));
}

// GoogleTest builds the test names from these, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(EndToEnd, Downloads, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// One missing file brings two boxes, in this order. It is the only slot, so no group reaches the
// device and its log stays empty.
TEST(EndToEnd, AMissingImageShowsBothBoxes) {
    DownloadBench bench({});
    bench.SetSlots({bench.ImagePath("missing")});
    ASSERT_EQ(bench.Discover(), 1);
    bench.StartDownloads();
    bench.WaitForDownloads();

    EXPECT_EQ(bench.State(0), STATE_FILE_OPEN_ERROR);
    EXPECT_THAT(bench.Boxes(),
                ElementsAre(testing::trace::ErrorBox(0, TEXT_CANNOT_OPEN_FILE, TITLE_FILE_ERROR),
                            testing::trace::ErrorBox(0, TEXT_CANNOT_OPEN_ROM, TITLE_FILE_ERROR)));
    EXPECT_THAT(bench.Log(0), IsEmpty());
}

TEST(EndToEnd, ADeviceThatVanishesEndsItsDownloadWithTheConnectError) {
    const Bytes image = PatternBytes(3 * CHUNK_SIZE, 7);
    sim::SimulatorOptions options;
    // The device goes away ten bytes into the second of three chunks. The count covers image data
    // alone, so exactly the first CHUNK_SIZE + 10 bytes of big.bin must have been kept.
    options.faults.vanishAfter = CHUNK_SIZE + 10;
    DownloadBench bench(options);
    bench.SetSlots({bench.Image("big.bin", image), bench.Image("next.bin", image)});
    ASSERT_EQ(bench.Discover(), 1);

    bench.StartDownloads();
    // No stop: the failed write ends the download.
    bench.WaitForDownloads();
    // The end of the download does not show that the device has logged the broken group, so the
    // log gets its own wait before it is read.
    bench.WaitForLoggedGroups(0, 1);

    EXPECT_FALSE(std::filesystem::exists(bench.DevicePath(0)));
    EXPECT_EQ(bench.State(0), STATE_CONNECT_ERROR);
    EXPECT_THAT(bench.Boxes(), ElementsAre(testing::trace::ErrorBox(0, TEXT_DEVICE_WENT_AWAY,
                                                                    TITLE_CONNECT_ERROR)));
    EXPECT_EQ(DescribeDifference(bench.Received(0, "00_big.bin"), Part(image, 0, CHUNK_SIZE + 10)),
              "");
    const auto log = bench.Log(0);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["complete"], false);
}

TEST(EndToEnd, AStopWhileAReplyIsAwaitedEndsTheDownload) {
    const Bytes image = PatternBytes(1000, 8);
    sim::SimulatorOptions options;
    options.faults.silent = true;
    DownloadBench bench(options);
    bench.SetSlots({bench.Image("a.bin", image), bench.Image("b.bin", image)});
    ASSERT_EQ(bench.Discover(), 1);

    bench.StartDownloads();
    // The silent device takes the data but never answers, so the download stays in this state
    // until stopped. A stop before it could cut a.bin short, and the comparison of its bytes would
    // fail.
    bench.WaitForState(0, STATE_PROGRAMMING);
    bench.StopDownloads();
    bench.WaitForLoggedGroups(0, 1);

    // A stop is no failure: the state stays where it was, and b.bin is never begun.
    EXPECT_EQ(bench.State(0), STATE_PROGRAMMING);
    EXPECT_EQ(bench.Received(0, "00_a.bin"), image);
    EXPECT_THAT(bench.ReceivedNames(0), ElementsAre("00_a.bin"));
    EXPECT_THAT(bench.Replies(0), ElementsAre(""));
}

TEST(EndToEnd, EightOfNineDevicesDownloadAtOnce) {
    const Bytes package = PatternBytes(BOOT_PART_SIZE + 5, 9);
    const Bytes plain = PatternBytes(2 * CHUNK_SIZE + 7, 10);
    sim::SimulatorOptions options;
    options.count = MAX_DEVICES + 1;
    DownloadBench bench(options);
    bench.SetSlots({bench.Image("os.pak", package), bench.Image("app.bin", plain)});
    ASSERT_EQ(bench.Discover(), MAX_DEVICES);

    bench.StartDownloads();
    bench.WaitForDownloads();

    for (int device = 0; device < MAX_DEVICES; ++device) {
        SCOPED_TRACE(device);
        // Rows follow the device numbers: row 3 must be dev3, in the same folder as row 0's
        // device.
        EXPECT_EQ(bench.DevicePath(device),
                  std::filesystem::path(bench.DevicePath(0)).parent_path() /
                      ("dev" + std::to_string(device)));
        EXPECT_EQ(bench.State(device), STATE_ALL_DONE);
        EXPECT_THAT(bench.Replies(device), ElementsAre("ACK", "ACK", "ACK"));
        EXPECT_EQ(DescribeDifference(bench.Received(device, "00_EBOOT.nb0"),
                                     Part(package, 0, BOOT_PART_SIZE)),
                  "");
        EXPECT_EQ(DescribeDifference(bench.Received(device, "01_NK.bin"),
                                     Part(package, BOOT_PART_SIZE, package.size())),
                  "");
        EXPECT_EQ(DescribeDifference(bench.Received(device, "02_app.bin"), plain), "");
    }
    // Indexes start at 0, so this is the one device that discovery left out; nothing may have been
    // sent to it.
    EXPECT_THAT(bench.Log(MAX_DEVICES), IsEmpty());
}

}  // namespace
}  // namespace kestrel::e2e
