// Where a UTF-8 character ends, for texts that are cut or shown character by character.
#pragma once

#include <cstddef>
#include <string_view>

namespace kestrel {

// The length of the whole UTF-8 character at the start of text (not empty), or 0 when none
// starts there (a stray, overlong, surrogate or cut sequence).
std::size_t Utf8CharacterLength(std::string_view text);

}  // namespace kestrel
