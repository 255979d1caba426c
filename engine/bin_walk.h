// Whether a listed BIN image walks to exactly its end, as the device walks it: the device finds
// the end of a listed image only by its records, so one that does not walk leaves it waiting.
#pragma once

#include <string>

#include "engine/expected.h"
#include "image_source.h"

namespace kestrel {

// Walks the records after the BIN header (address, length, checksum, then length data bytes) up
// to the record whose address is 0. Why the image at path does not end exactly there (a header or
// record cut short, a record past the end, no closing record, bytes after it); done when it
// does, and also when it cannot be opened (from images) or lacks the BIN signature, which are
// told as before.
Expected<void, std::string> CheckBinWalk(const std::string& path, const ImageSource& images);

}  // namespace kestrel
