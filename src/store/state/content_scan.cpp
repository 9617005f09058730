/*
 * Finds the first NUL and counts line feeds with SSE2 compares, giving the same answer however the
 * input is cut into pieces. feed splits its input at block boundaries, passes each span to
 * scanSpan and adds the result to running totals. lines uses those totals or, once a NUL is found,
 * the ones saved at the start of its block.
 */
#include "store/state/content_scan.h"

#include <emmintrin.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace prask::store {
namespace {

constexpr uint64_t kSearchableBlock = 65'536;

// Byte lanes count one LF per 16-byte vector, four vectors a step: 63 steps
// stay below a lane's 255.
constexpr size_t kStep = 64;
constexpr size_t kStepsPerSum = 63;

struct SpanScan {
    uint64_t lfs = 0;  // meaningless when `nul` is set
    std::optional<size_t> nul;
};

__m128i load16(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// The LF bytes of [p, p + n), or the offset of its first NUL.
SpanScan scanSpan(const char* p, size_t n) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i lf = _mm_set1_epi8('\n');
    SpanScan scan;
    size_t i = 0;
    while (n - i >= kStep) {
        const size_t steps = std::min((n - i) / kStep, kStepsPerSum);
        __m128i lanes = zero;
        for (size_t s = 0; s < steps; ++s, i += kStep) {
            const __m128i a = load16(p + i), b = load16(p + i + 16), c = load16(p + i + 32), d = load16(p + i + 48);
            const __m128i nul = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(a, zero), _mm_cmpeq_epi8(b, zero)),
                                             _mm_or_si128(_mm_cmpeq_epi8(c, zero), _mm_cmpeq_epi8(d, zero)));
            if (_mm_movemask_epi8(nul) != 0) {
                // The combined compare only tells that one of these 64 bytes is NUL; memchr finds
                // the first, and cannot come back null here.
                scan.nul = static_cast<const char*>(std::memchr(p + i, 0, kStep)) - p;
                return scan;
            }
            // A matching byte compares to 0xFF, which is -1, so subtracting it adds one to the
            // lane.
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(a, lf));
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(b, lf));
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(c, lf));
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(d, lf));
        }
        // The sum of absolute differences adds each half's lanes.
        const __m128i sums = _mm_sad_epu8(lanes, zero);
        // Each half sums eight lanes of at most 252, so 2016 at most, which fits the 16 bits read
        // from word 4, the start of the upper half.
        scan.lfs += static_cast<uint64_t>(_mm_cvtsi128_si32(sums)) + static_cast<uint64_t>(_mm_extract_epi16(sums, 4));
    }
    for (; n - i >= 16; i += 16) {
        const __m128i v = load16(p + i);
        const unsigned nul = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)));
        if (nul != 0) {
            // Bit k stands for byte k, so the lowest set bit is the first NUL.
            scan.nul = i + static_cast<size_t>(std::countr_zero(nul));
            return scan;
        }
        const unsigned lfs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)));
        scan.lfs += static_cast<uint64_t>(std::popcount(lfs));
    }
    for (; i < n; ++i) {
        if (p[i] == '\0') {
            scan.nul = i;
            return scan;
        }
        scan.lfs += p[i] == '\n' ? 1 : 0;
    }
    return scan;
}

}  // namespace

void ContentScan::feed(std::string_view bytes) {
    // In spans that end at 64 KiB boundaries, so that each block's start is
    // seen before its bytes.
    while (!bytes.empty() && !first_nul_) {
        const uint64_t inBlock = fed_ % kSearchableBlock;
        if (inBlock == 0) {
            block_lfs_ = lfs_;
            block_last_ = last_;
        }
        const size_t n = static_cast<size_t>(std::min<uint64_t>(bytes.size(), kSearchableBlock - inBlock));
        const SpanScan span = scanSpan(bytes.data(), n);
        if (span.nul) {
            // fed_ still counts only the bytes before this span, so the sum is an offset into the
            // whole input. For a NUL at 70,000 the saved totals cover the first 65,536 bytes.
            first_nul_ = fed_ + *span.nul;
            return;
        }
        lfs_ += span.lfs;
        last_ = bytes[n - 1];
        fed_ += n;
        bytes.remove_prefix(n);
    }
}

uint32_t ContentScan::lines() const {
    const uint64_t lfs = first_nul_ ? block_lfs_ : lfs_;
    const char last = first_nul_ ? block_last_ : last_;
    // "a\nb" has one LF and ends in b, so 2 lines; "a\n" gives 1. A NUL in the first block gives
    // 0, as the saved values are still the initial ones.
    const uint64_t lines = lfs + (last != '\n' ? 1 : 0);
    return static_cast<uint32_t>(std::min<uint64_t>(lines, std::numeric_limits<uint32_t>::max()));
}

ContentScan scanContent(std::string_view bytes) {
    ContentScan scan;
    scan.feed(bytes);
    return scan;
}

}  // namespace prask::store
