// Downloads of chain lists: the region announcement, the listed images' data under one running
// checksum, and what ends such a download.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/constants.h"
#include "engine/image_file.h"
#include "engine/messages.h"
#include "tests/engine/expected_download.h"
#include "tests/support/download_harness.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_bytes.h"
#include "tests/support/trace.h"

namespace kestrel::testing {
namespace {

using namespace std::chrono_literals;

// Runs downloads of chain lists against a scripted link and compares two views of each run: the
// trace of states, writes, pauses and boxes, and the exact bytes written. The fixture puts a list
// in slot 0 and its images in the same folder; a test then scripts the reply if one will be
// awaited, calls Run and builds its expectations from the same harness. Refusals fall into groups
// by how far the stream got: some lists are turned down before their name is sent, some after
// their length, and some end only when a listed image's turn comes.
constexpr std::string_view FOLDER = "not a regular file (a folder)";

// Puts region entries end to end in list order, the form in which the announcement and its
// checksum take them.
std::vector<std::uint8_t> Joined(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> joined;
    for (const auto& part : parts) {
        joined.insert(joined.end(), part.begin(), part.end());
    }
    return joined;
}

// Tests build on two folders' worth of state: files under img in the temporary directory, and the
// harness whose slot 0 points at the list there.
class ChainListDownloadTest : public ::testing::Test {
protected:
    // The list goes in slot 0; its images beside it.
    std::string List(std::string_view text) {
        const std::string path = dir.Write("img/chain.lst", text);
        h.owner.SetSlotPath(0, path);
        return path;
    }
    // Hands the bytes back so that a test can expect in the stream exactly what it wrote to disk.
    std::vector<std::uint8_t> Image(const std::string& name, std::vector<std::uint8_t> bytes) {
        dir.Write("img/" + name, bytes);
        return bytes;
    }
    // Region signature, checksum, count and entries, in four writes with no pause between.
    ExpectedTrace& Announcement(ExpectedTrace& trace, std::size_t count) {
        // Extends the trace it is given and returns the same object for chaining. It takes a
        // reference, so callers keep a named ExpectedTrace that outlives the chain.
        return trace.State(STATE_SEND_REGION_INFO)
            .Write(7)
            .Write(4)
            .Write(4)
            .Write(count * REGION_ENTRY_SIZE);
    }

