// Compile-time checks that a text spells the number its constant holds, so the two cannot drift.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace kestrel {

namespace spelled {

struct Digits {
    std::array<char, 20> chars{};
    std::size_t size = 0;

    constexpr std::string_view View() const { return {chars.data(), size}; }
};

constexpr Digits Decimal(std::uint64_t number) {
    Digits reversed;
    do {
        reversed.chars[reversed.size++] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number != 0);
    Digits digits;
    for (digits.size = 0; digits.size < reversed.size; ++digits.size) {
        digits.chars[digits.size] = reversed.chars[reversed.size - 1 - digits.size];
    }
    return digits;
}

constexpr bool IsWordChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Where word stands whole in text from `from` on, or npos.
constexpr std::size_t FindWhole(std::string_view text, std::string_view word, std::size_t from) {
    for (auto at = text.find(word, from); at != text.npos; at = text.find(word, at + 1)) {
        const bool startsWhole = at == 0 || !IsWordChar(text[at - 1]);
        const std::size_t end = at + word.size();
        if (startsWhole && (end == text.size() || !IsWordChar(text[end]))) {
            return at;
        }
    }
    return text.npos;
}

}  // namespace spelled

// The word a text writes for a small count, "one" to "ten"; empty for any other.
constexpr std::string_view CountWord(int count) {
    constexpr std::array<std::string_view, 10> WORDS = {"one", "two",   "three", "four", "five",
                                                        "six", "seven", "eight", "nine", "ten"};
    return count >= 1 && count <= static_cast<int>(WORDS.size()) ? WORDS[count - 1]
                                                                 : std::string_view();
}

// True when text holds number in decimal digits, as a whole number.
constexpr bool SpellsNumber(std::string_view text, std::uint64_t number) {
    return spelled::FindWhole(text, spelled::Decimal(number).View(), 0) != text.npos;
}

// True when text holds the word for count ("five"), as a whole word.
constexpr bool SpellsCount(std::string_view text, int count) {
    return !CountWord(count).empty() && spelled::FindWhole(text, CountWord(count), 0) != text.npos;
}

}  // namespace kestrel
