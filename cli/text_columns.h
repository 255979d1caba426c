// How wide a text is on a terminal, counted in columns rather than bytes or characters.
#pragma once

#include <cstddef>
#include <string_view>

namespace kestrel::cli {

// The columns text takes: two for each East Asian wide character (Hangul, CJK, full-width forms),
// one for any other character and for each byte that is no whole UTF-8 character.
std::size_t Columns(std::string_view text);

// The longest start of text, in whole characters, that takes at most columns.
std::string_view FirstColumns(std::string_view text, std::size_t columns);

}  // namespace kestrel::cli
