// Reading chain lists and the BIN headers of the images they name.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "engine/chain_list.h"
#include "engine/messages.h"
#include "tests/engine/expected_download.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_bytes.h"

namespace kestrel::testing {
namespace {

// Checks how the bytes of a chain list become image names, region entries and refusals, and how
// the start of one BIN image becomes an entry. Each test writes its files under its own TempDir
// member first, since the calls read them through FileSystemImages, then compares what comes back.
// Failures have two levels: a refused list fails the whole call, while a refused image only fills
// its name's slot in headerRefusals and leaves that name's entry zero. The parameterized suites
// share this fixture and differ in the case struct they run over.
class ChainListReaderTest : public ::testing::Test {
protected:
    std::string ListPath() const { return dir.PathOf("img/chain.lst"); }

    TempDir dir;
};

// Image k of `existing` lies beside the list with start 0x100 * (k + 1) and length k + 1.
struct ListCase {
    // Also becomes the test's name through the lambda at the end of the suite, so it must be
    // unique there and hold only letters, digits and underscores.
    const char* what;
    std::string list;
    std::vector<std::string> existing;
    // Names expected from the list, including those whose image is refused. entryNames must have
    // the same length, because the test indexes both with one k.
    std::vector<std::string> names;
    // The entry name of each listed name, or none where the entry stays zero.
    std::vector<std::optional<std::string>> entryNames;
    // The header refusals, in list order.
    std::vector<std::string_view> headerRefusals;
};

class ChainListParseTest : public ChainListReaderTest,
                           public ::testing::WithParamInterface<ListCase> {};

TEST_P(ChainListParseTest, NamesEntriesAndHeaderRefusals) {
    const ListCase& c = GetParam();
    dir.Write("img/chain.lst", c.list);
    // Start and length differ for each image (0x100 and 1, then 0x200 and 2), so an entry filled
    // from the wrong image shows up in the comparison.
    for (std::size_t k = 0; k < c.existing.size(); ++k) {
        dir.Write("img/" + c.existing[k], BinImage(0x100 * static_cast<std::uint32_t>(k + 1),
                                                   static_cast<std::uint32_t>(k + 1), 3));
    }

    const auto read = ReadChainList(ListPath(), FileSystemImages());

    ASSERT_TRUE(read) << ChainListRefusalText(read.error());
    const ChainList& list = *read;
    EXPECT_EQ(list.names, c.names);
    // A refused image still counts: "+\r\nNK.bin\r\n" gives a count of 2 although its first name
    // is empty.
    EXPECT_EQ(list.table.count, c.names.size());
    std::vector<std::uint8_t> entries;
    for (std::size_t k = 0; k < c.names.size(); ++k) {
        // Stays all zero when the case expects no entry name, so a refused image holds its place
        // and later entries don't move up.
        std::vector<std::uint8_t> entry(REGION_ENTRY_SIZE, 0);
        if (c.entryNames[k]) {
            // The image is looked up by name because its place in the list may differ from its
            // place in `existing`. In boxes_in_list_order NK.bin is listed second but is image 0,
            // so its entry has start 0x100 and length 1. A name with an expected entry must
            // therefore be in `existing`.
            const auto found = std::find(c.existing.begin(), c.existing.end(), c.names[k]);
            const auto index = static_cast<std::uint32_t>(found - c.existing.begin());
            entry = RegionEntryBytes(0x100 * (index + 1), index + 1, *c.entryNames[k]);
        }
        entries.insert(entries.end(), entry.begin(), entry.end());
    }
    EXPECT_EQ(DescribeDifference(EncodeRegionEntries(list.table), entries), "");
    // There is one slot for each name, empty where the header was accepted. The loop below keeps
    // only the filled slots, so the case lists just the refusals; the zero entries compared above
    // show which names they belong to.
    ASSERT_EQ(list.headerRefusals.size(), c.names.size());
    std::vector<std::string_view> refusals;
    for (const auto& refusal : list.headerRefusals) {
        if (refusal) {
            refusals.push_back(BinHeaderRefusalText(*refusal));
        }
    }
    EXPECT_EQ(refusals, c.headerRefusals);
}

// 4 + 251 + 4 = 259 bytes, the longest name accepted. The two directories keep the last component
// at 255 bytes, a common file system limit for a single name.
const std::string LONG_NAME = "x/y/" + std::string(251, 'n') + ".bin";

// A name ends only at a carriage return, and line feeds are skipped wherever they stand:
// "+NK.b\nin\n\r" yields NK.bin, while a list with line feeds alone reads successfully with no
// names. Only the first plus is taken off. Text after the last carriage return yields no name, and
// after five names it doesn't count as a sixth.
INSTANTIATE_TEST_SUITE_P(
    Lists, ChainListParseTest,
    ::testing::Values(
        ListCase{"cr_lf",
                 "+NK.bin\r\nEBOOT.nb0\r\n",
                 {"NK.bin", "EBOOT.nb0"},
                 {"NK.bin", "EBOOT.nb0"},
                 {"NK", "EBOOT"},
                 {}},
        ListCase{"cr_alone",
                 "+NK.bin\rEBOOT.nb0\r",
                 {"NK.bin", "EBOOT.nb0"},
                 {"NK.bin", "EBOOT.nb0"},
                 {"NK", "EBOOT"},
                 {}},
        ListCase{"lf_alone_ends_nothing", "+NK.bin\nEBOOT.nb0\n", {"NK.bin"}, {}, {}, {}},
        ListCase{"lf_before_cr_is_skipped", "+NK.b\nin\n\r", {"NK.bin"}, {"NK.bin"}, {"NK"}, {}},
        ListCase{"empty_name_first",
                 "+\r\nNK.bin\r\n",
                 {"NK.bin"},
                 {"", "NK.bin"},
                 {std::nullopt, "NK"},
                 {TEXT_OPEN_BIN_FAILED}},
        ListCase{"text_after_the_last_cr_is_dropped",
                 "+NK.bin\r\nEBOOT.nb0",
                 {"NK.bin", "EBOOT.nb0"},
                 {"NK.bin"},
                 {"NK"},
                 {}},
        ListCase{
            "blank_belongs_to_the_name", "+ NK.bin\r\n", {" NK.bin"}, {" NK.bin"}, {" NK"}, {}},
        ListCase{"plus_belongs_to_the_name", "++NK.bin\r", {"+NK.bin"}, {"+NK.bin"}, {"+NK"}, {}},
        ListCase{"entry_names_cut_before_the_first_dot",
                 "+a.b.c\rNK\r.hidden\r",
                 {"a.b.c", "NK", ".hidden"},
                 {"a.b.c", "NK", ".hidden"},
                 {"a", "NK", ""},
                 {}},
        ListCase{"boxes_in_list_order",
                 "+GONE1.bin\rNK.bin\rGONE2.bin\r",
                 {"NK.bin"},
                 {"GONE1.bin", "NK.bin", "GONE2.bin"},
                 {std::nullopt, "NK", std::nullopt},
                 {TEXT_OPEN_BIN_FAILED, TEXT_OPEN_BIN_FAILED}},
        ListCase{"five_names_fit",
                 "+a\rb\rc\rd\re\r",
                 {"a", "b", "c", "d", "e"},
                 {"a", "b", "c", "d", "e"},
                 {"a", "b", "c", "d", "e"},
                 {}},
        ListCase{"five_names_and_trailing_text_fit",
                 "+a\rb\rc\rd\re\rf",
                 {"a", "b", "c", "d", "e"},
                 {"a", "b", "c", "d", "e"},
                 {"a", "b", "c", "d", "e"},
                 {}},
        ListCase{"name_of_259_bytes_fits",
                 "+" + LONG_NAME + "\r\n",
                 {LONG_NAME},
                 {LONG_NAME},
                 {LONG_NAME.substr(0, LONG_NAME.find('.'))},
                 {}},
        ListCase{"trailing_text_of_259_bytes_fits",
                 "+NK.bin\r" + std::string(259, 't'),
                 {"NK.bin"},
                 {"NK.bin"},
                 {"NK"},
                 {}}),
    [](const auto& info) { return std::string(info.param.what); });

struct RefusedListCase {
    const char* what;
    // None when there is no list file.
    std::optional<std::string> list;
    // Only a view, so the text it points at must outlive the registered cases.
    std::string_view refusal;
};

class ChainListRefusalTest : public ChainListReaderTest,
                             public ::testing::WithParamInterface<RefusedListCase> {};

TEST_P(ChainListRefusalTest, RefusedWithItsText) {
    if (GetParam().list) {
        dir.Write("img/chain.lst", *GetParam().list);
    }
    // The first listed image exists and has a valid header, so the refusal comes from the list
    // itself.
    dir.Write("img/NK.bin", BinImage(1, 2, 3));

    const auto list = ReadChainList(ListPath(), FileSystemImages());
    // Both entry points must refuse the same file with the same text.
    const auto parsed = ParseChainList(ListPath(), FileSystemImages());

    ASSERT_FALSE(list);
    EXPECT_EQ(ChainListRefusalText(list.error()), GetParam().refusal);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(ChainListRefusalText(parsed.error()), GetParam().refusal);
}

// These sit just past the accepted limits: a sixth name that is ended by a carriage return, and
// 260 bytes where 259 fit. The length limit holds for trailing text too, even though that text
// never becomes a name.
INSTANTIATE_TEST_SUITE_P(
    Lists, ChainListRefusalTest,
    ::testing::Values(
        RefusedListCase{"missing", std::nullopt, TEXT_OPEN_CHAIN_LIST_FAILED},
        RefusedListCase{"empty", "", TEXT_INVALID_LIST},
        RefusedListCase{"first_byte_blank", " +NK.bin\r", TEXT_INVALID_LIST},
        RefusedListCase{"six_names", "+NK.bin\rb\rc\rd\re\rf\r", TEXT_CHAIN_TOO_MANY_NAMES},
        RefusedListCase{"name_of_260_bytes", "+" + std::string(260, 'n') + "\r",
                        TEXT_CHAIN_NAME_TOO_LONG},
        RefusedListCase{"trailing_text_of_260_bytes", "+NK.bin\r" + std::string(260, 't'),
                        TEXT_CHAIN_NAME_TOO_LONG}),
    [](const auto& info) { return std::string(info.param.what); });

struct HeaderCase {
    const char* what;
    std::string image;
    // The entry read, or none when the header is refused (and the entry left all zero).
    std::optional<std::pair<std::uint32_t, std::uint32_t>> startAndLength;
};

class BinHeaderTest : public ChainListReaderTest,
                      public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(BinHeaderTest, HeaderFillsTheEntryOrLeavesItAllZero) {
    const auto header =
        ParseBinHeader(dir.Write("img/NK.bin", GetParam().image), "NK.bin", FileSystemImages());

    if (GetParam().startAndLength) {
        ASSERT_TRUE(header) << BinHeaderRefusalText(header.error());
        EXPECT_EQ(header->start, GetParam().startAndLength->first);
        EXPECT_EQ(header->length, GetParam().startAndLength->second);
        // Read as a C string, so the comparison stops at the first zero byte in the name field.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(header->name.data())), "NK");
    } else {
        ASSERT_FALSE(header);
        // A file that opens but lacks the signature gets this text, even when it is empty; a file
        // that can't be opened gets TEXT_OPEN_BIN_FAILED.
        EXPECT_EQ(BinHeaderRefusalText(header.error()), TEXT_BIN_MAGIC_INVALID);
    }
}

// The seven signature bytes must match exactly, including case and the final line feed. Two
// little-endian 32-bit numbers follow, and bytes the file doesn't have count as 0xFF: with ten
// bytes, 01 02 03 gives start 0xFF030201 and length 0xFFFFFFFF. Bytes after the fifteenth are
// ignored.
INSTANTIATE_TEST_SUITE_P(
    Images, BinHeaderTest,
    ::testing::Values(
        HeaderCase{"whole_header", std::string("B000FF\n\x01\x02\x03\x04\x05\x06\x07\x08rest", 19),
                   std::pair{0x04030201u, 0x08070605u}},
        HeaderCase{"ten_bytes", std::string("B000FF\n\x01\x02\x03", 10),
                   std::pair{0xFF030201u, 0xFFFFFFFFu}},
        HeaderCase{"signature_alone", "B000FF\n", std::pair{0xFFFFFFFFu, 0xFFFFFFFFu}},
        HeaderCase{"carriage_return_in_the_signature", "B000FF\r12345678", std::nullopt},
        HeaderCase{"shorter_than_the_signature", "B000FF", std::nullopt},
        HeaderCase{"empty", "", std::nullopt},
        HeaderCase{"lower_case_signature", "b000ff\n12345678", std::nullopt}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(ChainListReaderTest, MissingImageIsRefusedWithItsEntryAllZero) {
    const auto header = ParseBinHeader(dir.PathOf("img/NK.bin"), "NK.bin", FileSystemImages());

    ASSERT_FALSE(header);
    EXPECT_EQ(BinHeaderRefusalText(header.error()), TEXT_OPEN_BIN_FAILED);
}

}  // namespace
}  // namespace kestrel::testing
