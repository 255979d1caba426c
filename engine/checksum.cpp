// Byte sum over every byte sent. On x86-64 with AVX2 the sum of absolute differences against zero
// adds 32 bytes an instruction, so summing costs little beside reading the file.
#include "checksum.h"

#include <algorithm>
#include <cstddef>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace kestrel {

namespace {

std::uint32_t AddBytes(std::uint32_t sum, const std::uint8_t* bytes, std::size_t count) {
    for (std::size_t at = 0; at < count; ++at) {
        sum += bytes[at];
    }
    return sum;
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) std::uint32_t AddBytesAvx2(std::uint32_t sum,
                                                           const std::uint8_t* bytes,
                                                           std::size_t count) {
    constexpr std::size_t VECTOR = sizeof(__m256i);
    // Whole aligned vectors only, so that no load straddles two cache lines.
    const auto address = reinterpret_cast<std::uintptr_t>(bytes);
    const std::size_t head = std::min(count, (VECTOR - address % VECTOR) % VECTOR);
    const std::size_t vectors = (count - head) / VECTOR;
    const std::uint8_t* const aligned = bytes + head;
    const std::size_t tail = head + vectors * VECTOR;
    sum = AddBytes(sum, bytes, head);
    sum = AddBytes(sum, bytes + tail, count - tail);

    const __m256i zero = _mm256_setzero_si256();
    // Independent 64-bit lane sums, so the additions do not wait for each other.
    constexpr std::size_t LANES = 8;
    __m256i lanes[LANES];
    for (__m256i& lane : lanes) {
        lane = zero;
    }
    const auto* const vector = reinterpret_cast<const __m256i*>(aligned);
    // From the end backwards: the bytes just read are the ones still in the nearest cache.
    std::size_t left = vectors;
    for (; left >= LANES; left -= LANES) {
        for (std::size_t k = 0; k < LANES; ++k) {
            lanes[k] = _mm256_add_epi64(
                lanes[k], _mm256_sad_epu8(_mm256_load_si256(vector + left - 1 - k), zero));
        }
    }
    for (; left > 0; --left) {
        lanes[0] =
            _mm256_add_epi64(lanes[0], _mm256_sad_epu8(_mm256_load_si256(vector + left - 1), zero));
    }
    __m256i total = zero;
    for (const __m256i lane : lanes) {
        total = _mm256_add_epi64(total, lane);
    }
    alignas(VECTOR) std::uint64_t parts[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(parts), total);
    // The 64-bit total taken modulo 2^32 is what adding byte by byte in 32 bits leaves.
    return sum + static_cast<std::uint32_t>(parts[0] + parts[1] + parts[2] + parts[3]);
}
#endif

}  // namespace

std::uint32_t AddToChecksum(std::uint32_t sum, std::span<const std::uint8_t> bytes) {
#if defined(__x86_64__)
    static const bool hasAvx2 = __builtin_cpu_supports("avx2");
    if (hasAvx2) {
        return AddBytesAvx2(sum, bytes.data(), bytes.size());
    }
#endif
    return AddBytes(sum, bytes.data(), bytes.size());
}

}  // namespace kestrel
