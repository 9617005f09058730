// The steps every search of a handle runs, whoever takes its lines: the
// snapshot, the scope check, the matcher, the file selection, and the line
// scan in parallel parts or on the calling thread.
#pragma once

#include <cstdint>

#include "common/error.h"
#include "libface/query/file_selection.h"
#include "libface/query/line_scan.h"
#include "libface/query/search_parts.h"
#include "store/query_config.h"
#include "store/state/engine_state.h"

namespace prask::libface {

struct QueryLimits {
    ScreenLimits screen;
    PartLimits parts;
};

enum class QueryStatus : uint8_t {
    NoLine,    // nothing to report
    Reported,  // some line was reported, or the consumer said stop
    Refused,   // the index cannot answer, the pattern is unsupported, or the time budget ran out
};

// Errors: any step's, OutOfMemory among them; std::bad_alloc may escape.
Result<QueryStatus> runQuery(store::EngineState& state, const store::QueryConfig& query, const QueryLimits& limits,
                             LineConsumer& consumer);

}  // namespace prask::libface
