// The chain list the README and kestrel(1) show is one the bench takes, byte for byte.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/messages.h"
#include "report/image_check.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_bytes.h"

namespace kestrel::testing {
namespace {

// Checks that the chain list shown in the README and in the manual page is the same bytes in both,
// and that CheckImages takes it. Two extractors cut the example out of the documents under
// KESTREL_SOURCE_DIR and undo each format's escapes; an example that is not found gives an empty
// string, which fails the test. The bytes are then written as chain.lst beside two generated
// images.
std::string SourceText(const std::string& relativePath) {
    std::ifstream in(std::string(KESTREL_SOURCE_DIR) + "/" + relativePath);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The bytes of the README's "printf '...' > chain.lst", its \r and \n as printf reads them.
std::string ReadmeExample() {
    const std::string readme = SourceText("README.md");
    const std::string start = "printf '";
    // The "+" picks the printf whose text starts with the list's first character, but the copying
    // starts right after the quote, so the "+" is kept.
    const auto begin = readme.find(start + "+");
    const auto end = readme.find("' > chain.lst", begin);
    if (begin == std::string::npos || end == std::string::npos) {
        return {};
    }
    std::string bytes;
    for (std::size_t at = begin + start.size(); at < end; ++at) {
        // The four characters \r\n become two bytes; a backslash before another character yields
        // that character.
        if (readme[at] == '\\' && at + 1 < end) {
            ++at;
            bytes += readme[at] == 'r' ? '\r' : readme[at] == 'n' ? '\n' : readme[at];
        } else {
            bytes += readme[at];
        }
    }
    return bytes;
}

// The bytes of kestrel(1)'s example between .EX and .EE, its \er and \en as CR and LF.
std::string ManualExample() {
    const std::string page = SourceText("packaging/man/kestrel.1.in");
    const auto item = page.find("Chain list (named exactly");
    // Searching from item skips examples before the chain list; if item was not found, this search
    // fails as well.
    const auto begin = page.find(".EX\n", item);
    const auto end = page.find(".EE\n", begin);
    if (item == std::string::npos || begin == std::string::npos || end == std::string::npos) {
        return {};
    }
    std::string bytes;
    for (std::size_t at = begin + 4; at < end; ++at) {
        // Line breaks of the page's source are layout and not part of the list; only a written \en
        // gives a line feed.
        if (page[at] == '\n') {
            continue;
        }
        // \e is roff's way to print a backslash, so three characters such as \er stand for one
        // byte, and the index moves on by two here and one in the loop.
        if (page[at] == '\\' && at + 2 < end && page[at + 1] == 'e') {
            at += 2;
            bytes += page[at] == 'r' ? '\r' : page[at] == 'n' ? '\n' : page[at];
        } else {
            bytes += page[at];
        }
    }
    return bytes;
}

TEST(ChainListExample, TheDocumentedListIsTakenAndAnEmptyFirstNameIsRefusedSayingWhy) {
    const std::string readme = ReadmeExample();
    ASSERT_FALSE(readme.empty());
    EXPECT_EQ(ManualExample(), readme);
    const struct {
        const char* what;
        std::string list;
        // Empty when the list is taken.
        std::string_view refusal;
    } cases[] = {
        {"the README's example", readme, ""},
        {"\"+\" on a line of its own", "+\r\nNK.bin\r\nAPPS.bin\r\n", TEXT_LISTED_NAME_EMPTY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        // Both images exist in both cases, so a refusal can only come from the list's text.
        dir.Write("NK.bin", ReadableBinImage(0x80000000, 300, 1));
        dir.Write("APPS.bin", ReadableBinImage(0x80100000, 200, 2));
        const std::string list = dir.Write("chain.lst", c.list);

        const report::ImageCheck check = report::CheckImages({list}, [] { return false; });

        if (c.refusal.empty()) {
            EXPECT_EQ(check.refusal, std::nullopt);
            // The list counts as one image, and the files it names must appear under it in the
            // list's order.
            ASSERT_EQ(check.images.size(), 1u);
            std::vector<std::string> names;
            for (const auto& [name, facts] : check.images[0].listed) {
                names.push_back(name);
            }
            EXPECT_THAT(names, ::testing::ElementsAre("NK.bin", "APPS.bin"));
        } else {
            ASSERT_TRUE(check.refusal);
            EXPECT_THAT(*check.refusal, ::testing::HasSubstr(std::string(c.refusal)));
        }
    }
}

}  // namespace
}  // namespace kestrel::testing
