// Names whose bytes are not all UTF-8, kept as UTF-8 text without losing one.
#include "reversible_text.h"

#include <cstdint>
#include <cstdio>

#include "utf8_character.h"

namespace kestrel {

namespace {

constexpr std::string_view BYTE_ESCAPE = "\\x";

bool IsKeptAsItIs(std::string_view bytes) {
    if (bytes.find(BYTE_ESCAPE) != std::string_view::npos) {
        return false;
    }
    while (!bytes.empty()) {
        const std::size_t whole = Utf8CharacterLength(bytes);
        if (whole == 0) {
            return false;
        }
        bytes.remove_prefix(whole);
    }
    return true;
}

int HexDigit(char digit) {
    if (digit >= '0' && digit <= '9') {
        return digit - '0';
    }
    if (digit >= 'A' && digit <= 'F') {
        return digit - 'A' + 10;
    }
    return -1;
}

}  // namespace

std::string ReversibleText(std::string_view bytes) {
    if (IsKeptAsItIs(bytes)) {
        return std::string(bytes);
    }
    std::string text;
    while (!bytes.empty()) {
        const std::size_t whole = Utf8CharacterLength(bytes);
        if (whole == 0) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<std::uint8_t>(bytes[0]));
            text += escaped;
            bytes.remove_prefix(1);
            continue;
        }
        const std::string_view character = bytes.substr(0, whole);
        text += character == "\\" ? "\\\\" : character;
        bytes.remove_prefix(whole);
    }
    return text;
}

std::string OriginalBytes(std::string_view text) {
    // Only an escaped text holds "\x": a doubled backslash before an x, or an escaped byte.
    if (text.find(BYTE_ESCAPE) == std::string_view::npos) {
        return std::string(text);
    }
    std::string bytes;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '\\' || at + 1 == text.size()) {
            bytes.push_back(text[at]);
        } else if (text[at + 1] == '\\') {
            bytes.push_back('\\');
            ++at;
        } else if (text[at + 1] == 'x' && at + 3 < text.size() && HexDigit(text[at + 2]) >= 0 &&
                   HexDigit(text[at + 3]) >= 0) {
            bytes.push_back(
                static_cast<char>(HexDigit(text[at + 2]) * 16 + HexDigit(text[at + 3])));
            at += 3;
        } else {
            bytes.push_back(text[at]);
        }
    }
    return bytes;
}

}  // namespace kestrel
