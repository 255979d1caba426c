// SHA-256 digests of image files, for the run report.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "engine/image_file.h"

struct evp_md_ctx_st;

namespace kestrel::report {

// Incremental SHA-256 (FIPS 180-4), computed by OpenSSL's libcrypto, which uses the processor's
// SHA instructions where it has them.
class Sha256 {
public:
    Sha256();
    void Update(std::span<const std::uint8_t> bytes);
    // The digest as 64 lower-case hex digits; the object is spent afterwards.
    std::string FinishHex();

private:
    struct ContextFree {
        void operator()(evp_md_ctx_st* context) const;
    };
    std::unique_ptr<evp_md_ctx_st, ContextFree> m_context;
};

// The digest of the file's bytes from its current position to its end; nullopt when
// stopRequested, asked between blocks, said so.
std::optional<std::string> Sha256Hex(ImageFile& file, const std::function<bool()>& stopRequested);

}  // namespace kestrel::report
