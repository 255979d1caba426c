// The broker password, read from its file: the first line, without its line end.
#pragma once

#include <string>

#include "engine/expected.h"

namespace kestrel::lineview {

struct Password {
    std::string text;
    // The file can be read by others than its owner's user (its group or anyone).
    bool othersCanRead = false;
};

// Why not when the file cannot be read; the why never holds the password.
Expected<Password, std::string> ReadPasswordFile(const std::string& path);

}  // namespace kestrel::lineview
