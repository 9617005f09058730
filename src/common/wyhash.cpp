/*
 * Hashes a byte string by multiplying 64-bit words and folding the two halves of each product
 * together. The seed is stirred first, and inputs above 16 bytes are mixed into it block by block.
 * Two last words, taken from a short input as a whole or from the final 16 bytes of a long one,
 * are then combined with the seed and the length.
 */
#include "common/wyhash.h"

#include <cstring>

namespace prask {
namespace {

constexpr uint64_t kSecret[4] = {0xa0761d6478bd642full, 0xe7037ed1a0b428dbull, 0x8ebc6af09c88c6e3ull,
                                 0x589965cc75374cc3ull};

// The 128-bit product of a and b, its low half into a and high half into b.
inline void multiply(uint64_t& a, uint64_t& b) {
    unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    a = static_cast<uint64_t>(product);
    b = static_cast<uint64_t>(product >> 64);
}

inline uint64_t mix(uint64_t a, uint64_t b) {
    multiply(a, b);
    return a ^ b;
}

// Little-endian loads (the build targets little-endian machines only).
inline uint64_t read8(const unsigned char* p) {
    uint64_t v;
    // memcpy because p may be unaligned.
    std::memcpy(&v, p, 8);
    return v;
}
inline uint64_t read4(const unsigned char* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
// Covers 1 to 3 bytes without a branch; k must not be 0. For k = 2 the loads are p[0], p[1], p[1];
// for k = 3 each byte is taken once.
inline uint64_t read3(const unsigned char* p, size_t k) {
    return (static_cast<uint64_t>(p[0]) << 16) | (static_cast<uint64_t>(p[k >> 1]) << 8) | p[k - 1];
}

}  // namespace

uint64_t wyhash(std::string_view bytes, uint64_t seed) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t length = bytes.size();
    seed ^= mix(seed ^ kSecret[0], kSecret[1]);
    uint64_t a = 0;
    uint64_t b = 0;
    if (length <= 16) {
        if (length >= 4) {
            // Makes the four loads cover 4 to 16 bytes. Length 10 gives step 4 and loads at 0, 4,
            // 6 and 2; length 16 gives step 8 and loads at 0, 8, 12 and 4.
            const size_t step = (length >> 3) << 2;
            a = (read4(p) << 32) | read4(p + step);
            b = (read4(p + length - 4) << 32) | read4(p + length - 4 - step);
        } else if (length > 0) {
            a = read3(p, length);
        }
    } else {
        size_t left = length;
        if (left > 48) {
            uint64_t seed1 = seed;
            uint64_t seed2 = seed;
            do {
                seed = mix(read8(p) ^ kSecret[1], read8(p + 8) ^ seed);
                seed1 = mix(read8(p + 16) ^ kSecret[2], read8(p + 24) ^ seed1);
                seed2 = mix(read8(p + 32) ^ kSecret[3], read8(p + 40) ^ seed2);
                p += 48;
                left -= 48;
            } while (left > 48);
            seed ^= seed1 ^ seed2;
        }
        // Stops with 1 to 16 bytes left.
        while (left > 16) {
            seed = mix(read8(p) ^ kSecret[1], read8(p + 8) ^ seed);
            left -= 16;
            p += 16;
        }
        // The last 16 bytes of the input, overlapping bytes already mixed.
        a = read8(p + left - 16);
        b = read8(p + left - 8);
    }
    a ^= kSecret[1];
    b ^= seed;
    multiply(a, b);
    return mix(a ^ kSecret[0] ^ length, b ^ kSecret[1]);
}

}  // namespace prask
