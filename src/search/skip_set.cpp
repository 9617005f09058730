#include "search/skip_set.h"

#include <emmintrin.h>

#include <bit>

#include "search/simd_bytes.h"

namespace prask {

namespace {

// Range membership of 16 bytes: bit k set when byte k lies in any range.
// A byte b is in [lo, hi] when b - lo (wrapping) is at most hi - lo.
struct RangeVectors {
    __m128i lo[8];
    __m128i width[8];
    unsigned count = 0;

    explicit RangeVectors(const SkipSet& set) : count(set.range_count) {
        for (unsigned r = 0; r < count; ++r) {
            lo[r] = simd::broadcast(set.ranges[r].lo);
            width[r] = simd::broadcast(static_cast<uint8_t>(set.ranges[r].hi - set.ranges[r].lo));
        }
    }

    uint32_t mask16(const char* p) const {
        const __m128i v = simd::load16(p);
        __m128i in = _mm_setzero_si128();
        for (unsigned r = 0; r < count; ++r) {
            const __m128i d = _mm_sub_epi8(v, lo[r]);
            in = _mm_or_si128(in, _mm_cmpeq_epi8(_mm_min_epu8(d, width[r]), d));
        }
        return simd::movemask(in);
    }
};

}  // namespace

Position skipToByteSet(const SkipSet& set, std::string_view data, uint64_t from) {
    const uint64_t n = data.size();
    if (from >= n) return std::nullopt;
    if (set.is_single) return findByte(data, from, set.single_byte);
    uint64_t i = from;
    if (set.range_count != 0) {
        const RangeVectors ranges(set);
        const char* p = data.data();
        for (; i + 64 <= n; i += 64) {
            const uint64_t m = uint64_t{ranges.mask16(p + i)} | uint64_t{ranges.mask16(p + i + 16)} << 16 |
                               uint64_t{ranges.mask16(p + i + 32)} << 32 | uint64_t{ranges.mask16(p + i + 48)} << 48;
            if (m != 0) return i + std::countr_zero(m);
        }
        for (; i + 16 <= n; i += 16) {
            const uint32_t m = ranges.mask16(p + i);
            if (m != 0) return i + std::countr_zero(m);
        }
    }
    for (; i < n; ++i) {
        if (set.bits.contains(static_cast<uint8_t>(data[i]))) return i;
    }
    return std::nullopt;
}

}  // namespace prask
