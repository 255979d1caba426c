// Name fields: the wire keeps the cut, the operator is told of it.
#include "name_field.h"

#include <algorithm>
#include <cstdio>

#include "image_slot.h"
#include "language.h"
#include "spelled_number.h"
#include "utf8_character.h"

namespace kestrel {

namespace {

constexpr BenchText NAME_CUT_WARNING = {
    "이름 '{}'은(는) 장치의 32 바이트 이름 칸보다 깁니다: 장치는 '{}'을(를) 받습니다.",
    "The name '{}' is longer than the device's 32-byte name field: the device gets '{}'."};
static_assert(SpellsNumber(NAME_CUT_WARNING.korean, NAME_FIELD_SIZE) &&
              SpellsNumber(NAME_CUT_WARNING.english, NAME_FIELD_SIZE));

// C0 and DEL as one byte, C1 as the two bytes of U+0080 to U+009F.
bool IsControlCharacter(std::string_view character) {
    const auto lead = static_cast<std::uint8_t>(character[0]);
    if (character.size() == 1) {
        return lead < 0x20 || lead == 0x7F;
    }
    // C2 85 is the control U+0085, while C2 A0 is the no-break space and stays readable.
    return character.size() == 2 && lead == 0xC2 && static_cast<std::uint8_t>(character[1]) < 0xA0;
}

}  // namespace

std::string_view NameOnDevice(std::string_view name) {
    return name.substr(0, NAME_FIELD_SIZE);
}

NameField MakeNameField(std::string_view name) {
    // The braces zero the field, so a shorter name leaves zeros behind it; a name that fills the
    // field has no zero after it.
    NameField field{};
    const std::string_view onDevice = NameOnDevice(name);
    std::copy(onDevice.begin(), onDevice.end(), field.begin());
    return field;
}

std::string ReadableBytes(std::string_view text) {
    std::string readable;
    while (!text.empty()) {
        const std::size_t whole = Utf8CharacterLength(text);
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
