/*
 * Finds single bytes and substrings, exact or without ASCII case, by turning probe-byte
 * comparisons into candidate masks and verifying the set bits in ascending order, so the first hit
 * is the leftmost match. The exact search goes from 64-candidate blocks to 16-candidate windows to
 * single steps, sharing one position p that moves past rejected candidates. A byte pair for the
 * 64-candidate blocks may be passed in, and calibrateBytePair can first swap it for one that
 * coincides less often in a sample of the haystack. The only state kept between calls is the
 * calibration switch.
 */
#include "search/substring.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>

#include "common/byte_tables.h"
#include "common/bytes.h"
#include "common/env.h"
#include "pattern/prefilter/byte_pair_plan.h"
#include "search/simd_bytes.h"

namespace prask {
namespace {

using simd::broadcast;
using simd::eqMask16;
using simd::eqMask64;

// Verifies the candidates of `mask` (bit k = offset base + k) in ascending
// order with `equal`; the first verified one is the result.
template <typename Equal>
Position firstVerified(uint64_t mask, const char* haystack, uint64_t base, std::string_view needle, Equal equal) {
    while (mask != 0) {
        uint64_t p = base + static_cast<uint64_t>(std::countr_zero(mask));
        if (equal(haystack + p, needle)) return p;
        // Clears the lowest set bit, so the next round takes the next higher candidate.
        mask &= mask - 1;
    }
    return std::nullopt;
}

Position verifyMask(uint64_t mask, const char* haystack, uint64_t base, std::string_view needle) {
    return firstVerified(mask, haystack, base, needle, verifyCandidate);
}

// The edge step: candidates p..p+15 whose first and last bytes match.
uint32_t edgeMask16(const char* h, uint64_t p, uint64_t n, __m128i first, __m128i last) {
    // The second load ends at p + n + 14, so a caller needs p + n + 15 <= size.
    return eqMask16(h + p, first) & eqMask16(h + p + n - 1, last);
}

}  // namespace

Position findByte(std::string_view haystack, uint64_t start, uint8_t byte) {
    const char* h = haystack.data();
    uint64_t size = haystack.size();
    if (start >= size) return std::nullopt;
    __m128i b = broadcast(byte);
    uint64_t p = start;
    for (; p + 64 <= size; p += 64) {
        if (uint64_t mask = eqMask64(h + p, b)) return p + std::countr_zero(mask);
    }
    for (; p + 16 <= size; p += 16) {
        if (uint32_t mask = eqMask16(h + p, b)) return p + std::countr_zero(mask);
    }
    for (; p < size; ++p) {
        if (static_cast<uint8_t>(h[p]) == byte) return p;
    }
    return std::nullopt;
}

uint64_t countByte(std::string_view text, uint8_t byte) {
    const char* h = text.data();
    const uint64_t size = text.size();
    const __m128i b = broadcast(byte);
    uint64_t count = 0;
    uint64_t p = 0;
    while (p + 16 <= size) {
        // Byte lanes count up to 255 blocks; the sum of absolute differences
        // then adds each half's lanes.
        const uint64_t blocks = std::min<uint64_t>((size - p) / 16, 255);
        __m128i lanes = _mm_setzero_si128();
        for (uint64_t i = 0; i < blocks; ++i, p += 16) {
            // A match compares as 0xFF, which is -1, so subtracting it adds 1 to that lane. A
            // 256th block could wrap a lane to 0, which is why the totals are drained after 255.
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(simd::load16(h + p), b));
        }
        // Each half sums eight lanes, at most 8 * 255 = 2040, so the low 16 bits of each half hold
        // its whole total; word 4 is where the upper half starts.
        const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
        count += static_cast<uint64_t>(_mm_cvtsi128_si32(sums)) + static_cast<uint64_t>(_mm_extract_epi16(sums, 4));
    }
    for (; p < size; ++p) count += static_cast<uint8_t>(h[p]) == byte ? 1 : 0;
    return count;
}

uint64_t lineStartOf(std::string_view haystack, uint64_t offset) {
    // Only bytes before the offset are searched, so a '\n' at the offset belongs to the line it
    // ends. In "ab\ncd" offset 2 gives 0 and offset 3 gives 3.
    const void* before = offset == 0 ? nullptr : memrchr(haystack.data(), '\n', offset);
    return before ? static_cast<uint64_t>(static_cast<const char*>(before) - haystack.data()) + 1 : 0;
}

uint64_t lineEndOf(std::string_view haystack, uint64_t offset) {
    // The offset must not exceed the size, or the unsigned length wraps. At the size itself the
    // length is 0 and the size is returned.
    const void* after = std::memchr(haystack.data() + offset, '\n', haystack.size() - offset);
    return after ? static_cast<uint64_t>(static_cast<const char*>(after) - haystack.data()) : haystack.size();
}

