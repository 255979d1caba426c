// How many devices a bench may ask for, to wait for or to simulate in the window's demo: one at
// least, and no more than there are rows for.
#pragma once

#include "constants.h"
#include "number_range.h"

namespace kestrel {

inline constexpr NumberRange DEVICE_COUNT_RANGE{1, MAX_DEVICES};

}  // namespace kestrel
