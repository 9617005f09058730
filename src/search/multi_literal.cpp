#include "search/multi_literal.h"

#include <tmmintrin.h>

#include <algorithm>
#include <bit>

#include "common/bytes.h"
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

// The AC edge of `state` on `byte`, or none.
std::optional<uint32_t> acEdge(const AhoCorasick& ac, uint32_t state, uint8_t byte) {
    for (uint32_t e = ac.states[state].first_edge; e != kNoEdge; e = ac.edges[e].next_edge) {
        if (ac.edges[e].byte == byte) return ac.edges[e].target;
    }
    return std::nullopt;
}

Position findAhoCorasick(const AhoCorasick& ac, std::string_view haystack) {
    if (ac.has_empty) return 0;
    if (ac.states.empty()) return std::nullopt;
    uint32_t state = 0;
    Position best;
    for (uint64_t i = 0; i < haystack.size();) {
        uint8_t c = byteAt(haystack, i);
        std::optional<uint32_t> next = acEdge(ac, state, c);
        while (!next && state != 0) {
            state = ac.states[state].fail;
            next = acEdge(ac, state, c);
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

std::optional<TeddySet> buildTeddy(LiteralList literals) {
    if (literals.empty() || literals.size() > 64) return std::nullopt;
    for (std::string_view literal : literals) {
        if (literal.size() < 2) return std::nullopt;
    }
    TeddySet teddy;
    for (size_t index = 0; index < literals.size(); ++index) {
        TeddySet::Group& group = teddy.groups[index / 8];
        uint8_t bit = static_cast<uint8_t>(1u << (index % 8));
        uint8_t a = byteAt(literals[index], 0);
        uint8_t b = byteAt(literals[index], 1);
        group.tables[0][a & 15] |= bit;
        group.tables[1][a >> 4] |= bit;
        group.tables[2][b & 15] |= bit;
        group.tables[3][b >> 4] |= bit;
    }
    teddy.literals = literals;
    teddy.count = literals.size();
    teddy.group_count = (teddy.count - 1) / 8 + 1;
    return teddy;
}

Position findTeddy(const TeddySet& teddy, std::string_view haystack, uint64_t start) {
    const char* h = haystack.data();
    uint64_t size = haystack.size();
    const __m128i low_nibble = _mm_set1_epi8(0x0F);
    uint64_t i = start;
    for (; i + 17 <= size; i += 16) {
        // Candidate offsets i..i+15: x is the byte at the offset, y the next one.
        __m128i x = simd::load16(h + i);
        __m128i y = simd::load16(h + i + 1);
        __m128i x_lo = _mm_and_si128(x, low_nibble);
        __m128i x_hi = _mm_and_si128(_mm_srli_epi16(x, 4), low_nibble);
        __m128i y_lo = _mm_and_si128(y, low_nibble);
        __m128i y_hi = _mm_and_si128(_mm_srli_epi16(y, 4), low_nibble);
        alignas(16) uint8_t fingerprints[8][16];
        uint32_t candidates = 0;
        for (uint64_t g = 0; g < teddy.group_count; ++g) {
            const auto& t = teddy.groups[g].tables;
            auto table = [&](size_t k) { return _mm_load_si128(reinterpret_cast<const __m128i*>(t[k].data())); };
            __m128i fp = _mm_and_si128(
                _mm_and_si128(_mm_shuffle_epi8(table(0), x_lo), _mm_shuffle_epi8(table(1), x_hi)),
                _mm_and_si128(_mm_shuffle_epi8(table(2), y_lo), _mm_shuffle_epi8(table(3), y_hi)));
            _mm_store_si128(reinterpret_cast<__m128i*>(fingerprints[g]), fp);
            candidates |= ~simd::movemask(_mm_cmpeq_epi8(fp, _mm_setzero_si128())) & 0xFFFF;
        }
        // Ascending offsets; at one offset groups, then literals, in order.
        while (candidates != 0) {
            unsigned lane = std::countr_zero(candidates);
            candidates &= candidates - 1;
            uint64_t p = i + lane;
            for (uint64_t g = 0; g < teddy.group_count; ++g) {
                for (unsigned bits = fingerprints[g][lane]; bits != 0; bits &= bits - 1) {
                    std::string_view literal = teddy.literals[g * 8 + std::countr_zero(bits)];
                    if (p + literal.size() <= size && verifyCandidate(h + p, literal)) return p;
                }
            }
        }
    }
    // The last offsets (fewer than 17 bytes left) get one plain search per literal.
    return findEachLiteral(haystack, i, teddy.literals);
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
