// The indexed query: only whether some file of the index holds a line the
// search would report. It reads the warm planner's candidates (every file
// for an inverted query) and stops at the first file that qualifies.
#pragma once

#include <cstdint>

#include "common/error.h"
#include "store/query_config.h"
#include "store/state/engine_state.h"

namespace prask::libface {

enum class IndexedAnswer : uint8_t { None, Found, Refused };

// A file qualifies when the line scan would report a line of it (so a match
// that spans a line end does not count) and it still exists. A passed
// snapshot deadline refuses, after the re-read files were still tried.
// The caller answers a line limit of 0 itself. Errors: the snapshot's,
// OutOfMemory.
Result<IndexedAnswer> runIndexedQuery(store::EngineState& state, const store::QueryConfig& query);

}  // namespace prask::libface
