// What is sent is what was checked: a file that grows, shrinks, is rewritten, replaced or removed
// after its check ends the device's download as a file error that names the file, with nothing
// more written (also inside a package, and for files held since a check before the run).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "engine/constants.h"
#include "engine/held_images.h"
#include "engine/messages.h"
#include "tests/engine/expected_download.h"
#include "tests/support/download_harness.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_bytes.h"
#include "tests/support/trace.h"

namespace kestrel::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Pauses of a download up to its first group's data: link, header, count, name, length.
constexpr std::size_t PAUSE_BEFORE_DATA = 6;
// The pause after the first data chunk.
constexpr std::size_t PAUSE_AFTER_FIRST_CHUNK = 7;

void Append(const std::string& path, std::size_t count) {
    std::ofstream(path, std::ios::binary | std::ios::app) << std::string(count, 'x');
}

struct ChangeCase {
    const char* what;
    std::size_t size;
    std::size_t atPause;
    std::function<void(const std::string& path, TempDir& dir)> change;
    // Data bytes sent, in whole chunks, before the download ends; nullopt when the whole file
    // group goes out.
    std::optional<std::uint64_t> sentBeforeFailure;
};

TEST(ChangingFile, SentWholeWhenUnchangedOrEndedAsAFileError) {
    const ChangeCase cases[] = {
        {"is left alone", 100, PAUSE_BEFORE_DATA, [](auto&, auto&) {}, std::nullopt},
        // A new mode moves only the status change time; no byte.
        {"is made read-only between chunks", CHUNK_SIZE + 5, PAUSE_AFTER_FIRST_CHUNK,
         [](auto& path, auto&) { fs::permissions(path, fs::perms::owner_read); }, std::nullopt},
        {"grows after its length is announced", 100, PAUSE_BEFORE_DATA,
         [](auto& path, auto&) { Append(path, 50); }, 0},
        {"grows between chunks", CHUNK_SIZE + 5, PAUSE_AFTER_FIRST_CHUNK,
         [](auto& path, auto&) { Append(path, CHUNK_SIZE); }, CHUNK_SIZE},
        {"grows by exactly a chunk", CHUNK_SIZE, PAUSE_BEFORE_DATA,
         [](auto& path, auto&) { Append(path, CHUNK_SIZE); }, CHUNK_SIZE},
        {"is rewritten in place with bytes of its length", 100, PAUSE_BEFORE_DATA,
         [](auto&, auto& dir) { dir.Write("a.bin", PatternBytes(100, 9)); }, 0},
        {"shrinks before its data", 100, PAUSE_BEFORE_DATA,
         [](auto& path, auto&) { fs::resize_file(path, 40); }, 0},
        {"is emptied before its data", 100, PAUSE_BEFORE_DATA,
         [](auto& path, auto&) { fs::resize_file(path, 0); }, 0},
        {"shrinks between chunks", 2 * CHUNK_SIZE + 5, PAUSE_AFTER_FIRST_CHUNK,
         [](auto& path, auto&) { fs::resize_file(path, CHUNK_SIZE + 10); }, CHUNK_SIZE},
        {"shrinks by its last byte", CHUNK_SIZE + 5, PAUSE_AFTER_FIRST_CHUNK,
         [](auto& path, auto&) { fs::resize_file(path, CHUNK_SIZE + 4); }, CHUNK_SIZE},
        {"is replaced by a file of its length", 100, PAUSE_BEFORE_DATA,
         [](auto& path, auto& dir) {
             fs::rename(dir.Write("new.bin", PatternBytes(100, 9)), path);
         },
         0},
        {"is replaced between chunks", CHUNK_SIZE + 5, PAUSE_AFTER_FIRST_CHUNK,
         [](auto& path, auto& dir) {
             fs::rename(dir.Write("new.bin", PatternBytes(CHUNK_SIZE + 5, 9)), path);
         },
         CHUNK_SIZE},
        {"is removed", 100, PAUSE_BEFORE_DATA, [](auto& path, auto&) { fs::remove(path); }, 0},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        DownloadHarness h;
        const auto original = PatternBytes(c.size, 1);
        const std::string path = dir.WriteBackdated("a.bin", original);
        const auto next = PatternBytes(10, 2);
        h.owner.SetSlotPath(0, path);
        h.owner.SetSlotPath(1, dir.Write("b.bin", next));
        h.links.ScriptReads({Reply("ACK"), Reply("ACK")});
        h.pacer.AtPause(c.atPause, [&] { c.change(path, dir); });

        h.Run();

        if (!c.sentBeforeFailure) {
            const auto stream = ExpectedStream()
                                    .Header()
                                    .Number(2)
                                    .PlainGroup("a.bin", original)
                                    .PlainGroup("b.bin", next)
                                    .Stream();
            EXPECT_EQ(DescribeDifference(h.log.WrittenBytes(), stream), "");
            EXPECT_EQ(h.record.LoadState(), STATE_ALL_DONE);
            continue;
        }
        ExpectedTrace expected(h);
        expected.Opening().NameAndLength().Line(trace::BarReset(h.Row())).State(STATE_SEND_IMAGE);
        // Only whole chunks go out: a changed file never gets its last, shorter write.
        for (std::uint64_t sent = 0; sent < *c.sentBeforeFailure; sent += CHUNK_SIZE) {
            expected.Write(CHUNK_SIZE).Pause(10ms);
        }
        expected.FileErrorEnd(std::string(TEXT_FILE_CHANGED) + " '" + path + "'");
        EXPECT_EQ(DownloadTrace(h.log), expected.Lines());
        EXPECT_EQ(h.record.LoadState(), STATE_FILE_OPEN_ERROR);
        EXPECT_EQ(h.links.OpenPipeCount(), 0u);
    }
}

