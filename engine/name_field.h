// The 32-byte name field a file group is announced with, and what the operator is told when a
// file's name does not fit it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "constants.h"

namespace kestrel {

using NameField = std::array<std::uint8_t, NAME_FIELD_SIZE>;

// The name as the device gets it: its first NAME_FIELD_SIZE bytes, cut wherever they end, even
// inside a character.
std::string_view NameOnDevice(std::string_view name);

// The name on the device, zero-filled to the field's size.
NameField MakeNameField(std::string_view name);

// The text as an operator can read it, and as a terminal shows it without obeying it: bytes that
// are no whole UTF-8 character, and each byte of a control character (C0, DEL, C1; line ends and
// escapes included), become \xNN.
std::string ReadableBytes(std::string_view text);

// For the file in a slot whose own name goes on the wire (no package: its parts have names of
// their own): the warning that its name is cut and what the device gets; nullopt when it fits.
std::optional<std::string> SlotNameWarning(std::string_view slotPath);

}  // namespace kestrel
