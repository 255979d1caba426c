// How a remembered slot's file differs from what it was when the slot was last used.
#pragma once

#include <optional>
#include <string>

#include "bench_settings.h"

namespace kestrel {

// Looks at the file the slot names now: what changed since it was last used (gone, another file in
// its place, its size, its modification time), for the operator, as "another file is in its place,
// it was modified"; nullopt when it is the very file it was, unchanged, or the slot is empty.
std::optional<std::string> SlotChange(const RememberedSlot& slot);

}  // namespace kestrel
