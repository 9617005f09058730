#include "search/shuffle_dfa.h"

#include <emmintrin.h>
#include <smmintrin.h>
#include <tmmintrin.h>

#include <algorithm>
#include <array>
#include <optional>

#include "bitstream/bitstream_runner.h"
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

// Lanes of a buffer: lane k is [cuts[k], cuts[k + 1]), each starting at a
// line start, where the filter's start state holds.
template <size_t N>
using LaneCuts = std::array<size_t, N + 1>;

// No state that automaton A reaches in any lane is at or above its
// threshold. The lanes advance together for the length of the shortest, then
// each finishes alone.
template <size_t N>
bool singleRejects(const ShuffleDfaTable& a, std::string_view text, const LaneCuts<N>& cuts) {
    const uint8_t* next = a.next.data();
    __m128i state[N];
    __m128i high = _mm_setzero_si128();
    size_t shortest = text.size();
    for (size_t k = 0; k < N; ++k) {
        state[k] = simd::broadcast(a.start);
        shortest = std::min(shortest, cuts[k + 1] - cuts[k]);
    }
    for (size_t i = 0; i < shortest;) {
        size_t stop = std::min(shortest, i + kFilterCheckEvery);
        for (; i < stop; ++i) {
            for (size_t k = 0; k < N; ++k) {
                state[k] = _mm_shuffle_epi8(row16(next, at(text, cuts[k] + i)), state[k]);
                high = _mm_max_epu8(high, state[k]);
            }
        }
        if (lane0(high) >= a.accept_threshold) return false;
    }
    for (size_t k = 0; k < N; ++k) {
        for (size_t i = cuts[k] + shortest; i < cuts[k + 1];) {
            size_t stop = std::min(cuts[k + 1], i + kFilterCheckEvery);
            for (; i < stop; ++i) {
                state[k] = _mm_shuffle_epi8(row16(next, at(text, i)), state[k]);
                high = _mm_max_epu8(high, state[k]);
            }
            if (lane0(high) >= a.accept_threshold) return false;
        }
    }
    return true;
}

// In no lane do A and B accept at the same byte.
template <size_t N>
bool pairRejects(const ShuffleDfaTable& a, const ShuffleDfaTable& b, std::string_view text,
                 const LaneCuts<N>& cuts) {
    const __m128i threshold_a = simd::broadcast(a.accept_threshold);
    const __m128i threshold_b = simd::broadcast(b.accept_threshold);
    __m128i state_a[N];
    __m128i state_b[N];
    __m128i hit = _mm_setzero_si128();
    auto step = [&](size_t k, size_t i) {
        state_a[k] = _mm_shuffle_epi8(row16(a.next.data(), at(text, i)), state_a[k]);
        state_b[k] = _mm_shuffle_epi8(row16(b.next.data(), at(text, i)), state_b[k]);
        __m128i at_a = _mm_cmpeq_epi8(_mm_max_epu8(state_a[k], threshold_a), state_a[k]);
        __m128i at_b = _mm_cmpeq_epi8(_mm_max_epu8(state_b[k], threshold_b), state_b[k]);
        hit = _mm_or_si128(hit, _mm_and_si128(at_a, at_b));
    };
    size_t shortest = text.size();
    for (size_t k = 0; k < N; ++k) {
        state_a[k] = simd::broadcast(a.start);
        state_b[k] = simd::broadcast(b.start);
        shortest = std::min(shortest, cuts[k + 1] - cuts[k]);
    }
    for (size_t i = 0; i < shortest;) {
        size_t stop = std::min(shortest, i + kFilterCheckEvery);
        for (; i < stop; ++i) {
            for (size_t k = 0; k < N; ++k) step(k, cuts[k] + i);
        }
        if (lane0(hit) != 0) return false;
    }
    for (size_t k = 0; k < N; ++k) {
        for (size_t i = cuts[k] + shortest; i < cuts[k + 1];) {
            size_t stop = std::min(cuts[k + 1], i + kFilterCheckEvery);
            for (; i < stop; ++i) step(k, i);
            if (lane0(hit) != 0) return false;
        }
    }
    return true;
}

LaneCuts<1> oneLane(std::string_view text) { return {0, text.size()}; }

// The position after the first '\n' at or after `from`, or nothing when there
// is none or the buffer ends right after it.
std::optional<size_t> laneStartAfter(std::string_view text, size_t from) {
    size_t line_feed = text.find('\n', from);
    if (line_feed == std::string_view::npos || line_feed + 1 >= text.size()) return std::nullopt;
    return line_feed + 1;
}

// Buffers this large are worth splitting into lanes.
constexpr size_t kFourLanesFrom = 256;
constexpr size_t kTwoLanesFrom = 128;

}  // namespace

bool matchShuffleDfa(const ShuffleTableRecord& dfa, std::string_view text) {
    return dfa.width == 16 ? matchShuffle16(dfa, text) : matchShuffle32(dfa, text);
}

bool filterRejects(const FilterSet& filter, std::string_view text) {
    if (filter.table_count == 1) return singleRejects<1>(filter.tables[0], text, oneLane(text));
    return pairRejects<1>(filter.tables[0], filter.tables[1], text, oneLane(text));
}

bool filterRejectsLines(const FilterSet& filter, std::string_view buffer) {
    const size_t size = buffer.size();
    if (filter.table_count == 1) {
        if (size >= kFourLanesFrom) {
            const size_t quarter = size / 4;
            std::optional<size_t> b1 = laneStartAfter(buffer, quarter);
            std::optional<size_t> b2 = laneStartAfter(buffer, 2 * quarter);
            std::optional<size_t> b3 = laneStartAfter(buffer, 3 * quarter);
            if (b1 && b2 && b3 && *b1 < *b2 && *b2 < *b3) {
                return singleRejects<4>(filter.tables[0], buffer, {0, *b1, *b2, *b3, size});
            }
        }
        return singleRejects<1>(filter.tables[0], buffer, oneLane(buffer));
    }
    if (size >= kTwoLanesFrom) {
        if (std::optional<size_t> half = laneStartAfter(buffer, size / 2)) {
            return pairRejects<2>(filter.tables[0], filter.tables[1], buffer, {0, *half, size});
        }
    }
    return pairRejects<1>(filter.tables[0], filter.tables[1], buffer, oneLane(buffer));
}

LineDecision matchLineFiltered(const LineFilterChain& chain, std::string_view text, ChainMember* decider) {
    auto decide = [decider](ChainMember member, bool matched) {
        if (decider != nullptr) *decider = member;
        return matched ? LineDecision::Matched : LineDecision::NotMatched;
    };
    if (chain.line_filter != nullptr && chain.line_filter->blockMode() && filterRejects(*chain.line_filter, text)) {
        return decide(ChainMember::LineFilter, false);
    }
    if (const ShuffleTableRecord* dfa = chain.small_shuffle_dfa) {
        return decide(ChainMember::ShuffleDfa, text.empty() ? dfa->matches_empty : matchShuffleDfa(*dfa, text));
    }
    if (const BitstreamProgram* program = chain.bitstream_program) {
        return decide(ChainMember::Bitstream, runBitstreamProgram(*program, text.data(), text.size()));
    }
    if (decider != nullptr) *decider = ChainMember::None;
    return LineDecision::Undecided;
}

}  // namespace prask
