// A small file replaced whole: written beside its place, on the disk, then renamed over it, so
// that a crash leaves the old text or the new one, never a mix.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace kestrel::publish {

// Why not, when the text could not be put in place; path is then as it was.
std::optional<std::string> ReplaceFileWhole(const std::string& path, std::string_view text,
                                            mode_t mode);

}  // namespace kestrel::publish
