// Bytes as UTF-8 text and back, for records that hold text (JSON) but are given names of bytes.
#pragma once

#include <string>
#include <string_view>

namespace kestrel {

// File and device names are bytes, not always UTF-8. A text that is UTF-8 and holds no "\x" is
// kept as it is; in any other each backslash is doubled and each byte that is no UTF-8 becomes
// \xNN, so that two different names never become one text and OriginalBytes gives the bytes back.
std::string ReversibleText(std::string_view bytes);
// The bytes ReversibleText was given.
std::string OriginalBytes(std::string_view text);

}  // namespace kestrel