TEST(ChangingFile, APackageThatShrinksInItsOsPartEndsTheWholeDownload) {
    TempDir dir;
    DownloadHarness h;
    const std::string package = dir.Write("os.pak", PatternBytes(BOOT_PART_SIZE + 100, 1));
    h.owner.SetSlotPath(0, package);
    h.owner.SetSlotPath(1, dir.Write("b.bin", PatternBytes(10, 2)));
    h.links.ScriptReads({Reply("ACK"), Reply("ACK")});
    // Part 0: opening, name, length, five data writes, checksum, poll, reply; then part 1's
    // name and length.
    h.pacer.AtPause(16, [&] { fs::resize_file(package, BOOT_PART_SIZE + 50); });

    h.Run();

    const auto events = DownloadTrace(h.log);
    ASSERT_GE(events.size(), 5u);
    const Trace tail(events.end() - 5, events.end());
    EXPECT_EQ(tail,
              (Trace{trace::State(STATE_SEND_IMAGE), trace::State(STATE_FILE_OPEN_ERROR),
                     trace::ErrorBox(h.Row(), std::string(TEXT_FILE_CHANGED) + " '" + package + "'",
                                     TITLE_FILE_ERROR),
                     trace::Close(h.OutputPipe()), trace::Close(h.InputPipe())}));
    EXPECT_EQ(h.record.LoadState(), STATE_FILE_OPEN_ERROR);
}

