// The runners of the 16-lane shuffle automata: the exact shuffle DFA, the line
// filter that can prove a text holds no match, and the chain of line deciders
// that runs them in turn. Read-only over their tables; no allocation, no
// failure. 128-bit SIMD with byte shuffles (SSSE3).
#pragma once

#include <cstdint>
#include <string_view>

#include "pattern/dfa_forms.h"

namespace prask {

// Whether the text reaches the match state. Width 16 composes the rows of 32
// bytes at a time with shuffles; width 32 steps byte by byte. The text must
// not be empty (the caller answers an empty text from matches_empty).
bool matchShuffleDfa(const ShuffleTableRecord& dfa, std::string_view text);

// True when the filter proves that the text holds no match. Over several
// lines this is sound only for a filter in chunk mode.
bool filterRejects(const FilterSet& filter, std::string_view text);

// The optional line deciders of a compiled matcher, owned elsewhere.
struct LineFilterChain {
    const FilterSet* line_filter = nullptr;
    const ShuffleTableRecord* small_shuffle_dfa = nullptr;
};

enum class LineDecision : uint8_t { Matched = 0, NotMatched = 1, Undecided = 2 };

// The filter (in block mode) first; then the shuffle DFA decides; otherwise
// the caller goes on with the next engine.
LineDecision matchLineFiltered(const LineFilterChain& chain, std::string_view text);

}  // namespace prask
