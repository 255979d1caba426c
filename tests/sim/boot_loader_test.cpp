// The simulated boot loader reads every kind of group from any split of the stream, checks the
// sums as the host makes them, answers with its faults, and survives streams that break the rules.
#include "sim/boot_loader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/constants.h"
#include "host_stream.h"

namespace kestrel::sim {
namespace {

using kestrel::testing::AsBytes;
using kestrel::testing::BinImage;
using kestrel::testing::Bytes;
using kestrel::testing::ByteSum;
using kestrel::testing::PatternBytes;
using ::testing::ElementsAre;
using testing::HostStream;
using ::testing::IsEmpty;

// Feeds the stream in pieces of pieceSize bytes (0: all at once).
void FeedInPieces(BootLoader& loader, const Bytes& stream, std::size_t pieceSize) {
    // A piece size of 0 makes the step the whole stream, so there is one Feed. An empty stream
    // would make the step 0 too, but then the loop below does not run at all.
    const std::size_t step = pieceSize == 0 ? stream.size() : pieceSize;
    for (std::size_t at = 0; at < stream.size(); at += step) {
        // The last piece is trimmed to what is left: 10 bytes in steps of 3 go in as 3, 3, 3 and
        // 1.
        loader.Feed(std::span(stream).subspan(at, std::min(step, stream.size() - at)));
    }
}

// Drains the loader until TakeReply has nothing more, so a second call gives only the replies made
// since. Just the whole text is kept; a test that cares how a reply is split must loop over
// TakeReply itself.
std::vector<std::string> TakeReplies(BootLoader& loader) {
    std::vector<std::string> texts;
    while (auto reply = loader.TakeReply()) {
        texts.push_back(reply->text);
    }
    return texts;
}

// The tests below patch this stream at fixed offsets and cut off its first 8 bytes, so its shape
// matters: one group, two region entries, "boot" first.
Bytes TwoImageChain() {
    return HostStream(1)
        .ChainGroup(23, {{"boot", BinImage(0x8000, {{0x8000, PatternBytes(100, 1)}})},
                         {"os", BinImage(0x9000, {{0x9000, PatternBytes(70000, 2)},
                                                  {0x20000, PatternBytes(5, 3)}})}})
        .Stream();
}

// The parameter is the piece size handed to FeedInPieces, with 0 for the whole stream at once.
class AnySplit : public ::testing::TestWithParam<std::size_t> {};

TEST_P(AnySplit, ReadsEveryKindOfGroupAndAcksGoodSums) {
    // One byte more than the largest piece size below, 65530, so every split with a size above 0
    // has at least one cut inside this group's data.
    const Bytes plain = PatternBytes(65531, 4);
    // 100 bytes past the boot part, so the package fills "EBOOT.nb0" and leaves exactly 100 bytes
    // for "NK.bin".
    const Bytes package = PatternBytes(BOOT_PART_SIZE + 100, 5);
    const Bytes boot = BinImage(0x8000, {{0x8000, PatternBytes(100, 1)}});
    const Bytes os =
        BinImage(0x9000, {{0x9000, PatternBytes(70000, 2)}, {0x20000, PatternBytes(5, 3)}});
    // The count is of groups, not of calls: Package writes two, so four calls make 1 + 1 + 2 + 1 =
    // 5.
    const Bytes stream = HostStream(5)
                             .PlainGroup("a.nb0", plain)
                             .PlainGroup("empty.bin", {})
                             .Package(package)
                             .ChainGroup(23, {{"boot", boot}, {"os", os}})
                             .Stream();
    BootLoader loader;
    FeedInPieces(loader, stream, GetParam());

    EXPECT_TRUE(loader.Finished());
    EXPECT_THAT(TakeReplies(loader), ElementsAre("ACK", "ACK", "ACK", "ACK", "ACK"));
    const auto& groups = loader.Groups();
    ASSERT_EQ(groups.size(), 5u);
    EXPECT_EQ(groups[0].name, "a.nb0");
    EXPECT_THAT(groups[0].files, ElementsAre(plain));
    EXPECT_EQ(groups[1].length, 0u);
    // A plain group without data still has one file, an empty one. A chain list without images has
    // none, as a later test checks.
    EXPECT_THAT(groups[1].files, ElementsAre(Bytes{}));
    EXPECT_EQ(groups[2].name, "EBOOT.nb0");
    EXPECT_EQ(groups[3].name, "NK.bin");
    // The sum of the second part runs over the whole package, not just over its own 100 bytes,
    // because it goes on from the boot part before it.
    EXPECT_EQ(groups[3].checksumComputed, ByteSum(package));
    EXPECT_EQ(groups[4].name, "chain.lst");
    // A chain group's length is the number announced behind its name. It does not count the bytes
    // of the images that follow.
    EXPECT_EQ(groups[4].length, 23u);
    EXPECT_THAT(groups[4].regionNames, ElementsAre("boot", "os"));
    EXPECT_THAT(groups[4].files, ElementsAre(boot, os));
    for (const auto& group : groups) {
        EXPECT_TRUE(group.complete);
        EXPECT_EQ(group.checksumReceived, group.checksumComputed) << group.name;
    }
}

// Size 1 puts a cut between any two bytes, so each name, number and signature arrives in parts.
// Sizes 3 and 7 do not divide the four-byte numbers evenly, so the cuts wander through them.
INSTANTIATE_TEST_SUITE_P(Pieces, AnySplit, ::testing::Values(0, 1, 3, 7, 4096, 65530));

// A wrong sum costs only its own group. The length tells where a group ends, so the loader is
// still in step for the next one and answers it on its own merits.
TEST(BootLoader, AnswersNakToAWrongSumAndGoesOn) {
    const Bytes data = PatternBytes(10, 1);
    BootLoader loader;
    loader.Feed(
        HostStream(2).PlainGroup("a", data, ByteSum(data) + 1).PlainGroup("b", data).Stream());
    EXPECT_THAT(TakeReplies(loader), ElementsAre("NAK", "ACK"));
    // Both sums are kept side by side, so a mismatch can be read from the group afterwards.
    EXPECT_EQ(loader.Groups()[0].checksumReceived, ByteSum(data) + 1);
    EXPECT_EQ(loader.Groups()[0].checksumComputed, ByteSum(data));
}

struct RunningSumCase {
    // Names the case in a failure message.
    const char* what;
    std::size_t ebootLength;
    // Whether the sum sent with "NK.bin" has to include the bytes of the group before it.
    bool sumRunsOn;
};

// The sum runs on only from a package's boot part: "EBOOT.nb0" announced at exactly 262144 bytes.
TEST(BootLoader, SumRunsOnOnlyFromAFullBootPartIntoNkBin) {
    // The lengths stand below, at and above BOOT_PART_SIZE. The name "EBOOT.nb0" is the same in
    // all three, so only the length can make the difference.
    const RunningSumCase cases[] = {
        {"package boot part", BOOT_PART_SIZE, true},
        {"plain EBOOT.nb0, shorter", 10, false},
        {"plain EBOOT.nb0, longer", BOOT_PART_SIZE + 1, false},
    };
    const Bytes os = PatternBytes(10, 2);
    for (const RunningSumCase& c : cases) {
        const Bytes boot = PatternBytes(c.ebootLength, 1);
        // The host's sum follows the expected rule, which makes the ACK itself the check: a loader
        // that started or carried on its sum differently would compare another number.
        const std::uint32_t nkSum = c.sumRunsOn ? ByteSum(boot) + ByteSum(os) : ByteSum(os);
        // No faults and no sink. With the last argument false the groups keep no file bytes, as
        // the sink test at the end checks; only the replies matter here.
        BootLoader loader(BootLoaderFaults{}, nullptr, false);
        loader.Feed(
            HostStream(2).PlainGroup("EBOOT.nb0", boot).PlainGroup("NK.bin", os, nkSum).Stream());
        EXPECT_THAT(TakeReplies(loader), ElementsAre("ACK", "ACK")) << c.what;
    }
}

TEST(BootLoader, SumRunsOnlyIntoTheNkBinRightAfterEboot) {
    const Bytes boot = PatternBytes(BOOT_PART_SIZE, 1);
    const Bytes data = PatternBytes(10, 1);
    BootLoader loader(BootLoaderFaults{}, nullptr, false);
    // Both "NK.bin" groups carry the same data and the same running sum. The first follows
    // "EBOOT.nb0" and is good; the second follows "x.bin", where a fresh sum is due, so the same
    // number is now wrong and gets NAK.
    loader.Feed(HostStream(4)
                    .PlainGroup("EBOOT.nb0", boot)
                    .PlainGroup("NK.bin", data, ByteSum(boot) + ByteSum(data))
                    .PlainGroup("x.bin", data)
                    .PlainGroup("NK.bin", data, ByteSum(boot) + ByteSum(data))
                    .Stream());
    EXPECT_THAT(TakeReplies(loader), ElementsAre("ACK", "ACK", "ACK", "NAK"));
}

TEST(BootLoader, EmptyStreamsAndEmptyChainLists) {
    BootLoader none;
    // Just the header and a count of 0: the session is finished as soon as the count is read, with
    // no group and no reply.
    none.Feed(HostStream(0).Stream());
    EXPECT_TRUE(none.Finished());
    EXPECT_THAT(none.Groups(), IsEmpty());

    BootLoader emptyList;
    // A list that announces no images still has its signature, its region sum and its closing sum,
    // so it is a complete group that earns an ACK.
    emptyList.Feed(HostStream(1).ChainGroup(1, {}).Stream());
    EXPECT_TRUE(emptyList.Finished());
    EXPECT_THAT(TakeReplies(emptyList), ElementsAre("ACK"));
    EXPECT_THAT(emptyList.Groups()[0].files, IsEmpty());
}

// Starts from the default faults and lets the caller change some, so that a table row names only
// what differs. A plain function pointer is enough because the lambdas passed in capture nothing.
BootLoaderFaults Faults(void (*set)(BootLoaderFaults&)) {
    BootLoaderFaults faults;
    set(faults);
    return faults;
}

// The replies are the full texts of all answers, while firstPieces tells how the first answer
// alone is cut up for sending.
struct FaultCase {
    const char* what;
    BootLoaderFaults faults;
    std::vector<std::string> replies;
    std::vector<std::string> firstPieces;
};

TEST(BootLoader, FaultsShapeTheReplies) {
    // Groups count from 0, so nakGroup 1 hits the second. Garbage is a piece of its own in front
    // of the answer and does not show in the reply's text: pieces of garbage, "A" and "CK" still
    // have the text "ACK".
    const FaultCase cases[] = {
        {"nak group 1", Faults([](auto& f) { f.nakGroup = 1; }), {"ACK", "NAK"}, {"ACK"}},
        {"split", Faults([](auto& f) { f.splitReply = true; }), {"ACK", "ACK"}, {"A", "CK"}},
        {"garbage",
         Faults([](auto& f) { f.garbageReply = true; }),
         {"ACK", "ACK"},
         {std::string(GARBAGE_BYTES), "ACK"}},
        {"garbage and split",
         Faults([](auto& f) { f.garbageReply = f.splitReply = true; }),
         {"ACK", "ACK"},
         {std::string(GARBAGE_BYTES), "A", "CK"}},
        {"silent", Faults([](auto& f) { f.silent = true; }), {}, {}},
    };
    // Both groups carry right sums, so any answer other than ACK comes from the fault.
    const Bytes stream =
        HostStream(2).PlainGroup("a", PatternBytes(5, 1)).PlainGroup("b", {}).Stream();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BootLoader loader(c.faults);
        loader.Feed(stream);
        std::vector<std::string> replies;
        std::vector<std::string> firstPieces;
        while (auto reply = loader.TakeReply()) {
            // The list is still empty only for the first reply, so this must be looked at before
            // the text is added.
            if (replies.empty()) {
                firstPieces = reply->pieces;
            }
            replies.push_back(reply->text);
        }
        EXPECT_EQ(replies, c.replies);
        EXPECT_EQ(firstPieces, c.firstPieces);
        // The group records its answer too. A silent loader still reads and lists both groups, so
        // index 1 exists and its reply is empty.
        EXPECT_EQ(loader.Groups()[1].reply, c.replies.empty() ? "" : c.replies[1]);
    }
}

TEST(BootLoader, VanishesAfterExactlyTheDataBytesAllowed) {
    const Bytes data = PatternBytes(1000, 1);
    const Bytes stream = HostStream(2).PlainGroup("a", data).PlainGroup("b", data).Stream();
    // Only data bytes count, not names, lengths or sums, and they count across groups: 1500 is all
    // 1000 bytes of "a" and 500 of "b".
    for (const std::uint64_t after : {0ull, 1ull, 999ull, 1000ull, 1500ull}) {
        SCOPED_TRACE(after);
        BootLoaderFaults faults;
        faults.vanishAfter = after;
        BootLoader loader(faults);
        // None of the limits falls on a multiple of 333 in the stream, so the loader has to stop
        // in the middle of a piece.
        FeedInPieces(loader, stream, 333);
        EXPECT_TRUE(loader.Vanished());
        std::uint64_t kept = 0;
        for (const auto& group : loader.Groups()) {
            kept += group.files.at(0).size();
        }
        EXPECT_EQ(kept, after);
        // At exactly 1000 the data of "a" is whole but its sum has not been read, so there is no
        // answer yet. Only the limit of 1500 gets past that sum and leaves one reply.
        EXPECT_THAT(TakeReplies(loader), ::testing::SizeIs(after > 1000 ? 1 : 0));
    }
}

struct BrokenCase {
    const char* what;
    Bytes stream;
    std::vector<std::string> replies;
    bool groupProblem;  // the problem is told in the group, not for the session
};

TEST(BootLoader, StreamsThatBreakTheProtocolGetNakAndAreDropped) {
    Bytes badSignature = TwoImageChain();
    // The header, the count, the name field and the length take 4 + 4 + 32 + 4 = 44 bytes, so this
    // is the first byte of the region signature.
    badSignature[4 + 4 + 32 + 4] = 'X';
    Bytes notBin = TwoImageChain();
    // Past the 44 bytes come the signature (7), the region sum (4), the region count (4) and two
    // entries, so this is the first byte of the first image. The region part stays intact and its
    // sum still holds.
    notBin[4 + 4 + 32 + 4 + 7 + 4 + 4 + 2 * REGION_ENTRY_SIZE] = 'X';
    Bytes tooManyRegions = HostStream(1).Stream();
    // Grows the bare 8 bytes of header and count by a zeroed name field and a length of 0. The
    // name is filled in below, at offset 8.
    tooManyRegions.resize(4 + 4 + 32 + 4, 0);
    for (const std::uint8_t byte : AsBytes(REGION_SIGNATURE)) {
        tooManyRegions.push_back(byte);
    }
    std::copy_n("chain.lst", 9, tooManyRegions.begin() + 8);
    // A region sum of 0 and a count of 26, both little-endian. No entries follow, so the loader
    // has to refuse on the count alone.
    const Bytes tail = {0, 0, 0, 0, 26, 0, 0, 0};
    tooManyRegions.insert(tooManyRegions.end(), tail.begin(), tail.end());

    const BrokenCase cases[] = {
        {"wrong header", AsBytes("MCIX\1\0\0\0"), {"NAK"}, false},
        {"bad region signature", badSignature, {"NAK"}, true},
        {"listed image is not BIN", notBin, {"NAK"}, true},
        {"more regions than a table holds", tooManyRegions, {"NAK"}, true},
        {"bytes after the last group",
         HostStream(1).PlainGroup("a", {1, 2}).Raw({9, 9, 9}).Stream(),
         {"ACK"},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BootLoader loader;
        loader.Feed(c.stream);
        // Whatever comes after the break must change nothing: another reply here would make the
        // list below too long.
        loader.Feed(HostStream(1).PlainGroup("more", {7}).Stream());
        EXPECT_EQ(TakeReplies(loader), c.replies);
        // A wrong header comes before any group and surplus bytes come after the last, so those
        // two have no group to blame and are told for the session. In the other cases a group was
        // begun, so back() has one to return.
        if (c.groupProblem) {
            EXPECT_THAT(loader.Problem(), IsEmpty());
            EXPECT_THAT(loader.Groups().back().problem, ::testing::Not(IsEmpty()));
        } else {
            EXPECT_THAT(loader.Problem(), ::testing::Not(IsEmpty()));
        }
    }
}

// Hands each file over as it arrives, and ends an interrupted group once the host has gone.
class RecordingSink : public BootLoaderSink {
public:
    void OnGroupStart(const ReceivedGroup& group) override {
        events.push_back("start " + group.name + " " + std::to_string(group.length));
    }
    void OnFileStart(const ReceivedGroup& group, int file) override {
        // The region names have to be known before the first file of a chain group starts, since
        // they are read here by the file's index.
        events.push_back("file " + std::to_string(file) +
                         (group.regionNames.empty() ? "" : " " + group.regionNames[file]));
        // Opens a new buffer that OnData then adds to. This relies on files coming one after
        // another, each started before its data.
        files.emplace_back();
    }
    void OnData(const ReceivedGroup&, int, std::span<const std::uint8_t> bytes) override {
        files.back().insert(files.back().end(), bytes.begin(), bytes.end());
    }
    void OnGroupEnd(const ReceivedGroup& group) override {
        // An interrupted group is told as "cut" in place of its reply.
        events.push_back("end " + group.name + (group.complete ? " " + group.reply : " cut"));
    }
    std::vector<std::string> events;
    std::vector<Bytes> files;
};

TEST(BootLoader, SinkGetsFilesAsTheyArriveAndTheCutOfAnInterruptedGroup) {
    const Bytes data = PatternBytes(300, 1);
    // Announces three groups but writes one. The other two are taken from streams of their own,
    // without the 8 bytes of header and count that each of those begins with.
    Bytes stream = HostStream(3).PlainGroup("a", data).Stream();
    const Bytes chain = TwoImageChain();
    stream.insert(stream.end(), chain.begin() + 8, chain.end());
    const Bytes cut = HostStream(1).PlainGroup("late", data).Stream();
    // Leaving out the last 100 bytes drops the 4 of the sum and 96 of the data, so 204 of the 300
    // data bytes arrive.
    stream.insert(stream.end(), cut.begin() + 8, cut.end() - 100);

    RecordingSink sink;
    BootLoader loader({}, &sink, false);
    FeedInPieces(loader, stream, 50);
    // The loader cannot tell a slow host from one that has gone, so the caller has to say so. This
    // is what brings the closing "end late cut".
    loader.EndSession();

    EXPECT_THAT(sink.events, ElementsAre("start a 300", "file 0", "end a ACK", "start chain.lst 23",
                                         "file 0 boot", "file 1 os", "end chain.lst ACK",
                                         "start late 300", "file 0", "end late cut"));
    ASSERT_EQ(sink.files.size(), 4u);
    EXPECT_EQ(sink.files[0], data);
    EXPECT_EQ(sink.files[3], Bytes(data.begin(), data.end() - 96));
    // What went to the sink is not held in the groups as well, because the loader was made with
    // its last argument false.
    EXPECT_THAT(loader.Groups()[0].files, IsEmpty());
}

}  // namespace
}  // namespace kestrel::sim
