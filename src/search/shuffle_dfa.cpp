#include "search/shuffle_dfa.h"

#include <emmintrin.h>
#include <smmintrin.h>
#include <tmmintrin.h>

#include <algorithm>

#include "search/simd_bytes.h"

namespace prask {
namespace {

constexpr size_t kBlock = 32;
constexpr uint64_t kFilterCheckEvery = 64;

uint8_t at(std::string_view text, size_t i) { return static_cast<uint8_t>(text[i]); }

// The row of byte i: with two tables, a byte that ends its line (the last of
// the text, or one followed by '\n') reads the second table.
size_t symbolOf(std::string_view text, size_t i, bool two_tables) {
    bool ends_line = two_tables && (i + 1 == text.size() || text[i + 1] == '\n');
    return (ends_line ? 256 : 0) + at(text, i);
}

__m128i row16(const uint8_t* table, size_t symbol) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(table + symbol * 16));
}

// Row x then row y is shuffle(y, x): entry s becomes y[x[s]].
__m128i then(__m128i first, __m128i second) { return _mm_shuffle_epi8(second, first); }

// The map of 32 consecutive rows, composed as a balanced tree so that only
// the last shuffle depends on the state.
__m128i composeBlock(const uint8_t* table, std::string_view text, size_t i, bool two_tables) {
    __m128i level[16];
    for (size_t k = 0; k < 16; ++k) {
        __m128i a = row16(table, symbolOf(text, i + 2 * k, two_tables));
        __m128i b = row16(table, symbolOf(text, i + 2 * k + 1, two_tables));
        level[k] = then(a, b);
    }
    for (size_t width = 8; width >= 1; width /= 2) {
        for (size_t k = 0; k < width; ++k) level[k] = then(level[2 * k], level[2 * k + 1]);
    }
    return level[0];
}

uint8_t lane0(__m128i v) { return static_cast<uint8_t>(_mm_cvtsi128_si32(v)); }

bool matchShuffle16(const ShuffleTableRecord& dfa, std::string_view text) {
    const uint8_t* table = dfa.table.data();
    __m128i state = simd::broadcast(dfa.start);
    // A block of the two-table form needs the byte after it.
    size_t need = dfa.two_tables ? kBlock + 1 : kBlock;
    size_t i = 0;
    for (; i + need <= text.size(); i += kBlock) {
        state = _mm_shuffle_epi8(composeBlock(table, text, i, dfa.two_tables), state);
        if (lane0(state) == dfa.accept_id) return true;
    }
    for (; i < text.size(); ++i) state = _mm_shuffle_epi8(row16(table, symbolOf(text, i, dfa.two_tables)), state);
    return lane0(state) == dfa.accept_id;
}

bool matchShuffle32(const ShuffleTableRecord& dfa, std::string_view text) {
    uint8_t state = dfa.start;
    for (size_t i = 0; i < text.size(); ++i) {
        state = dfa.table[symbolOf(text, i, dfa.two_tables) * 32 + state];
        if (state == dfa.accept_id) return true;
    }
    return false;
}

// The largest state A reaches stays below its threshold.
bool singleRejects(const ShuffleDfaTable& a, std::string_view text) {
    __m128i state = simd::broadcast(a.start);
    __m128i high = _mm_setzero_si128();
    for (size_t i = 0; i < text.size();) {
        size_t stop = std::min<size_t>(text.size(), i + kFilterCheckEvery);
        for (; i < stop; ++i) {
            state = _mm_shuffle_epi8(row16(a.next.data(), at(text, i)), state);
            high = _mm_max_epu8(high, state);
        }
        if (lane0(high) >= a.accept_threshold) return false;
    }
    return true;
}

// A and B never accept at the same byte.
bool pairRejects(const ShuffleDfaTable& a, const ShuffleDfaTable& b, std::string_view text) {
    __m128i state_a = simd::broadcast(a.start);
    __m128i state_b = simd::broadcast(b.start);
    __m128i threshold_a = simd::broadcast(a.accept_threshold);
    __m128i threshold_b = simd::broadcast(b.accept_threshold);
    __m128i hit = _mm_setzero_si128();
    for (size_t i = 0; i < text.size();) {
        size_t stop = std::min<size_t>(text.size(), i + kFilterCheckEvery);
        for (; i < stop; ++i) {
            state_a = _mm_shuffle_epi8(row16(a.next.data(), at(text, i)), state_a);
            state_b = _mm_shuffle_epi8(row16(b.next.data(), at(text, i)), state_b);
            __m128i at_a = _mm_cmpeq_epi8(_mm_max_epu8(state_a, threshold_a), state_a);
            __m128i at_b = _mm_cmpeq_epi8(_mm_max_epu8(state_b, threshold_b), state_b);
            hit = _mm_or_si128(hit, _mm_and_si128(at_a, at_b));
        }
        if (lane0(hit) != 0) return false;
    }
    return true;
}

}  // namespace

bool matchShuffleDfa(const ShuffleTableRecord& dfa, std::string_view text) {
    return dfa.width == 16 ? matchShuffle16(dfa, text) : matchShuffle32(dfa, text);
}

bool filterRejects(const FilterSet& filter, std::string_view text) {
    if (filter.table_count == 1) return singleRejects(filter.tables[0], text);
    return pairRejects(filter.tables[0], filter.tables[1], text);
}

LineDecision matchLineFiltered(const LineFilterChain& chain, std::string_view text) {
    if (chain.line_filter != nullptr && chain.line_filter->blockMode() && filterRejects(*chain.line_filter, text)) {
        return LineDecision::NotMatched;
    }
    if (const ShuffleTableRecord* dfa = chain.small_shuffle_dfa) {
        bool matched = text.empty() ? dfa->matches_empty : matchShuffleDfa(*dfa, text);
        return matched ? LineDecision::Matched : LineDecision::NotMatched;
    }
    // The bitstream program, when the matcher has one, decides here.
    return LineDecision::Undecided;
}

}  // namespace prask
