/*
 * Finds the next member of a byte set at or after an offset, choosing the method by the plan's
 * form. With ranges, a RangeTest built once per call turns 16 bytes into a bit mask, and the
 * lowest set bit is the nearest member. Whatever the vector loops leave over goes to the bitmap.
 */
#include "search/skip_set.h"

#include <emmintrin.h>

#include <bit>
#include <cstring>

#include "search/simd_bytes.h"

namespace prask {
namespace {

// Member mask of 16 bytes: (byte - lo) <= (hi - lo) unsigned, for any range.
struct RangeTest {
    __m128i lo[8];
    __m128i width[8];
    unsigned count;

    explicit RangeTest(const ByteSetPlan& set) : lo(), width(), count(set.range_count) {
        for (unsigned r = 0; r < count; ++r) {
            lo[r] = simd::broadcast(set.ranges[r].lo);
            width[r] = simd::broadcast(static_cast<uint8_t>(set.ranges[r].hi - set.ranges[r].lo));
        }
    }

    uint32_t mask16(const char* p) const {
        __m128i v = simd::load16(p);
        __m128i in = _mm_setzero_si128();
        for (unsigned r = 0; r < count; ++r) {
            // The subtraction wraps, so one unsigned comparison checks both ends. For 'a' to 'z'
            // the width is 25: 'c' gives 2 and passes, 'A' gives 0x41 - 0x61 = 224 and fails.
            __m128i shifted = _mm_sub_epi8(v, lo[r]);
            in = _mm_or_si128(in, _mm_cmpeq_epi8(_mm_min_epu8(shifted, width[r]), shifted));
        }
        return simd::movemask(in);
    }
};

}  // namespace

Position skipToByteSet(const ByteSetPlan& set, std::string_view data, uint64_t from) {
    uint64_t size = data.size();
    if (from >= size) return std::nullopt;
    const char* d = data.data();
    if (set.single != 0) {
        const void* hit = std::memchr(d + from, set.single & 0xFF, size - from);
        if (hit == nullptr) return std::nullopt;
        return static_cast<uint64_t>(static_cast<const char*>(hit) - d);
    }
    uint64_t p = from;
    if (set.range_count != 0) {
        RangeTest test(set);
        for (; p + 64 <= size; p += 64) {
            uint64_t mask = test.mask16(d + p) | uint64_t{test.mask16(d + p + 16)} << 16 |
                            uint64_t{test.mask16(d + p + 32)} << 32 | uint64_t{test.mask16(d + p + 48)} << 48;
            if (mask != 0) return p + std::countr_zero(mask);
        }
        for (; p + 16 <= size; p += 16) {
            if (uint32_t mask = test.mask16(d + p)) return p + std::countr_zero(mask);
        }
    }
    // Handles the last 15 bytes or fewer after the range tests, or everything when the plan has no
    // ranges.
    for (; p < size; ++p) {
        if (set.set.contains(static_cast<uint8_t>(d[p]))) return p;
    }
    return std::nullopt;
}

}  // namespace prask
