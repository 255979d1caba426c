// Writing a whole text into a blocking descriptor.
#pragma once

#include <string_view>

namespace kestrel {

// Writes every byte of text into fd, going on after an interrupted or short write; false when a
// write fails or takes nothing.
bool WriteAll(int fd, std::string_view text);

}  // namespace kestrel
