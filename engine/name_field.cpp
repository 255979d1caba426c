// Name fields: the wire keeps the cut, the operator is told of it.
#include "name_field.h"

#include <algorithm>
#include <cstdio>

#include "image_slot.h"
#include "language.h"
#include "spelled_number.h"

namespace kestrel {

namespace {

constexpr BenchText NAME_CUT_WARNING = {
    "이름 '{}'은(는) 장치의 32 바이트 이름 칸보다 깁니다: 장치는 '{}'을(를) 받습니다.",
    "The name '{}' is longer than the device's 32-byte name field: the device gets '{}'."};
static_assert(SpellsNumber(NAME_CUT_WARNING.korean, NAME_FIELD_SIZE) &&
              SpellsNumber(NAME_CUT_WARNING.english, NAME_FIELD_SIZE));

// The length of the whole UTF-8 character at the start of text, or 0 when none starts there
// (a stray, overlong, surrogate or cut sequence).
std::size_t CharacterLength(std::string_view text) {
    const auto lead = static_cast<std::uint8_t>(text[0]);
    std::size_t length = 0;
    std::uint8_t secondLow = 0x80;
    std::uint8_t secondHigh = 0xBF;
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        secondLow = lead == 0xE0 ? 0xA0 : 0x80;
        secondHigh = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        secondLow = lead == 0xF0 ? 0x90 : 0x80;
        secondHigh = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (text.size() < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<std::uint8_t>(text[i]);
        const std::uint8_t low = i == 1 ? secondLow : 0x80;
        const std::uint8_t high = i == 1 ? secondHigh : 0xBF;
        if (byte < low || byte > high) {
            return 0;
        }
    }
    return length;
}

// C0 and DEL as one byte, C1 as the two bytes of U+0080 to U+009F.
bool IsControlCharacter(std::string_view character) {
    const auto lead = static_cast<std::uint8_t>(character[0]);
    if (character.size() == 1) {
        return lead < 0x20 || lead == 0x7F;
    }
    return character.size() == 2 && lead == 0xC2 && static_cast<std::uint8_t>(character[1]) < 0xA0;
}

}  // namespace

std::string_view NameOnDevice(std::string_view name) {
    return name.substr(0, NAME_FIELD_SIZE);
}

NameField MakeNameField(std::string_view name) {
    NameField field{};
    const std::string_view onDevice = NameOnDevice(name);
    std::copy(onDevice.begin(), onDevice.end(), field.begin());
    return field;
}

std::string ReadableBytes(std::string_view text) {
    std::string readable;
    while (!text.empty()) {
        const std::size_t whole = CharacterLength(text);
        const std::string_view character = text.substr(0, std::max<std::size_t>(whole, 1));
        if (whole == 0 || IsControlCharacter(character)) {
            for (const char byte : character) {
                char escaped[5];
                std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<std::uint8_t>(byte));
                readable += escaped;
            }
        } else {
            readable += character;
        }
        text.remove_prefix(character.size());
    }
    return readable;
}

std::optional<std::string> SlotNameWarning(std::string_view slotPath) {
    const std::string_view name = GetBaseName(slotPath);
    if (IsPackage(slotPath) || name.size() <= NAME_FIELD_SIZE) {
        return std::nullopt;
    }
    return Filled(NAME_CUT_WARNING, {ReadableBytes(name), ReadableBytes(NameOnDevice(name))});
}

}  // namespace kestrel
