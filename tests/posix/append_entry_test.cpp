// An entry is appended whole on a line of its own, or the file is left as it was.
#include "posix/append_entry.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "posix/unique_fd.h"
#include "tests/support/temp_dir.h"

namespace kestrel {
namespace {

// A writer that takes the first bytes of what it is given and then finds the disk full.
EntryWriter FullAfter(std::size_t bytes) {
    return [bytes](int fd, std::string_view text) {
        if (!WriteAll(fd, text.substr(0, bytes))) {
            return false;
        }
        if (bytes >= text.size()) {
            return true;
        }
        errno = ENOSPC;
        return false;
    };
}

std::string Contents(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(AppendEntry, StartsOnAFreshLineAndOnFailureLeavesTheFileAsItWas) {
    struct Case {
        const char* name;
        std::string before;
        // The bytes the disk takes before it is full; none: it takes everything.
        std::optional<std::size_t> fullAfter;
        std::string after;
    };
    const Case cases[] = {
        {"empty log", "", std::nullopt, "{\"run\":2}\n"},
        {"whole last line", "{\"run\":1}\n", std::nullopt, "{\"run\":1}\n{\"run\":2}\n"},
        {"half a last line", "{\"ru", std::nullopt, "{\"ru\n{\"run\":2}\n"},
        {"full midway", "{\"run\":1}\n", 4, "{\"run\":1}\n"},
        {"full at once", "{\"run\":1}\n", 0, "{\"run\":1}\n"},
        {"full after the fresh line", "{\"ru", 1, "{\"ru"},
        {"full one byte short", "", 9, ""},
    };
    const testing::TempDir folder;
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        const std::filesystem::path path = folder.PathOf("runs.jsonl");
        std::ofstream(path, std::ios::binary | std::ios::trunc) << item.before;
        const UniqueFd fd(::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC));
        ASSERT_TRUE(fd.IsOpen());
        errno = 0;
        const bool appended =
            item.fullAfter ? AppendEntry(fd.Get(), "{\"run\":2}\n", FullAfter(*item.fullAfter))
                           : AppendEntry(fd.Get(), "{\"run\":2}\n");
        EXPECT_EQ(appended, !item.fullAfter);
        if (item.fullAfter) {
            EXPECT_EQ(errno, ENOSPC) << "the failure is the write's, not the clean-up's";
        }
        EXPECT_EQ(Contents(path), item.after);
    }
}

}  // namespace
}  // namespace kestrel
