// Bringing a handle's index in line with the tree before a query reads it.
#pragma once

#include "common/error.h"
#include "store/engine_state.h"

namespace prask::store {

struct ReconcileOutcome {
    // The index reflects the tree as of the call's start; when false the
    // call stopped early without an error and the snapshot is refused.
    bool complete = true;
    // The state's query budget ran out during the call.
    bool timedOut = false;
};

// Brings the index in line with the tree; called under the exclusive side of the snapshot lock.
std::expected<ReconcileOutcome, Error> reconcileIndex(EngineState& state);

}  // namespace prask::store
