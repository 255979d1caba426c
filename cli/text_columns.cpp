// A character's width from the East Asian wide ranges; a combining mark counts as one, which only
// ever makes a text seem wider than it is, never narrower.
#include "cli/text_columns.h"

#include <array>
#include <cstdint>
#include <utility>

#include "engine/utf8_character.h"

namespace kestrel::cli {

namespace {

struct Character {
    std::size_t bytes;
    std::size_t columns;
};

bool IsWide(std::uint32_t code) {
    constexpr std::array<std::pair<std::uint32_t, std::uint32_t>, 12> WIDE = {{
        {0x1100, 0x115F},    // Hangul Jamo leading consonants
        {0x2E80, 0x303E},    // CJK radicals, punctuation
        {0x3041, 0x33FF},    // kana, compatibility
        {0x3400, 0x4DBF},    // CJK extension A
        {0x4E00, 0x9FFF},    // CJK unified ideographs
        {0xA000, 0xA4CF},    // Yi
        {0xAC00, 0xD7A3},    // Hangul syllables
        {0xF900, 0xFAFF},    // CJK compatibility ideographs
        {0xFE30, 0xFE4F},    // CJK compatibility forms
        {0xFF00, 0xFF60},    // full-width forms
        {0xFFE0, 0xFFE6},    // full-width signs
        {0x1F300, 0x3FFFD},  // pictographs and the supplementary ideographic planes
    }};
    for (const auto& [first, last] : WIDE) {
        if (code >= first && code <= last) {
            return true;
        }
    }
    return false;
}

// The character text begins with; a byte that begins no whole UTF-8 character is one of its own.
Character FirstCharacter(std::string_view text) {
    const std::size_t length = Utf8CharacterLength(text);
    if (length <= 1) {
        return {1, 1};
    }
    std::uint32_t code = static_cast<std::uint8_t>(text[0]) & (0x7Fu >> length);
    for (std::size_t i = 1; i < length; ++i) {
        code = (code << 6) | (static_cast<std::uint8_t>(text[i]) & 0x3Fu);
    }
    return {length, IsWide(code) ? 2u : 1u};
}

}  // namespace

std::size_t Columns(std::string_view text) {
    std::size_t columns = 0;
    while (!text.empty()) {
        const Character character = FirstCharacter(text);
        columns += character.columns;
        text.remove_prefix(character.bytes);
    }
    return columns;
}

std::string_view FirstColumns(std::string_view text, std::size_t columns) {
    std::size_t bytes = 0;
    std::size_t used = 0;
    while (bytes < text.size()) {
        const Character character = FirstCharacter(text.substr(bytes));
        if (used + character.columns > columns) {
            break;
        }
        used += character.columns;
        bytes += character.bytes;
    }
    return text.substr(0, bytes);
}

}  // namespace kestrel::cli
