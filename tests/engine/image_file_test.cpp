// Only a regular file is an image: every other kind is refused at once with the reason, never
// waited on or read without end, whether named directly or through a symbolic link.
#include "engine/image_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>

#include "tests/support/temp_dir.h"

namespace kestrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Opened {
    bool open = false;
    std::optional<std::uint64_t> size;
    std::string whyNot;
};

// Opens under a deadline: an open that waits fails the test instead of hanging it.
Opened OpenWithin(const std::string& path, const std::string& fifoToRelease) {
    auto opening = std::async(std::launch::async, [path] {
        Opened opened;
        auto file = ImageFile::Open(path, &opened.whyNot);
        opened.open = file.has_value();
        opened.size = file ? file->Size() : std::nullopt;
        return opened;
    });
    if (opening.wait_for(5s) != std::future_status::ready) {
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
        fs::remove(link);
        fs::create_symlink(kind.path, link);
        for (const std::string& path : {kind.path, link}) {
            const Opened opened = OpenWithin(path, fifo);
            EXPECT_EQ(opened.open, kind.size.has_value()) << path;
            EXPECT_EQ(opened.size, kind.size) << path;
            EXPECT_EQ(opened.whyNot, kind.whyNot) << path;
        }
    }
}

TEST(ImageFile, KnowsWhenItsPathNamesAnotherFile) {
    testing::TempDir dir;
    const std::string path = dir.Write("a.bin", "old");
    auto file = ImageFile::Open(path);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->Path(), path);
    EXPECT_FALSE(file->IsReplaced());

    // Rewritten in place it is still the same file; replaced by another, or removed, it is not.
    dir.Write("a.bin", "rewritten");
    EXPECT_FALSE(file->IsReplaced());
    fs::rename(dir.Write("b.bin", "new"), path);
    EXPECT_TRUE(file->IsReplaced());
    fs::remove(path);
    EXPECT_TRUE(file->IsReplaced());
}

}  // namespace
}  // namespace kestrel
