// The hits of a collecting search, owned by the caller until abiResultsFree:
// copies of every path, line and span, so the set outlives the handle.
#pragma once

#include <cstdint>
#include <vector>

#include "common/arena.h"
#include "libface/query/stored_hit.h"
#include "prask.h"

namespace prask::libface {

struct ResultCursor {
    // The path and line copies of the hits.
    Arena bytes;
    HitList kept;
    uint64_t position = 0;  // the next hit to hand out
    bool status = false;    // the search found a line to report
};

}  // namespace prask::libface

// Declared by prask.h in the global namespace, opaque to callers.
struct ResultSet {
    prask::libface::ResultCursor cursor;
    // The spans of the hits of the latest drain call; the next one reuses it.
    std::vector<HitSpan> spans;
};