namespace {

// Steps 4 to 6 of the substring search: the 64-candidate blocks (sparse and
// pair steps), the 16-candidate edge step and the tail. The caller has handled
// needles of 0 and 1 bytes and starts with no room for a candidate.
Position searchWithPlan(std::string_view haystack, uint64_t start, std::string_view needle,
                        const BytePair* given) {
    const char* h = haystack.data();
    uint64_t size = haystack.size();
    uint64_t n = needle.size();
    uint64_t p = start;

    // Candidate p + 63 ends at p + 63 + n, so this is the room one full block needs. Shorter
    // searches skip the choice of a pair altogether.
    if (start + n + 63 <= size) {
        BytePair plan = given != nullptr ? *given : defaultBytePair(needle);
        __m128i b1 = broadcast(byteAt(needle, plan.pos1));
        __m128i b2 = broadcast(byteAt(needle, plan.pos2));
        const char* probe1 = h + plan.pos1;
        const char* probe2 = h + plan.pos2;
        if (plan.first_is_rare) {
            // Sparse step: scan for the rare byte alone while it stays rare here
            // (at most about one 64-byte block in eight holds it).
            uint64_t blocks = 0;
            uint64_t hit_blocks = 0;
            while (p + n + 63 <= size) {
                uint64_t first = eqMask64(probe1 + p, b1);
                if (first != 0) {
                    // Here blocks counts the blocks already passed. A hit in the very first block
                    // is tolerated (8 > 9 is false), but a second needs at least 7 passed blocks
                    // (16 > 16 is false). The break leaves p in place, so the pair step examines
                    // this block again and no candidate is lost.
                    if (8 * (hit_blocks + 1) > blocks + 9) break;
                    ++hit_blocks;
                    if (Position found = verifyMask(first & eqMask64(probe2 + p, b2), h, p, needle)) {
                        return found;
                    }
                }
                ++blocks;
                p += 64;
            }
        }
        // Pair step.
        for (; p + n + 63 <= size; p += 64) {
            uint64_t mask = eqMask64(probe1 + p, b1) & eqMask64(probe2 + p, b2);
            if (Position found = verifyMask(mask, h, p, needle)) return found;
        }
    }

    __m128i first = broadcast(byteAt(needle, 0));
    __m128i last = broadcast(byteAt(needle, n - 1));
    // At most a few rounds follow a block loop; when no block fitted, this is the first step to
    // look at the haystack.
    for (; p + n + 15 <= size; p += 16) {
        if (Position found = verifyMask(edgeMask16(h, p, n, first, last), h, p, needle)) return found;
    }
    // The window must not begin before start, or it could report a match that is too early. With n
    // = 5, start = 0 and size = 50 the loop stops at p = 32, and q = 30 covers candidates 30 to
    // 45, the last possible one.
    if (size >= n + 15 && size - n - 15 >= start) {
        // One last window ending at the last candidate; it may overlap
        // candidates already rejected.
        uint64_t q = size - n - 15;
        return verifyMask(edgeMask16(h, q, n, first, last), h, q, needle);
    }
    // Reached only when fewer than 16 candidates follow start, so no window has run and p still
    // equals start.
    for (; p + n <= size; ++p) {
        if (verifyCandidate(h + p, needle)) return p;
    }
    return std::nullopt;
}

Position searchSubstring(std::string_view haystack, uint64_t start, std::string_view needle,
                         const BytePair* plan) {
    uint64_t size = haystack.size();
    uint64_t n = needle.size();
    if (n == 0) return start <= size ? Position(start) : std::nullopt;
    // Testing start first keeps size - start from wrapping, and comparing the difference avoids
    // the overflow that start + n could have.
    if (start >= size || size - start < n) return std::nullopt;
    if (n == 1) return findByte(haystack, start, byteAt(needle, 0));
    return searchWithPlan(haystack, start, needle, plan);
}

}  // namespace

Position findSubstring(std::string_view haystack, uint64_t start, std::string_view needle) {
    return searchSubstring(haystack, start, needle, nullptr);
}

// Both plan positions must be below needle.size(), because the block loops bound their probe loads
// by the needle's length.
Position findSubstringWithPair(std::string_view haystack, uint64_t start, std::string_view needle,
                               BytePair plan) {
    return searchSubstring(haystack, start, needle, &plan);
}

