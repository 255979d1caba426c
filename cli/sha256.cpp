// SHA-256 over bytes and over files read in large blocks.
#include "cli/sha256.h"

#include <algorithm>
#include <bit>
#include <vector>

namespace kestrel::cli {

namespace {

// Computes a SHA-256 digest piece by piece, so a large file needs only one read block in memory.
// Update cuts its input into 64-byte blocks and keeps an incomplete tail in m_block for the next
// call; Compress mixes each full block into m_state. FinishHex sends the padding through Update as
// well, then prints the state, so it comes last and once per object.
constexpr std::array<std::uint32_t, 64> ROUND_CONSTANTS = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

constexpr std::array<std::uint32_t, 8> INITIAL_STATE = {
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19,
};

constexpr std::size_t READ_BLOCK_SIZE = 1 << 20;

// Shifts make the result independent of the host's byte order and of the pointer's alignment.
std::uint32_t LoadBigEndian(const std::uint8_t* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

}  // namespace

Sha256::Sha256() : m_state(INITIAL_STATE) {}

void Sha256::Update(std::span<const std::uint8_t> bytes) {
    m_totalBytes += bytes.size();
    while (!bytes.empty()) {
        // Whole blocks skip the copy only while the buffer is empty; otherwise they would overtake
        // the bytes waiting there. 150 bytes into an empty buffer compress two blocks and leave 22
        // behind.
        if (m_blockFill == 0 && bytes.size() >= m_block.size()) {
            Compress(bytes.data());
            bytes = bytes.subspan(m_block.size());
            continue;
        }
        const std::size_t take = std::min(m_block.size() - m_blockFill, bytes.size());
        std::copy_n(bytes.begin(), take,
                    m_block.begin() + static_cast<std::ptrdiff_t>(m_blockFill));
        m_blockFill += take;
        bytes = bytes.subspan(take);
        if (m_blockFill == m_block.size()) {
            Compress(m_block.data());
            m_blockFill = 0;
        }
    }
}

std::string Sha256::FinishHex() {
    // Taken before the padding, because Update adds padding bytes to m_totalBytes too.
    const std::uint64_t bitLength = m_totalBytes * 8;
    const std::array<std::uint8_t, 1> marker = {0x80};
    Update(marker);
    const std::array<std::uint8_t, 1> zero = {0};
    // Stops 8 bytes short of a full block, the room for the length. With 3 message bytes the
    // marker makes 4 and 52 zeros follow; with 60, three zeros complete that block and 56 more
    // start another.
    while (m_blockFill != 56) {
        Update(zero);
    }
    std::array<std::uint8_t, 8> length;
    for (std::size_t i = 0; i < length.size(); ++i) {
        length[i] = static_cast<std::uint8_t>(bitLength >> (56 - 8 * i));
    }
    // These 8 bytes fill the block exactly, so Update compresses it and m_state is final.
    Update(length);

    static constexpr char HEX_DIGITS[] = "0123456789abcdef";
    std::string hex;
    for (const std::uint32_t word : m_state) {
        // Highest four bits first, which keeps leading zeros: eight digits for each word.
        for (int shift = 28; shift >= 0; shift -= 4) {
            hex.push_back(HEX_DIGITS[(word >> shift) & 0xF]);
        }
    }
    return hex;
}

void Sha256::Compress(const std::uint8_t* block) {
    std::array<std::uint32_t, 64> schedule;
    for (std::size_t i = 0; i < 16; ++i) {
        schedule[i] = LoadBigEndian(block + 4 * i);
    }
    for (std::size_t i = 16; i < 64; ++i) {
        const std::uint32_t s0 = std::rotr(schedule[i - 15], 7) ^ std::rotr(schedule[i - 15], 18) ^
                                 (schedule[i - 15] >> 3);
        const std::uint32_t s1 = std::rotr(schedule[i - 2], 17) ^ std::rotr(schedule[i - 2], 19) ^
                                 (schedule[i - 2] >> 10);
        schedule[i] = schedule[i - 16] + s0 + schedule[i - 7] + s1;
    }
    // Copies, since the rounds' result is added to the old m_state below.
    auto [a, b, c, d, e, f, g, h] = m_state;
    for (std::size_t i = 0; i < 64; ++i) {
        const std::uint32_t s1 = std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25);
        const std::uint32_t choice = (e & f) ^ (~e & g);
        const std::uint32_t t1 = h + s1 + choice + ROUND_CONSTANTS[i] + schedule[i];
        const std::uint32_t s0 = std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22);
        const std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
        const std::uint32_t t2 = s0 + majority;
        // Runs from h down to a, so each variable is read before it is overwritten.
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    const std::array<std::uint32_t, 8> worked = {a, b, c, d, e, f, g, h};
    for (std::size_t i = 0; i < m_state.size(); ++i) {
        m_state[i] += worked[i];
    }
}

std::optional<std::string> Sha256Hex(ImageFile& file, const std::function<bool()>& stopRequested) {
    Sha256 digest;
    std::vector<std::uint8_t> block(READ_BLOCK_SIZE);
    while (const std::size_t count = file.Read(block)) {
        // Asked after a read that gave bytes, so an empty file is digested without asking.
        if (stopRequested()) {
            return std::nullopt;
        }
        digest.Update(std::span(block.data(), count));
    }
    return digest.FinishHex();
}

}  // namespace kestrel::cli
