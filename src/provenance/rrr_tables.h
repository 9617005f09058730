// The fixed tables of the RRR bitvectors, all computed at compile time from
// their rule: binomial coefficients C(k, d) for k, d < 64, the offset width
// w(c) = ceil(log2 C(63, c)) of a 63-bit block of class c, and two tables
// indexed by two adjacent 6-bit classes read as one 12-bit number (first class
// in the low bits), giving the sum of the classes and the sum of their widths.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

namespace prask {

inline constexpr unsigned kRrrBlockBits = 63;
inline constexpr unsigned kRrrBlocksPerSuperblock = 16;
inline constexpr unsigned kRrrClassBits = 6;

struct RrrTables {
    std::array<std::array<uint64_t, 64>, 64> binomial{};  // [k][d], 0 where d > k
    std::array<uint8_t, 64> width{};                      // 0 for c = 0 and c = 63, at most 60
    std::array<uint8_t, 4096> pair_ones{};
    std::array<uint8_t, 4096> pair_width{};
};

constexpr RrrTables makeRrrTables() {
    RrrTables t;
    for (unsigned k = 0; k < 64; ++k) {
        t.binomial[k][0] = 1;
        for (unsigned d = 1; d <= k; ++d) t.binomial[k][d] = t.binomial[k - 1][d - 1] + (d < k ? t.binomial[k - 1][d] : 0);
    }
    // ceil(log2 x) is the bit width of x - 1 for x >= 1.
    for (unsigned c = 0; c < 64; ++c) t.width[c] = static_cast<uint8_t>(std::bit_width(t.binomial[63][c] - 1));
    for (unsigned pair = 0; pair < 4096; ++pair) {
        const unsigned first = pair & 63, second = pair >> 6;
        t.pair_ones[pair] = static_cast<uint8_t>(first + second);
        t.pair_width[pair] = static_cast<uint8_t>(t.width[first] + t.width[second]);
    }
    return t;
}

inline constexpr RrrTables kRrrTables = makeRrrTables();

static_assert(kRrrTables.width[0] == 0 && kRrrTables.width[63] == 0 && kRrrTables.width[1] == 6);
static_assert(kRrrTables.width[31] == 60 && kRrrTables.width[32] == 60);

}  // namespace prask
