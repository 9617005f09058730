// The line filter the engine build derives from a finished dense DFA: one or
// two coarser DFAs of at most 16 states made by merging states, which accept
// every line the DFA matches and some others, run by the 16-lane shuffle
// scanner in front of the chosen strategy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "common/error.h"
#include "pattern/cost/cost_model.h"
#include "pattern/forms/dfa_forms.h"

namespace prask {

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
