// The two products the engine build derives from a finished dense DFA for the
// 16-lane shuffle scanners: the exact shuffle table of a DFA with at most 15
// non-accepting states, and the line filter, one or two coarser DFAs of at
// most 16 states made by merging states, which accept every line the DFA
// matches and some others.
#pragma once

#include <cstdint>
#include <optional>

#include "common/error.h"
#include "pattern/cost/cost_model.h"
#include "pattern/forms/dfa_forms.h"

namespace prask {

// Nothing for a word-context DFA, an accepting start, more than 15
// non-accepting explored states, or an explored state with an unknown entry.
Result<std::optional<ShuffleTableRecord>> makeShuffleTable(const DenseDfa& dfa);

// Nothing when the DFA has an accelerator, matches the empty line, ends its
// search at the dead state, has word context or an accepting start; when more
// than kMaxFilterStates are reachable; when a reachable entry is unknown or
// only the end table accepts (the DFA needs two tables); or when the benefit
// test over `primary` (the chosen strategy's cost) passes in neither mode.
inline constexpr uint32_t kMaxFilterStates = 96;
inline constexpr uint32_t kMaxFilterUnionSteps = 1500000;
inline constexpr size_t kMaxFilterCandidates = 64;
Result<std::optional<FilterSet>> makeLineFilter(const DenseDfa& dfa, uint32_t primary);

// The layout the match-rate estimate reads.
SmallDfa smallDfaOf(const ShuffleDfaTable& table);

}  // namespace prask