// Files checked before the run and held: a plain image in slot 0, and in slot 1 a chain list of
// two BIN images. One of them changes during the header's pause; the device never gets a byte the
// unchanged run would not have sent it, and its download ends as that file's error.
TEST(ChangingFile, AHeldFileChangedAfterItsCheckIsNeverSentAsItIsNow) {
    // The pause after the stream's header: before any file group begins.
    constexpr std::size_t HEADER_PAUSE = 3;
    struct HeldChange {
        const char* what;
        const char* changed;
        std::function<void(const std::string& path, TempDir& dir)> change;
    };
    const HeldChange cases[] = {
        {"plain image replaced by one of its length", "a.bin",
         [](auto& path, auto& dir) {
             fs::rename(dir.Write("new.bin", PatternBytes(100, 9)), path);
         }},
        {"plain image rewritten in place", "a.bin",
         [](auto&, auto& dir) { dir.Write("a.bin", PatternBytes(100, 9)); }},
        {"plain image grown", "a.bin", [](auto& path, auto&) { Append(path, 10); }},
        {"plain image shrunk", "a.bin", [](auto& path, auto&) { fs::resize_file(path, 40); }},
        {"plain image removed", "a.bin", [](auto& path, auto&) { fs::remove(path); }},
        {"chain list rewritten without its last line end", "img/chain.lst",
         [](auto&, auto& dir) { dir.Write("img/chain.lst", "+A.bin\r\nB.bin"); }},
        {"listed image replaced", "img/B.bin",
         [](auto& path, auto& dir) {
             fs::rename(dir.Write("new.bin", BinImage(2, 3, 90, 9)), path);
         }},
    };
    const auto run = [](const HeldChange* c) {
        TempDir dir;
        DownloadHarness h;
        const std::string plain = dir.WriteBackdated("a.bin", PatternBytes(100, 1));
        const std::string list =
            dir.WriteBackdated("img/chain.lst", AsBytes("+A.bin\r\nB.bin\r\n"));
        dir.WriteBackdated("img/A.bin", BinImage(1, 2, 60, 3));
        dir.WriteBackdated("img/B.bin", BinImage(2, 3, 90, 4));
        HeldImages held;
        for (const char* name : {"a.bin", "img/chain.lst", "img/A.bin", "img/B.bin"}) {
            EXPECT_TRUE(held.OpenAndHold(dir.PathOf(name))) << name;
        }
        h.images = &held;
        h.owner.SetSlotPath(0, plain);
        h.owner.SetSlotPath(1, list);
        h.links.ScriptReads({Reply("ACK"), Reply("ACK")});
        if (c != nullptr) {
            h.pacer.AtPause(HEADER_PAUSE, [&] { c->change(dir.PathOf(c->changed), dir); });
        }
        h.Run();
        const Trace trace = DownloadTrace(h.log);
        const std::string box = trace::ErrorBox(
            h.Row(),
            std::string(TEXT_FILE_CHANGED) + " '" + (c ? dir.PathOf(c->changed) : "") + "'",
            TITLE_FILE_ERROR);
        return std::tuple(h.log.WrittenBytes(), h.record.LoadState(),
                          std::find(trace.begin(), trace.end(), box) != trace.end());
    };
    const auto [whole, wholeState, toldUnchanged] = run(nullptr);
    ASSERT_EQ(wholeState, STATE_ALL_DONE);
    ASSERT_FALSE(toldUnchanged);
    for (const HeldChange& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [sent, state, told] = run(&c);
        EXPECT_EQ(state, STATE_FILE_OPEN_ERROR);
        EXPECT_TRUE(told);
        ASSERT_LT(sent.size(), whole.size());
        EXPECT_TRUE(std::equal(sent.begin(), sent.end(), whole.begin()));
    }
}

// Held with a check of its bytes, as a run's files are (their digest): only other bytes are a
// change, not a new time or mode.
TEST(ChangingFile, AHeldFileWhoseBytesAreTheSameIsNoChange) {
    const struct {
        const char* what;
        std::function<void(const std::string& path, TempDir& dir)> change;
        bool sentWhole;
    } cases[] = {
        {"touched",
         [](auto& path, auto&) { fs::last_write_time(path, fs::file_time_type::clock::now()); },
         true},
        {"made read-only", [](auto& path, auto&) { fs::permissions(path, fs::perms::owner_read); },
         true},
        {"rewritten with the same bytes",
         [](auto&, auto& dir) { dir.Write("a.bin", PatternBytes(CHUNK_SIZE + 5, 1)); }, true},
        {"rewritten with other bytes of its length",
         [](auto&, auto& dir) { dir.Write("a.bin", PatternBytes(CHUNK_SIZE + 5, 9)); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        DownloadHarness h;
        const auto original = PatternBytes(CHUNK_SIZE + 5, 1);
        const std::string path = dir.WriteBackdated("a.bin", original);
        HeldImages held;
        auto reader = held.OpenAndHold(path);
        ASSERT_TRUE(reader);
        reader->CheckBytesWith([&original](ImageFile& anew) {
            std::vector<std::uint8_t> bytes(original.size() + 1);
            return anew.Read(bytes) == original.size() &&
                   std::equal(original.begin(), original.end(), bytes.begin());
        });
        h.images = &held;
        h.owner.SetSlotPath(0, path);
        h.links.ScriptReads({Reply("ACK")});
        h.pacer.AtPause(PAUSE_AFTER_FIRST_CHUNK, [&] { c.change(path, dir); });

        h.Run();

        EXPECT_EQ(h.record.LoadState(), c.sentWhole ? STATE_ALL_DONE : STATE_FILE_OPEN_ERROR);
        if (c.sentWhole) {
            const auto stream =
                ExpectedStream().Header().Number(1).PlainGroup("a.bin", original).Stream();
            EXPECT_EQ(DescribeDifference(h.log.WrittenBytes(), stream), "");
        }
    }
}

}  // namespace
}  // namespace kestrel::testing
