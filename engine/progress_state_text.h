// A row's state text with a file group named as the device gets it; kestrel-cli's lines and the
// window's rows both ask here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "device_record.h"
#include "image_slot.h"

namespace kestrel {

// The row's state text, except that the file name sent is groupName (a package's "EBOOT.nb0" and
// "NK.bin" rather than the package's own name), where one has been announced. STATE_ALL_DONE is
// told only as the download's end, once its link is closed, and then as the download ended (its
// first failure wins); a package's own STATE_ALL_DONE gives nullopt: the row keeps what it shows.
std::optional<std::string> ProgressStateText(std::int32_t state, const DeviceRecord& record,
                                             const ImageSlots& slots, std::string_view groupName);

}  // namespace kestrel
