// Why the exception being handled was thrown: for a thread that catches everything at its top and
// publishes a failure instead of ending the process.
#pragma once

#include <string_view>

namespace kestrel {

// Only inside a handler; valid until that handler ends. Memory that could not be had and an
// exception that gives no reason are said in the operator's language.
std::string_view CaughtReason() noexcept;

}  // namespace kestrel