namespace {

// The calibration switch: 0 not read yet, 1 calibration on, 2 off
// (ZODE_NO_CALIBRATE). Concurrent first readers store the same value.
constinit std::atomic<uint8_t> calibration_switch{0};

bool calibrationDisabled() {
    uint8_t state = calibration_switch.load(std::memory_order_relaxed);
    if (state == 0) {
        state = readEnvFlag("ZODE_NO_CALIBRATE") ? 2 : 1;
        // Relaxed order is enough, since no other data is published through this byte.
        calibration_switch.store(state, std::memory_order_relaxed);
    }
    return state == 2;
}

}  // namespace

BytePair calibrateBytePair(std::string_view haystack, std::string_view needle, BytePair plan) {
    if (calibrationDisabled()) return plan;
    uint64_t size = haystack.size();
    uint64_t n = needle.size();
    // A needle of two bytes offers only one pair, so there is nothing to choose.
    if (n < 3 || size / 16 < std::min<uint64_t>(n, 16) * 65536) return plan;
    // Every window reads 256 candidates of the whole needle.
    if (size < n + 255) return plan;

    // Candidate offsets: every offset of a short needle, else 16 spread evenly
    // (the first and last byte among them).
    std::array<uint64_t, 16> offsets{};
    size_t count = 0;
    if (n <= 16) {
        for (uint64_t i = 0; i < n; ++i) offsets[count++] = i;
    } else {
        // As n - 1 is at least 16, the steps exceed 1 and the offsets are distinct and ascending.
        // For n = 31 they are 0, 2, 4 and so on up to 30.
        for (uint64_t k = 0; k < 16; ++k) offsets[count++] = k * (n - 1) / 15;
    }
    uint64_t lo = std::min(plan.pos1, plan.pos2);
    uint64_t hi = std::max(plan.pos1, plan.pos2);
    // Puts an offset into the list by overwriting the nearest one that is not part of the plan, so
    // adding hi cannot push out lo. On a tie the earlier entry goes: with 6 and 8 listed, and
    // neither in the plan, wanting 7 replaces 6.
    auto ensure = [&](uint64_t want) {
        for (size_t i = 0; i < count; ++i) {
            if (offsets[i] == want) return;
        }
        size_t nearest = count;
        uint64_t nearest_distance = UINT64_MAX;
        for (size_t i = 0; i < count; ++i) {
            if (offsets[i] == lo || offsets[i] == hi) continue;
            uint64_t d = offsets[i] > want ? offsets[i] - want : want - offsets[i];
            if (d < nearest_distance) {
                nearest_distance = d;
                nearest = i;
            }
        }
        if (nearest < count) offsets[nearest] = want;
    };
    ensure(lo);
    ensure(hi);
    // The pair loops below rely on ascending order: gaps are unsigned differences, and the plan is
    // looked up as lo before hi.
    std::sort(offsets.begin(), offsets.begin() + count);

    // Sample 256 windows of 256 candidates each; for every pair of offsets count
    // the candidates at which both needle bytes are present.
    std::array<std::array<uint32_t, 16>, 16> co_hits{};
    uint64_t last_base = size - n - 255;
    uint64_t stride = last_base / 255;
    size_t windows = last_base < 255 ? 1 : 256;
    std::array<std::array<uint64_t, 4>, 16> masks{};
    for (size_t w = 0; w < windows; ++w) {
        // Rounding down to a multiple of 64 only moves the window back, so it stays in bounds. For
        // n = 16 and 16 MiB, last_base is 16776945 and stride 65791, so window 1 starts at 65728.
        uint64_t base = std::min<uint64_t>(w * stride, last_base) & ~uint64_t{63};
        for (size_t j = 0; j < count; ++j) {
            __m128i b = broadcast(byteAt(needle, offsets[j]));
            const char* at = haystack.data() + base + offsets[j];
            for (size_t q = 0; q < 4; ++q) masks[j][q] = eqMask64(at + 64 * q, b);
        }
        for (size_t j = 0; j < count; ++j) {
            for (size_t l = j + 1; l < count; ++l) {
                uint32_t both = 0;
                for (size_t q = 0; q < 4; ++q) both += std::popcount(masks[j][q] & masks[l][q]);
                co_hits[j][l] += both;
            }
        }
    }

    size_t best_j = 0;
    size_t best_l = 1;
    size_t plan_j = 0;
    size_t plan_l = 0;
    for (size_t j = 0; j < count; ++j) {
        for (size_t l = j + 1; l < count; ++l) {
            uint32_t hits = co_hits[j][l];
            uint32_t best = co_hits[best_j][best_l];
            uint64_t gap = offsets[l] - offsets[j];
            // Among pairs with equal co-hits the wider gap wins.
            if (hits < best || (hits == best && gap > offsets[best_l] - offsets[best_j])) {
                best_j = j;
                best_l = l;
            }
            // If both plan positions are equal, no pair matches and both indices stay 0. The
            // diagonal of co_hits is never counted, so own is then 0 and the plan is kept.
            if (offsets[j] == lo && offsets[l] == hi) {
                plan_j = j;
                plan_l = l;
            }
        }
    }
    uint32_t best = co_hits[best_j][best_l];
    uint32_t own = co_hits[plan_j][plan_l];
    // The lead must exceed both sampling noise and an eighth of the plan's own count. With own =
    // 100 the margin is 40, so best must be below 60; from 1024 upwards the eighth is the larger
    // term. With own at 16 or less the margin is at least own, so the plan stays.
    uint32_t margin = std::max(static_cast<uint32_t>(std::floor(4 * std::sqrt(static_cast<double>(own)))), own / 8);
    if (static_cast<uint64_t>(best) + margin < own) return {offsets[best_j], offsets[best_l], false};
    return plan;
}

