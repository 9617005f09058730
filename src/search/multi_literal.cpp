#include "search/multi_literal.h"

#include <tmmintrin.h>

#include <algorithm>
#include <bit>
#include <utility>

#include "common/bytes.h"
#include "pattern/prefilter/teddy_build.h"
#include "search/simd_bytes.h"

namespace prask {
namespace {

// Leftmost first occurrence of any literal from `start`, one plain search each.
Position findEachLiteral(std::string_view haystack, uint64_t start, LiteralList literals) {
    Position best;
    for (std::string_view literal : literals) {
        if (start > haystack.size()) break;
        size_t at = haystack.find(literal, start);
        if (at != std::string_view::npos && (!best || at < *best)) best = at;
    }
    return best;
}

Position findAhoCorasick(const AhoCorasick& ac, std::string_view haystack) {
    if (ac.has_empty) return 0;
    if (ac.states.empty()) return std::nullopt;
    uint32_t state = 0;
    Position best;
    for (uint64_t i = 0; i < haystack.size();) {
        uint8_t c = byteAt(haystack, i);
        std::optional<uint32_t> next = acEdgeTarget(ac, state, c);
        while (!next && state != 0) {
            state = ac.states[state].fail;
            next = acEdgeTarget(ac, state, c);
        }
        state = next.value_or(0);
        ++i;
        if (uint32_t m = ac.states[state].out_len; m != 0 && (!best || i - m < *best)) best = i - m;
        // No literal that ends later can begin before the best start.
        if (best && i >= *best + ac.max_len) break;
    }
    return best;
}

}  // namespace

namespace {

// The block loop of findTeddy for a fixed number of groups, so that the tables
// stay in registers. Returns the verified match, or nothing with `next` set to
// the first offset that no block covered.
template <size_t kGroups>
struct TeddyBlock {
    __m128i fingerprint[kGroups];
    uint32_t candidates;  // bit k: offset k has a non-zero fingerprint in some group
};

// The fingerprints of the 16 offsets at h: x is the byte at each offset, y the
// next one, z the one after.
template <size_t kGroups>
TeddyBlock<kGroups> fingerprintBlock(const __m128i (&tables)[kGroups][5], const char* h) {
    const __m128i low_nibble = _mm_set1_epi8(0x0F);
    __m128i x = simd::load16(h);
    __m128i y = simd::load16(h + 1);
    __m128i z = simd::load16(h + 2);
    __m128i x_lo = _mm_and_si128(x, low_nibble);
    __m128i x_hi = _mm_and_si128(_mm_srli_epi16(x, 4), low_nibble);
    __m128i y_lo = _mm_and_si128(y, low_nibble);
    __m128i y_hi = _mm_and_si128(_mm_srli_epi16(y, 4), low_nibble);
    __m128i z_lo = _mm_and_si128(z, low_nibble);
    TeddyBlock<kGroups> block;
    __m128i any = _mm_setzero_si128();
    for (size_t g = 0; g < kGroups; ++g) {
        block.fingerprint[g] = _mm_and_si128(
            _mm_and_si128(_mm_and_si128(_mm_shuffle_epi8(tables[g][0], x_lo), _mm_shuffle_epi8(tables[g][1], x_hi)),
                          _mm_and_si128(_mm_shuffle_epi8(tables[g][2], y_lo), _mm_shuffle_epi8(tables[g][3], y_hi))),
            _mm_shuffle_epi8(tables[g][4], z_lo));
        any = _mm_or_si128(any, block.fingerprint[g]);
    }
    block.candidates = simd::movemask(_mm_cmpeq_epi8(any, _mm_setzero_si128())) ^ 0xFFFF;
    return block;
}

// Verifies the candidates of a block at offset i: ascending offsets, and at
// one offset groups, then literals, in order.
template <size_t kGroups>
Position verifyTeddyBlock(const TeddySet& teddy, const TeddyBlock<kGroups>& block, std::string_view haystack,
                          uint64_t i) {
    alignas(16) uint8_t lanes[kGroups][16];
    for (size_t g = 0; g < kGroups; ++g) _mm_store_si128(reinterpret_cast<__m128i*>(lanes[g]), block.fingerprint[g]);
    for (uint32_t candidates = block.candidates; candidates != 0; candidates &= candidates - 1) {
        unsigned lane = std::countr_zero(candidates);
        uint64_t p = i + lane;
        for (size_t g = 0; g < kGroups; ++g) {
            for (unsigned bits = lanes[g][lane]; bits != 0; bits &= bits - 1) {
                std::string_view literal = teddy.literals[g * 8 + std::countr_zero(bits)];
                if (p + literal.size() <= haystack.size() && verifyCandidate(haystack.data() + p, literal)) return p;
            }
        }
    }
    return std::nullopt;
}

// The block loop of findTeddy for a fixed number of groups, so that the tables
// stay in registers. Returns the verified match, or nothing with `next` set to
// the first offset that no block covered.
template <size_t kGroups>
Position findTeddyBlocks(const TeddySet& teddy, std::string_view haystack, uint64_t start, uint64_t& next) {
    const char* h = haystack.data();
    uint64_t size = haystack.size();
    __m128i tables[kGroups][5];
    for (size_t g = 0; g < kGroups; ++g) {
        for (size_t k = 0; k < 5; ++k) {
            const auto& table = k < 4 ? teddy.groups[g].tables[k] : teddy.groups[g].third;
            tables[g][k] = _mm_load_si128(reinterpret_cast<const __m128i*>(table.data()));
        }
    }
    // A block reads the three bytes at each of its 16 offsets.
    uint64_t i = start;
    for (; i + 18 <= size; i += 16) {
        TeddyBlock<kGroups> block = fingerprintBlock(tables, h + i);
        if (block.candidates == 0) continue;
        if (Position found = verifyTeddyBlock(teddy, block, haystack, i)) return found;
    }
    next = i;
    return std::nullopt;
}

template <size_t... kCounts>
Position dispatchTeddy(const TeddySet& teddy, std::string_view haystack, uint64_t start, uint64_t& next,
                       std::index_sequence<kCounts...>) {
    Position found;
    ((teddy.group_count == kCounts + 1 ? (found = findTeddyBlocks<kCounts + 1>(teddy, haystack, start, next), 0) : 0),
     ...);
    return found;
}

}  // namespace

Position findTeddy(const TeddySet& teddy, std::string_view haystack, uint64_t start) {
    if (teddy.group_count == 0 || teddy.group_count > 8) return std::nullopt;
    uint64_t next = start;
    if (Position found = dispatchTeddy(teddy, haystack, start, next, std::make_index_sequence<8>())) return found;
    // The last offsets (fewer than 18 bytes left) get one plain search per literal.
    return findEachLiteral(haystack, next, teddy.literals);
}

Position findAnyLiteral(std::string_view haystack, uint64_t start, LiteralList literals) {
    if (literals.empty()) return std::nullopt;
    if (literals.size() == 1) return findSubstring(haystack, start, literals[0]);
    bool has_one_byte = false;
    for (std::string_view literal : literals) {
        if (literal.empty()) return start <= haystack.size() ? Position(start) : std::nullopt;
        has_one_byte |= literal.size() == 1;
    }
    if (literals.size() < 9 && !has_one_byte) {
        if (std::optional<TeddySet> teddy = buildTeddy(literals)) return findTeddy(*teddy, haystack, start);
    }
    Position best;
    for (std::string_view literal : literals) {
        Position at = findSubstring(haystack, start, literal);
        if (at && (!best || *at < *best)) best = at;
    }
    return best;
}

Position findPrefilterHit(const LiteralSet& set, std::string_view haystack) {
    switch (set.kind()) {
        case LiteralSetKind::None:
            return std::nullopt;
        case LiteralSetKind::SingleNeedle: {
            const SingleNeedle& single = std::get<SingleNeedle>(set.searcher);
            return single.has_pair ? findSubstringWithPair(haystack, 0, single.needle, single.pair)
                                   : findSubstring(haystack, 0, single.needle);
        }
        case LiteralSetKind::Teddy:
            return findTeddy(std::get<TeddySet>(set.searcher), haystack, 0);
        case LiteralSetKind::AhoCorasick:
            return findAhoCorasick(std::get<AhoCorasick>(set.searcher), haystack);
        case LiteralSetKind::FewLiterals:
            return findEachLiteral(haystack, 0, std::get<FewLiterals>(set.searcher).literals);
    }
    return std::nullopt;
}

}  // namespace prask
