// Bringing a handle's index in line with the tree before a query reads it.
#pragma once

#include <cstdint>
#include <string>

#include "common/error.h"
#include "store/state/engine_state.h"

namespace prask::store {

struct ReconcileOutcome {
    // The index reflects the tree as of the call's start; when false the
    // call stopped early without an error and the snapshot is refused.
    bool complete = true;
    // The state's query budget ran out during the call.
    bool timed_out = false;
    // What the call did: files the walk found, files read again, served
    // files it hid because the walk no longer found them.
    uint64_t walked = 0;
    uint64_t reread = 0;
    uint64_t removed = 0;
};

// Files stamped this close before a reconcile's start are read again by the
// next one: file times come from a coarser clock than the one the reconcile
// reads (a write is stamped up to one tick before a reading taken before it).
inline constexpr WallNanos kClockMargin = 50'000'000;

// The reconcile lens's trace line: "reconcileFull: walk W ms (N files) · reread R ms"
// and a line feed, W and R with one decimal.
std::string reconcileTraceLine(double walkMs, uint64_t files, double rereadMs);

// Brings the index in line with the tree; called under the exclusive side of
// the snapshot lock. A changed store generation rebuilds the state first.
// Then the roots are walked, and a file is read again when it is new, when
// its record was dropped because it was gone, when the walk finds another
// size, device or inode than the index holds, or when either of its times
// is not earlier than the last complete call's start less kClockMargin.
// Served files the walk no longer finds are hidden, and records of other
// paths that are gone are dropped. A walk that could not read some directory
// leaves the index untouched and the outcome incomplete. A complete call
// marks the list of files the root walk leaves out as stale.
// Errors: OutOfMemory, or the ignore set's error.
std::expected<ReconcileOutcome, Error> reconcileIndex(EngineState& state);

}  // namespace prask::store
