// Names of any bytes as the records keep them: UTF-8 text, and the same bytes when read back.
#include "engine/reversible_text.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace kestrel {
namespace {

TEST(ReversibleText, KeepsUtf8NamesAsTheyAreAndEscapesTheRestReversibly) {
    const struct {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"NK.bin", "NK.bin"},
        {"한국어.bin", "한국어.bin"},
        {"sub\\NK.bin", "sub\\NK.bin"},
        {"tab\tand\nline", "tab\tand\nline"},
        {"", ""},
        {"\xFF.bin", "\\xFF.bin"},
        {"\xFE.bin", "\\xFE.bin"},
        // A cut character, and a backslash beside a byte that is no UTF-8.
        {"\xED\x95.bin", "\\xED\\x95.bin"},
        {"a\\\x80", "a\\\\\\x80"},
        // Text that reads as an escape is escaped itself, so that it stays apart from the byte.
        {"\\x80", "\\\\x80"},
        {"\\\\x", "\\\\\\\\x"},
    };
    std::set<std::string> texts;
    for (const auto& c : cases) {
        const std::string text = ReversibleText(c.bytes);
        EXPECT_EQ(text, c.text) << c.bytes;
        EXPECT_EQ(OriginalBytes(text), c.bytes) << c.text;
        texts.insert(text);
    }
    EXPECT_EQ(texts.size(), std::size(cases));
}

}  // namespace
}  // namespace kestrel
