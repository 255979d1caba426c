// Only a regular file is an image: every other kind is refused at once with the reason, never
// waited on or read without end, whether named directly or through a symbolic link.
#include "engine/image_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>

#include "tests/support/temp_dir.h"
#include "tests/support/test_bytes.h"

namespace kestrel {
namespace {

namespace fs = std::filesystem;
using testing::AsBytes;
using namespace std::chrono_literals;

// Checks that ImageFile opens regular files only, that an open file notices when its path no
// longer holds the same file, and that several readers can share one open file. OpenWithin runs
// each open on a second thread and brings the outcome back in Opened, where size is set only after
// a successful open and whyNot is filled only after a refused one. The tests use real files,
// folders, links and a FIFO, so they need a POSIX system with /dev/zero and /dev/null.
struct Opened {
    bool open = false;
    std::optional<std::uint64_t> size;
    std::string whyNot;
};

// Opens under a deadline: an open that waits fails the test instead of hanging it.
Opened OpenWithin(const std::string& path, const std::string& fifoToRelease) {
    // The async policy forces a separate thread. A deferred task would not start until get(), and
    // the deadline could not be measured.
    auto opening = std::async(std::launch::async, [path] {
        Opened opened;
        auto file = ImageFile::Open(path);
        opened.open = file.has_value();
        opened.whyNot = file ? std::string() : FileOpenFailureText(file.error());
        opened.size = file ? std::optional(file->Size()) : std::nullopt;
        return opened;
    });
    if (opening.wait_for(5s) != std::future_status::ready) {
        // Records the failure without leaving the function, so that the blocked thread can still
        // be released. An early return would hang, because a future from std::async waits for its
        // task when it is destroyed.
        ADD_FAILURE() << path << ": the open waited";
        // A writer lets a waiting reader of the FIFO go.
        const int writer = ::open(fifoToRelease.c_str(), O_WRONLY | O_NONBLOCK);
        opening.wait();
        ::close(writer);
    }
    return opening.get();
}

TEST(ImageFile, OnlyARegularFileOpensAndEveryOtherKindIsRefusedAtOnce) {
    testing::TempDir dir;
    const std::string regular = dir.Write("a.bin", "0123456789");
    const std::string empty = dir.Write("empty.bin", "");
    const std::string fifo = dir.PathOf("pipe.bin");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = dir.PathOf("folder.bin");
    fs::create_directory(folder);
    const struct {
        const char* what;
        std::string path;
        // Also tells whether the path should open: any value means yes, including the 0 of the
        // empty file.
        std::optional<std::uint64_t> size;
        std::string whyNot;
    } kinds[] = {
        {"regular", regular, 10, ""},
        {"empty", empty, 0, ""},
        {"FIFO", fifo, std::nullopt, "not a regular file (a FIFO)"},
        {"character device", "/dev/zero", std::nullopt, "not a regular file (a character device)"},
        {"character device", "/dev/null", std::nullopt, "not a regular file (a character device)"},
        {"folder", folder, std::nullopt, "not a regular file (a folder)"},
        {"missing", dir.PathOf("missing.bin"), std::nullopt, "No such file or directory"},
    };
    for (const auto& kind : kinds) {
        const std::string link = dir.PathOf(std::string("link to ") + kind.what + ".bin");
        // Two rows are called "character device" and so share a link name; the second could not
        // create its link while the first was there. Removing a link leaves its target alone, and
        // removing a missing one is no error.
        fs::remove(link);
        // The target need not exist, so the missing row gets a dangling link, which has to fail
        // with the same text as the missing path itself.
        fs::create_symlink(kind.path, link);
        for (const std::string& path : {kind.path, link}) {
            const Opened opened = OpenWithin(path, fifo);
            EXPECT_EQ(opened.open, kind.size.has_value()) << path;
            EXPECT_EQ(opened.size, kind.size) << path;
            EXPECT_EQ(opened.whyNot, kind.whyNot) << path;
        }
    }
}

TEST(ImageFile, KnowsWhenItIsNoLongerTheFileItWasOpenedAs) {
    struct Change {
        const char* what;
        std::function<void(testing::TempDir& dir, const std::string& path)> change;
        // Without a bytes check, and with one that reads the file's bytes anew.
        bool changed;
        bool changedBytesChecked;
    };
    const auto touch = [](auto&, auto& path) {
        fs::last_write_time(path, fs::file_time_type::clock::now());
    };
    const Change changes[] = {
        {"left alone", [](auto&, auto&) {}, false, false},
        {"read by another reader", [](auto&, auto& path) { std::ifstream(path).get(); }, false,
         false},
        {"made read-only (chmod 444)",
         [](auto&, auto& path) {
             fs::permissions(
                 path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         },
         false, false},
        {"touched", touch, true, false},
        {"rewritten in place with the same bytes",
         [](auto& dir, auto&) { dir.Write("a.bin", "old"); }, true, false},
        {"rewritten in place, same length", [](auto& dir, auto&) { dir.Write("a.bin", "OLD"); },
         true, true},
        {"grown", [](auto&, auto& path) { std::ofstream(path, std::ios::app) << "x"; }, true, true},
        {"shrunk", [](auto&, auto& path) { fs::resize_file(path, 1); }, true, true},
        {"replaced by the same bytes",
         [](auto& dir, auto& path) { fs::rename(dir.Write("b.bin", "old"), path); }, true, true},
        {"removed", [](auto&, auto& path) { fs::remove(path); }, true, true},
    };
    for (const Change& c : changes) {
        for (const bool checked : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (checked ? ", bytes checked" : ""));
            testing::TempDir dir;
            const std::string path = dir.WriteBackdated("a.bin", AsBytes("old"));
            auto file = ImageFile::Open(path);
            ASSERT_TRUE(file);
            const ImageFile reader = file->Reader();
            int checks = 0;
            if (checked) {
                file->CheckBytesWith([&checks](ImageFile& anew) {
                    ++checks;
                    std::array<std::uint8_t, 4> bytes{};
                    return anew.Read(bytes) == 3 &&
                           std::string(bytes.begin(), bytes.begin() + 3) == "old";
                });
            }
            c.change(dir, path);
            const bool changed = checked ? c.changedBytesChecked : c.changed;
            EXPECT_EQ(file->IsChanged(), changed);
            EXPECT_EQ(reader.IsChanged(), changed);
            // The bytes are read once for each move of the time, not at every look.
            EXPECT_LE(checks, 1);
            EXPECT_EQ(file->Path(), path);
            EXPECT_EQ(file->Size(), 3u);
        }
    }
}

// A file found changed stays changed, also when it is put back as it was.
TEST(ImageFile, AChangeIsNeverForgotten) {
    testing::TempDir dir;
    const std::string path = dir.WriteBackdated("a.bin", AsBytes("old"));
    auto file = ImageFile::Open(path);
    ASSERT_TRUE(file);
    const auto time = fs::last_write_time(path);
    fs::resize_file(path, 1);
    EXPECT_TRUE(file->IsChanged());
    dir.Write("a.bin", "old");
    fs::last_write_time(path, time);
    EXPECT_TRUE(file->IsChanged());
}

TEST(ImageFile, ReadersOfOneOpenFileKeepTheirOwnPlaces) {
    testing::TempDir dir;
    auto opened = ImageFile::Open(dir.Write("a.bin", "abcdef"));
    ASSERT_TRUE(opened);
    // Kept in an optional so that reset() can destroy it halfway through the test while the second
    // reader lives on.
    std::optional<ImageFile> first = std::move(*opened);
    ImageFile second = first->Reader();
    std::array<std::uint8_t, 2> bytes{};
    ASSERT_EQ(first->Read(bytes), 2u);
    // Offset 4 of "abcdef" leaves just "ef" to read, wherever the first reader stands.
    ASSERT_TRUE(second.SeekTo(4));
    ASSERT_EQ(second.Read(bytes), 2u);
    EXPECT_EQ(bytes, (std::array<std::uint8_t, 2>{'e', 'f'}));
    // The file stays open for a reader whose first has gone.
    first.reset();
    ASSERT_TRUE(second.SeekTo(0));
    ASSERT_EQ(second.Read(bytes), 2u);
    EXPECT_EQ(bytes, (std::array<std::uint8_t, 2>{'a', 'b'}));
}

}  // namespace
}  // namespace kestrel
