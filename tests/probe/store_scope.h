// The query scope as the store probes take it from words, and the check's
// verdict as they print it.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "store/query_config.h"
#include "store/snapshot.h"
#include "store/state/engine_state.h"

namespace prask::probe {

struct ScopeWords {
    store::QueryConfig query;  // views into the words
    std::vector<std::string_view> others;
};

// "--prefix P", "--type G", "--include G" and "--exclude G", each as often
// as wanted, in any order among the other words; nothing when an option
// lacks its value.
std::optional<ScopeWords> parseScopeWords(std::span<const std::string_view> words);

// The scope check under `hold`: "accepted" or "refused REASON", and a line feed.
Result<std::string> scopeVerdictLine(store::EngineState& state, store::SnapshotHold& hold,
                                     const store::QueryConfig& query);

// "refused REASON" and a line feed.
std::string refusedLine(store::RefusalReason reason);

}  // namespace prask::probe
