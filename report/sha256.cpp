// SHA-256 over bytes and over files read in large blocks.
#include "report/sha256.h"

#include <openssl/evp.h>

#include <array>
#include <new>
#include <vector>

namespace kestrel::report {

namespace {

// Computes SHA-256 through OpenSSL's EVP calls. A Sha256 object owns one context: the constructor
// readies it, Update may feed it many times, and FinishHex closes it and writes the digest as hex.
// Sha256Hex runs a file through one such object, reusing a single buffer of 1048576 bytes, so
// memory use does not grow with the file.
constexpr std::size_t READ_BLOCK_SIZE = 1 << 20;

}  // namespace

void Sha256::ContextFree::operator()(evp_md_ctx_st* context) const {
    EVP_MD_CTX_free(context);
}

Sha256::Sha256() : m_context(EVP_MD_CTX_new()) {
    // Either call fails only when libcrypto cannot allocate.
    if (m_context == nullptr || EVP_DigestInit_ex(m_context.get(), EVP_sha256(), nullptr) != 1) {
        throw std::bad_alloc();
    }
}

void Sha256::Update(std::span<const std::uint8_t> bytes) {
    EVP_DigestUpdate(m_context.get(), bytes.data(), bytes.size());
}

std::string Sha256::FinishHex() {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(m_context.get(), digest.data(), &length);
    static constexpr char HEX_DIGITS[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // The high four bits come first: the byte 0xA7 gives "a7", and 32 bytes give 64 digits.
        hex.push_back(HEX_DIGITS[digest[i] >> 4]);
        hex.push_back(HEX_DIGITS[digest[i] & 0xF]);
    }
    return hex;
}

std::optional<std::string> Sha256Hex(ImageFile& file, const std::function<bool()>& stopRequested) {
    Sha256 digest;
    std::vector<std::uint8_t> block(READ_BLOCK_SIZE);
    while (const std::size_t count = file.Read(block)) {
        // Asked after each read that brought data, so an empty file is digested without asking.
        if (stopRequested()) {
            return std::nullopt;
        }
        // Only the first count bytes are new; after a short read the rest of the buffer is left
        // from before.
        digest.Update(std::span(block.data(), count));
    }
    return digest.FinishHex();
}

}  // namespace kestrel::report
