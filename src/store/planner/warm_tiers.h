// The two indexed tiers of the warm planner. Each gives its candidate list or
// nothing when it gives up (no literal, a literal too short, a decoding or
// memory failure): the planner then tries the next tier.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "pattern/compiled_matcher.h"
#include "store/kiln/trigram_postings.h"
#include "store/planner/trigram_cover.h"

namespace prask::store {

// Clauses cheapest first (posting counts of their trigrams), intersected
// until the set is empty or the next clause costs over 64 times the first or
// 4096 times the set's size.
std::optional<std::vector<uint32_t>> coverTier(const TrigramPostings& postings,
                                               const std::vector<CoverClause>& clauses);

// The union of the candidates of the literals the matcher requires.
std::optional<std::vector<uint32_t>> filtersTier(const TrigramPostings& postings, const CompiledMatcher& matcher);

}  // namespace prask::store
