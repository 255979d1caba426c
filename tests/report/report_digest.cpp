// Through the report's own hash, so that a test expects exactly what a report says.
#include "report_digest.h"

#include "report/sha256.h"

namespace kestrel::testing {

std::string DigestOf(std::span<const std::uint8_t> bytes) {
    report::Sha256 digest;
    digest.Update(bytes);
    return digest.FinishHex();
}

}  // namespace kestrel::testing
