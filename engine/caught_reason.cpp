// The reason of the exception in flight, asked of the exception itself.
#include "caught_reason.h"

#include <exception>
#include <new>

#include "messages.h"

namespace kestrel {

std::string_view CaughtReason() noexcept {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return TEXT_NO_MEMORY;
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return TEXT_UNKNOWN_FAILURE;
    }
}

}  // namespace kestrel
