// The runners of the 16-lane shuffle automata: the exact shuffle DFA, the line
// filter that can prove a text holds no match, and the chain of line deciders
// that runs them and the bitstream program in turn. Read-only over their
// tables; no allocation, no failure. 128-bit SIMD with byte shuffles (SSSE3).
#pragma once

#include <cstdint>
#include <string_view>

#include "pattern/forms/bitstream_program.h"
#include "pattern/forms/dfa_forms.h"

namespace prask {

// Whether the text reaches the match state. Width 16 composes the rows of 32
// bytes at a time with shuffles; width 32 steps byte by byte. The text must
// not be empty (the caller answers an empty text from matches_empty).
bool matchShuffleDfa(const ShuffleTableRecord& dfa, std::string_view text);

// True when the filter proves that the text holds no match. Over several
// lines this is sound only for a filter in chunk mode.
bool filterRejects(const FilterSet& filter, std::string_view text);

// The same proof over a buffer of '\n'-separated lines, for a filter in chunk
// mode. Large buffers are cut at line starts into lanes (four for one
// automaton, two for a pair) that advance together, so that several shuffles
// are in flight at once.
bool filterRejectsLines(const FilterSet& filter, std::string_view buffer);

// The optional line deciders of a compiled matcher, owned elsewhere.
struct LineFilterChain {
    const FilterSet* line_filter = nullptr;
    const ShuffleTableRecord* small_shuffle_dfa = nullptr;
    const BitstreamProgram* bitstream_program = nullptr;
};

enum class LineDecision : uint8_t { Matched = 0, NotMatched = 1, Undecided = 2 };

// Which member of the chain decided.
enum class ChainMember : uint8_t { None, LineFilter, ShuffleDfa, Bitstream };

// The filter (in block mode) first; then the shuffle DFA, else the bitstream
// program, decides; otherwise the caller goes on with the next engine. The
// member that decided goes to *decider when it is given.
LineDecision matchLineFiltered(const LineFilterChain& chain, std::string_view text,
                               ChainMember* decider = nullptr);

}  // namespace prask