namespace {

// A probe byte c matches h when c is a letter and they agree without regard to
// ASCII case, or when c is no letter and h == c.
__m128i noCaseEq16(const char* p, uint8_t c) {
    __m128i v = simd::load16(p);
    // Setting bit 0x20 folds letter case, but it would also merge other bytes, such as '[' with
    // '{', so a non-letter is compared exactly.
    if (isAsciiAlpha(c)) {
        return _mm_cmpeq_epi8(_mm_or_si128(v, broadcast(0x20)), broadcast(c | 0x20));
    }
    return _mm_cmpeq_epi8(v, broadcast(c));
}

uint32_t noCaseMask16(const char* p, uint8_t c) { return simd::movemask(noCaseEq16(p, c)); }

uint64_t noCaseMask64(const char* p, uint8_t c) {
    return uint64_t{noCaseMask16(p, c)} | (uint64_t{noCaseMask16(p + 16, c)} << 16) |
           (uint64_t{noCaseMask16(p + 32, c)} << 32) | (uint64_t{noCaseMask16(p + 48, c)} << 48);
}

// Lowers only the haystack side, which is why the needle has to arrive in lower case.
bool equalsLowered(const char* candidate, std::string_view needle) {
    for (size_t i = 0; i < needle.size(); ++i) {
        if (asciiLower(static_cast<uint8_t>(candidate[i])) != byteAt(needle, i)) return false;
    }
    return true;
}

Position verifyNoCase(uint64_t mask, const char* h, uint64_t base, std::string_view needle) {
    return firstVerified(mask, h, base, needle, equalsLowered);
}

}  // namespace

Position findSubstringNoCase(std::string_view haystack, uint64_t start, std::string_view needle) {
    const char* h = haystack.data();
    uint64_t size = haystack.size();
    uint64_t n = needle.size();
    if (n == 0) return start <= size ? Position(start) : std::nullopt;
    if (start >= size || size - start < n) return std::nullopt;
    uint8_t first = byteAt(needle, 0);
    uint64_t p = start;
    // For one byte the mask already is the full comparison, so hits are returned without
    // verification.
    if (n == 1) {
        for (; p + 64 <= size; p += 64) {
            if (uint64_t mask = noCaseMask64(h + p, first)) return p + std::countr_zero(mask);
        }
        for (; p + 16 <= size; p += 16) {
            if (uint32_t mask = noCaseMask16(h + p, first)) return p + std::countr_zero(mask);
        }
        for (; p < size; ++p) {
            uint8_t b = static_cast<uint8_t>(h[p]);
            if (isAsciiAlpha(first) ? (b | 0x20) == (first | 0x20) : b == first) return p;
        }
        return std::nullopt;
    }
    uint8_t last = byteAt(needle, n - 1);
    // Requiring both end bytes thins out the candidates before the byte-by-byte check.
    for (; p + n + 63 <= size; p += 64) {
        uint64_t mask = noCaseMask64(h + p, first) & noCaseMask64(h + p + n - 1, last);
        if (Position found = verifyNoCase(mask, h, p, needle)) return found;
    }
    for (; p + n + 15 <= size; p += 16) {
        uint64_t mask = noCaseMask16(h + p, first) & noCaseMask16(h + p + n - 1, last);
        if (Position found = verifyNoCase(mask, h, p, needle)) return found;
    }
    // At most 15 candidates are left here, each compared in full.
    for (; p + n <= size; ++p) {
        if (equalsLowered(h + p, needle)) return p;
    }
    return std::nullopt;
}

Position findNeedle(const NeedleRecord& needle, std::string_view haystack, uint64_t start) {
    // The caseless search takes no pair, so one stored in the record is ignored here.
    if (needle.caseless) return findSubstringNoCase(haystack, start, needle.needle);
    return needle.has_pair ? findSubstringWithPair(haystack, start, needle.needle, needle.pair)
                           : findSubstring(haystack, start, needle.needle);
}

}  // namespace prask