    // Declared before the harness and so destroyed after it: the files outlast whatever the
    // harness holds.
    TempDir dir;
    DownloadHarness h;
};

TEST_F(ChainListDownloadTest, ListWithNoNamesAnnouncesAnEmptyTableAndSendsNoData) {
    List("+");
    h.links.ScriptReads({Reply("ACK")});

    h.Run();

    ExpectedTrace expected(h);
    Announcement(expected.Opening().NameAndLength(), 0).ChecksumAndAck().Closing();
    EXPECT_EQ(DownloadTrace(h.log), expected.Lines());
    // After the header come the number of files in the download, the list's name and the list's
    // length, here 1 for the lone "+". The closing 0 is the checksum of a group with no entries
    // and no data.
    const auto stream = ExpectedStream()
                            .Header()
                            .Number(1)
                            .Name("chain.lst")
                            .Number(1)
                            .RegionAnnouncement({})
                            .Number(0)
                            .Stream();
    EXPECT_EQ(DescribeDifference(h.log.WrittenBytes(), stream), "");
}

// The list is 9 bytes: the plus sign, six for NK.bin and two for the line end. Its entry carries
// the start and length from the image's header and the name without its extension. The image takes
// 215 bytes, the 15 of its header and the 200 asked for.
TEST_F(ChainListDownloadTest, ListWithOneNameSendsItsEntryThenItsImageUnderTheRegionChecksum) {
    List("+NK.bin\r\n");
    const auto image = Image("NK.bin", BinImage(0x80001000, 0x00345678, 200, 4));
    h.links.ScriptReads({Reply("ACK")});

    h.Run();

    ExpectedTrace expected(h);
    Announcement(expected.Opening().NameAndLength(), 1)
        .Data(image.size(), STATE_SEND_CHAIN_IMAGE)
        .ChecksumAndAck()
        .Closing();
    EXPECT_EQ(DownloadTrace(h.log), expected.Lines());
    const auto entries = RegionEntryBytes(0x80001000, 0x00345678, "NK");
    // The final checksum runs on from the entries into the image; neither the list's own text nor
    // the signature, checksum and count ahead of the entries are part of it.
    const auto stream = ExpectedStream()
                            .Header()
                            .Number(1)
                            .Name("chain.lst")
                            .Number(9)
                            .RegionAnnouncement(entries)
                            .Bytes(image)
                            .Number(ByteSum(entries) + ByteSum(image))
                            .Stream();
    EXPECT_EQ(DescribeDifference(h.log.WrittenBytes(), stream), "");
}

TEST_F(ChainListDownloadTest, ListWithTwoNamesSendsBothImagesEachByItsOwnChunks) {
    List("+NK.bin\r\nEBOOT.nb0\r\n");
    // The smallest image that walks: its header and its closing record.
    const auto shortImage = Image("NK.bin", BinImage(0xFF030201, 0xFFFFFFFF, 12));
    ASSERT_EQ(shortImage.size(), 27u);
    // The 15 header bytes are taken off so that the whole file is 65530 bytes long.
    const auto fullImage = Image("EBOOT.nb0", BinImage(0x1000, 0x2000, 65530 - 15, 9));
    h.links.ScriptReads({Reply("ACK")});

    h.Run();

    // One Data step for each image: the second starts a chunk of its own instead of filling up the
    // 27 bytes of the first.
    ExpectedTrace expected(h);
    Announcement(expected.Opening().NameAndLength(), 2)
        .Data(27, STATE_SEND_CHAIN_IMAGE)
        .Data(65530, STATE_SEND_CHAIN_IMAGE)
        .ChecksumAndAck()
        .Closing();
    EXPECT_EQ(DownloadTrace(h.log), expected.Lines());
    const auto entries = Joined({RegionEntryBytes(0xFF030201, 0xFFFFFFFF, "NK"),
                                 RegionEntryBytes(0x1000, 0x2000, "EBOOT")});
    // The length 20 is 1 for the plus sign, 8 for the first name with its line end and 11 for the
    // second.
    const auto stream = ExpectedStream()
                            .Header()
                            .Number(1)
                            .Name("chain.lst")
                            .Number(20)
                            .RegionAnnouncement(entries)
                            .Bytes(shortImage)
                            .Bytes(fullImage)
                            .Number(ByteSum(entries) + ByteSum(shortImage) + ByteSum(fullImage))
                            .Stream();
    EXPECT_EQ(DescribeDifference(h.log.WrittenBytes(), stream), "");
}

TEST_F(ChainListDownloadTest, EachListedImagePublishesItsEntryNamesAndLengthBeforeItsState) {
    List("+NK.bin\r\nEBOOT.nb0\r\n");
    Image("NK.bin", BinImage(1, 2, 30));
    Image("EBOOT.nb0", BinImage(3, 4, 50));
    h.links.ScriptReads({Reply("ACK")});

    h.Run();

    // Each image is its 15-byte header plus the size asked for: 30 gives 45 and 50 gives 65.
    const std::vector<std::uint32_t> lengths = {45, 65};
    int listedSeen = 0;
    for (const ContextSnapshot& seen : h.observer.Snapshots()) {
        if (seen.state == STATE_SEND_FILE_NAME || seen.state == STATE_SEND_LENGTH) {
            // While the name and length go out, the published length is still that of the list, 20
            // bytes, not of an image.
            EXPECT_EQ(seen.fileLength, 20u);
        }
        if (seen.state == STATE_SEND_CHAIN_IMAGE) {
            // Fatal, because the names are dereferenced next.
            ASSERT_NE(seen.chainNames, nullptr);
            EXPECT_EQ(*seen.chainNames, (ChainNames{"NK.bin", "EBOOT.nb0"}));
            EXPECT_EQ(seen.chainEntry, listedSeen);
            EXPECT_EQ(seen.fileLength, lengths[static_cast<std::size_t>(listedSeen)]);
            ++listedSeen;
        }
    }
    // Without this the loop would also pass if no snapshot showed the state.
    EXPECT_EQ(listedSeen, 2);
    // The slot ends up showing the size of the last image sent, not the list's or a total.
    EXPECT_EQ(h.owner.SlotSize(0), 65u);
}

// The image is a std::string rather than a C string so that a case can give its length explicitly.
struct BadImageCase {
    const char* what;
    std::string image;
};

class BadBinHeaderTest : public ChainListDownloadTest,
                         public ::testing::WithParamInterface<BadImageCase> {};

// An image without the BIN signature does not end the download. The box appears while the table is
// being prepared, before the announcement; the entry is still counted and sent as zeros, and the
// image follows as it is. Zeros add nothing, so the checksum equals the image's byte sum alone.
TEST_P(BadBinHeaderTest, EntryStaysZeroAfterTheBoxAndTheImageIsStillSent) {
    List("+NK.bin\r\n");
    const auto image = Image("NK.bin", AsBytes(GetParam().image));
    h.links.ScriptReads({Reply("ACK")});

    h.Run();

    ExpectedTrace expected(h);
    expected.Opening().NameAndLength().ApplicationBox(TEXT_BIN_MAGIC_INVALID);
    Announcement(expected, 1).Data(image.size(), STATE_SEND_CHAIN_IMAGE).ChecksumAndAck().Closing();
    EXPECT_EQ(DownloadTrace(h.log), expected.Lines());
    const std::vector<std::uint8_t> zeroEntry(REGION_ENTRY_SIZE, 0);
    const auto stream = ExpectedStream()
                            .Header()
                            .Number(1)
                            .Name("chain.lst")
                            .Number(9)
                            .RegionAnnouncement(zeroEntry)
                            .Bytes(image)
                            .Number(ByteSum(image))
                            .Stream();
    EXPECT_EQ(DescribeDifference(h.log.WrittenBytes(), stream), "");
}

// The first case has the full 15 bytes of a header and differs from a good one only in the seventh
// byte, where the signature ends. The second stops after 5 of the signature's 7 bytes.
INSTANTIATE_TEST_SUITE_P(
    Images, BadBinHeaderTest,
    ::testing::Values(BadImageCase{"carriage_return_for_line_feed",
                                   std::string("B000FF\r\x01\x02\x03\x04\x05\x06\x07\x08", 15)},
                      BadImageCase{"shorter_than_the_signature", "B000F"},
                      BadImageCase{"other_format", "MZ\x90\x00 not a BIN image"}),
    [](const auto& info) { return std::string(info.param.what); });

struct EndingCase {
    const char* what;
    std::string list;
    // The application box shown after the list's name and length.
    std::string_view text;
};

class ChainListEndsDownloadTest : public ChainListDownloadTest,
                                  public ::testing::WithParamInterface<EndingCase> {};

// The stream breaks off after the list's length: no announcement, no checksum, and nothing of the
// second slot, although the file count already sent was 2. No reply is scripted because the
// download ends before it would wait for one.
TEST_P(ChainListEndsDownloadTest, AfterItsNameAndLengthTheListIsRefusedAndTheDownloadEnds) {
    List(GetParam().list);
    h.owner.SetSlotPath(1, dir.Write("img/next.bin", "never sent"));

    h.Run();

    const Trace expected = ExpectedTrace(h)
                               .Opening()
                               .NameAndLength()
                               .ApplicationBox(GetParam().text)
                               .FileErrorEnd(TEXT_CANNOT_OPEN_ROM)
                               .Lines();
    EXPECT_EQ(DownloadTrace(h.log), expected);
    const auto stream = ExpectedStream()
                            .Header()
                            .Number(2)
                            .Name("chain.lst")
                            .Number(static_cast<std::uint32_t>(GetParam().list.size()))
                            .Stream();
    EXPECT_EQ(DescribeDifference(h.log.WrittenBytes(), stream), "");
    EXPECT_EQ(h.record.LoadState(), STATE_FILE_OPEN_ERROR);
}

// A list has to begin with a plus sign in its very first byte; a blank ahead of it is not skipped.
// The empty file has no first byte, yet its name and a length of 0 are sent before it is refused.
INSTANTIATE_TEST_SUITE_P(
    Lists, ChainListEndsDownloadTest,
    ::testing::Values(EndingCase{"first_byte_blank", " +NK.bin\r\n", TEXT_INVALID_LIST},
                      EndingCase{"first_byte_a_name", "NK.bin\r\n", TEXT_INVALID_LIST},
                      EndingCase{"empty_file", "", TEXT_INVALID_LIST}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(ChainListDownloadTest, ListGoneBeforeItIsReadEndsTheDownloadWithItsOwnBox) {
    const std::string path = List("+NK.bin\r\n");
    // The image exists, so the only thing that can fail is reading the list.
    Image("NK.bin", BinImage(1, 2, 30));
    // The sixth pause is the one after the list's length.
    h.pacer.AtPause(6, [&] { std::filesystem::remove(path); });

    h.Run();

    const Trace expected = ExpectedTrace(h)
                               .Opening()
                               .NameAndLength()
                               .ApplicationBox(TEXT_OPEN_CHAIN_LIST_FAILED)
                               .FileErrorEnd(TEXT_CANNOT_OPEN_ROM)
                               .Lines();
    EXPECT_EQ(DownloadTrace(h.log), expected);
}

// Nothing is written at this path, so the download fails before the list's name is sent and the
// stream holds only the header and the file count. The first box is the error box any image file
// gets, not one of the chain list's application boxes.
TEST_F(ChainListDownloadTest, MissingListIsToldAsAnImageFileThatCannotBeOpened) {
    h.owner.SetSlotPath(0, dir.PathOf("img/chain.lst"));

    h.Run();

    const Trace expected = ExpectedTrace(h)
                               .Opening()
                               .ErrorBox(TEXT_CANNOT_OPEN_FILE, TITLE_FILE_ERROR)
                               .FileErrorEnd(TEXT_CANNOT_OPEN_ROM)
                               .Lines();
    EXPECT_EQ(DownloadTrace(h.log), expected);
    EXPECT_EQ(h.log.WrittenBytes(), ExpectedStream().Header().Number(1).Stream());
}

// The missing image is met twice. While the table is prepared it costs only a box and leaves its
// entry zero; the announcement still counts two and NK.bin is sent. When its own turn comes the
// file cannot be opened, and that ends the download.
TEST_F(ChainListDownloadTest, MissingListedImageEndsTheDownloadWhenItsTurnComes) {
    List("+NK.bin\r\nGONE.bin\r\n");
    const auto image = Image("NK.bin", BinImage(5, 6, 40));
    h.links.ScriptReads({Reply("ACK")});

    h.Run();

    ExpectedTrace expected(h);
    expected.Opening().NameAndLength().ApplicationBox(TEXT_OPEN_BIN_FAILED);
    Announcement(expected, 2)
        .Data(image.size(), STATE_SEND_CHAIN_IMAGE)
        .Line(trace::BarReset(h.Row()))
        .ErrorBox(TEXT_CANNOT_OPEN_FILE, TITLE_FILE_ERROR)
        .FileErrorEnd(TEXT_CANNOT_OPEN_ROM);
    EXPECT_EQ(DownloadTrace(h.log), expected.Lines());
    const auto entries =
        Joined({RegionEntryBytes(5, 6, "NK"), std::vector<std::uint8_t>(REGION_ENTRY_SIZE, 0)});
    // The stream stops after the first image with no checksum, so the scripted reply is never
    // asked for. The length 19 is 1 + 8 + 10.
    const auto stream = ExpectedStream()
                            .Header()
                            .Number(1)
                            .Name("chain.lst")
                            .Number(19)
                            .RegionAnnouncement(entries)
                            .Bytes(image)
                            .Stream();
    EXPECT_EQ(DescribeDifference(h.log.WrittenBytes(), stream), "");
}

// The line end right after the plus sign makes an empty first name. Joined to the list's folder it
// gives the folder itself, which cannot be read as an image: first a box and an entry in the count
// of two, then the end of the download at its turn. NK.bin is good but comes second, so none of
// its data is sent.
TEST_F(ChainListDownloadTest, EmptyNameCountsAndNamesTheListsFolderWhichCannotBeSent) {
    List("+\r\nNK.bin\r\n");
    Image("NK.bin", BinImage(5, 6, 40));

    h.Run();

    ExpectedTrace expected(h);
    expected.Opening().NameAndLength().ApplicationBox(TEXT_OPEN_BIN_FAILED);
    Announcement(expected, 2)
        .Line(trace::BarReset(h.Row()))
        .ErrorBox(FileBoxText(TEXT_CANNOT_OPEN_FILE, dir.PathOf("img/"), FOLDER), TITLE_FILE_ERROR)
        .FileErrorEnd(FileBoxText(TEXT_CANNOT_OPEN_ROM, dir.PathOf("img/"), FOLDER));
    EXPECT_EQ(DownloadTrace(h.log), expected.Lines());
}

struct LimitCase {
    const char* what;
    std::string list;
    std::string_view text;
};

class ChainListLimitTest : public ChainListDownloadTest,
                           public ::testing::WithParamInterface<LimitCase> {};

// Unlike a list with a wrong first byte, one that breaks a limit is refused before its name goes
// out: only the header and the file count of 2 are written. The listed images do not exist either,
// and no box about them is expected, so the limits are checked before any image is opened.
TEST_P(ChainListLimitTest, ListWithoutRoomIsRefusedBeforeAnyOfItsGroupIsSent) {
    List(GetParam().list);
    h.owner.SetSlotPath(1, dir.Write("img/next.bin", "never sent"));

    h.Run();

    const Trace expected = ExpectedTrace(h)
                               .Opening()
                               .ApplicationBox(GetParam().text)
                               .FileErrorEnd(TEXT_CANNOT_OPEN_ROM)
                               .Lines();
    EXPECT_EQ(DownloadTrace(h.log), expected);
    EXPECT_EQ(h.log.WrittenBytes(), ExpectedStream().Header().Number(2).Stream());
}

// A sixth name is one too many even when it is empty, as in the second case, where a bare line end
// follows five names. Text after the last line end is measured too, although nothing closes it:
// there NK.bin is short and the 260 bytes behind it cause the refusal. In the first case a
// carriage return alone ends each name.
INSTANTIATE_TEST_SUITE_P(
    Limits, ChainListLimitTest,
    ::testing::Values(LimitCase{"six_names", "+a\rb\rc\rd\re\rf\r", TEXT_CHAIN_TOO_MANY_NAMES},
                      LimitCase{"six_names_the_last_empty", "+a\r\nb\r\nc\r\nd\r\ne\r\n\r\n",
                                TEXT_CHAIN_TOO_MANY_NAMES},
                      LimitCase{"name_of_260_bytes", "+" + std::string(260, 'n') + "\r",
                                TEXT_CHAIN_NAME_TOO_LONG},
                      LimitCase{"trailing_text_of_260_bytes", "+NK.bin\r" + std::string(260, 't'),
                                TEXT_CHAIN_NAME_TOO_LONG}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(ChainListPathLimitTest, ListedPathLongerThanTheFileSystemTakesIsRefusedBeforeTheGroup) {
    TempDir dir;
    DownloadHarness h;
    std::filesystem::path folder = dir.Path();
    // Each turn adds 201 characters, a separator and 200 letters, until the folder's path has at
    // least 3900. With a separator and the 250-letter name that makes 4151 or more, past the 4095
    // that Linux takes for a path. Each single name stays under its limit of 255 bytes, so only
    // the total is at fault.
    while (folder.string().size() < 3900) {
        folder /= std::string(200, 'd');
    }
    std::filesystem::create_directories(folder);
    const std::string name(250, 'n');
    ASSERT_GT(folder.string().size() + 1 + name.size(), 4095u);
    const std::string list = (folder / "chain.lst").string();
    // Write takes a name below the temporary folder, so the absolute path is made relative to it
    // first. The listed image itself is never created.
    dir.Write(std::filesystem::relative(list, dir.Path()).string(), "+" + name + "\r\n");
    h.owner.SetSlotPath(0, list);

    h.Run();

    const Trace expected = ExpectedTrace(h)
                               .Opening()
                               .ApplicationBox(TEXT_CHAIN_PATH_TOO_LONG)
                               .FileErrorEnd(TEXT_CANNOT_OPEN_ROM)
                               .Lines();
    EXPECT_EQ(DownloadTrace(h.log), expected);
}

}  // namespace
}  // namespace kestrel::testing

namespace kestrel::testing {
namespace {

// A listed BIN image that does not walk to its end would leave the device waiting: the list is
// refused before any of its group is sent, as a list without room is.
TEST_F(ChainListDownloadTest, ListedBinThatDoesNotWalkIsRefusedBeforeTheGroup) {
    List("+NK.bin\r\nEBOOT.nb0\r\n");
    Image("NK.bin", BinImage(1, 2, 40));
    auto cut = BinImage(3, 4, 40);
    // One byte less cuts the last record short. The image before it in the list is whole, yet
    // nothing of that one may be sent either.
    cut.pop_back();
    Image("EBOOT.nb0", cut);

    h.Run();

    const auto refusal = DownloadTrace(h.log);
    const Trace expectedStart = ExpectedTrace(h).Opening().Lines();
    // Fatal, because the ranges below are cut at the opening's length and would run past the end
    // of a shorter trace.
    ASSERT_GT(refusal.size(), expectedStart.size() + 4);
    EXPECT_EQ(Trace(refusal.begin(), refusal.begin() + expectedStart.size()), expectedStart);
    const Trace tail(refusal.begin() + static_cast<std::ptrdiff_t>(expectedStart.size()),
                     refusal.end());
    ASSERT_EQ(tail.size(), 5u);
    // Only a piece of the box's text is compared: the image at fault, the list that names it and
    // the kind of refusal. The last two lines of the tail are counted but not compared.
    EXPECT_NE(tail[0].find("'EBOOT.nb0' named in [chain.lst] does not walk"), std::string::npos)
        << tail[0];
    EXPECT_EQ(tail[1], trace::State(STATE_FILE_OPEN_ERROR));
    EXPECT_EQ(tail[2], trace::ErrorBox(h.Row(), TEXT_CANNOT_OPEN_ROM, TITLE_FILE_ERROR));
    // The same stream as for a list that breaks a limit: the device has been told of one file and
    // nothing more.
    EXPECT_EQ(h.log.WrittenBytes(), ExpectedStream().Header().Number(1).Stream());
}

}  // namespace
}  // namespace kestrel::testing

namespace kestrel::testing {
namespace {

// The name is written into the list exactly as given and is looked for unchanged in the refusal's
// text.
struct OutsideCase {
    const char* what;
    std::string name;
};

// Each case starts from a fresh folder in which img and secret lie side by side.
class NameOutsideTheFolderTest : public ChainListDownloadTest,
                                 public ::testing::WithParamInterface<OutsideCase> {};

// The file outside is a BIN image that walks: only where it lies refuses it, and the list is
// refused, with the name and why, before any of its group is sent.
TEST_P(NameOutsideTheFolderTest, ListIsRefusedBeforeTheGroup) {
    dir.Write("secret/private.bin", BinImage(1, 2, 40));
    // The folder has to exist before the link can be placed in it. The link's target is relative
    // to the link's own folder, so ../secret leads from img to its neighbour.
    std::filesystem::create_directories(dir.PathOf("img"));
    std::filesystem::create_symlink("../secret/private.bin", dir.PathOf("img/linked.bin"));
    Image("NK.bin", BinImage(3, 4, 40));
    // The good image comes first, so the refusal shows that the whole list is checked before
    // anything of it is sent.
    List("+NK.bin\r\n" + GetParam().name + "\r\n");

    h.Run();

    const auto refusal = DownloadTrace(h.log);
    const Trace expectedStart = ExpectedTrace(h).Opening().Lines();
    // Five lines follow the opening: the box with the refusal, the state and the rest of the file
    // error ending. Fatal, because the lines below index into them.
    ASSERT_EQ(refusal.size(), expectedStart.size() + 5);
    EXPECT_EQ(Trace(refusal.begin(), refusal.begin() + expectedStart.size()), expectedStart);
    const std::string told = refusal[expectedStart.size()];
    EXPECT_NE(told.find("'" + GetParam().name + "' named in [chain.lst] leads out of the list's"),
              std::string::npos)
        << told;
    EXPECT_EQ(refusal[expectedStart.size() + 1], trace::State(STATE_FILE_OPEN_ERROR));
    EXPECT_EQ(h.log.WrittenBytes(), ExpectedStream().Header().Number(1).Stream());
}

// Backslashes count as separators as well, or the second name would pass for one odd file name
// inside the folder. The last name has no path in it at all: only following the link shows that it
// leads outside.
INSTANTIATE_TEST_SUITE_P(Names, NameOutsideTheFolderTest,
                         ::testing::Values(OutsideCase{"dot_dot", "../secret/private.bin"},
                                           OutsideCase{"dot_dot_with_backslashes",
                                                       "..\\secret\\private.bin"},
                                           OutsideCase{"absolute", "/etc/passwd"},
                                           OutsideCase{"symbolic_link", "linked.bin"}),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace kestrel::testing
