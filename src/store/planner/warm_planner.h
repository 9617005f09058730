// The warm planner: which files of the index can hold a match of a compiled
// pattern, before any is read. Candidates come from the first tier that gives
// a list: "cover" (postings of the trigram cover's clauses), "filters"
// (postings of the literals the matcher requires), "none" (every file); the
// planner itself then narrows that list by the crest sieve and the path filters.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "pattern/compiled_matcher.h"
#include "store/crest/crest_group.h"
#include "store/paths/path_filters.h"
#include "store/state/engine_state.h"

namespace prask::store {

enum class WarmTier : uint8_t { Cover, Filters, None };

struct WarmPlan {
    std::vector<uint32_t> candidates;  // ascending ids, after the sieve and the path filters
    uint64_t tierCount = 0;            // the tier's count, before them
    WarmTier tier = WarmTier::None;
    // For files outside the candidates (re-read since the index was built).
    QueryCrest query_crest;
};

// Reads ZODE_NO_COVER and ZODE_NO_CREST on every call. The only error is
// OutOfMemory when the "none" tier cannot list the files; every other failure
// falls through to the next tier or keeps every file through the sieve.
Result<WarmPlan> planWarmCandidates(const EngineState& engine, const CompiledMatcher& matcher,
                                    const PathFilters& filters = {});

std::string_view warmTierName(WarmTier tier);

}  // namespace prask::store
