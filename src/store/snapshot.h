// The read hold every query keeps on a handle's index, taken after the index
// is brought in line with the tree, and the check that the index can answer a
// query's path scope.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>

#include "common/error.h"
#include "common/monotonic_clock.h"
#include "common/wall_clock.h"
#include "store/query_config.h"
#include "store/state/engine_state.h"
#include "store/state/snapshot_lock.h"

namespace prask::store {

// The shared side of the state's snapshot lock, released on destruction, on
// the thread that took it.
class SnapshotHold {
public:
    SnapshotHold(SnapshotLock& lock, WallNanos deadline, uint8_t* timed_out)
        : lock_(&lock), deadline_(deadline), timedOut_(timed_out) {}
    SnapshotHold(SnapshotHold&& other) noexcept
        : lock_(std::exchange(other.lock_, nullptr)), deadline_(other.deadline_), timedOut_(other.timedOut_) {}
    SnapshotHold& operator=(SnapshotHold&&) = delete;
    ~SnapshotHold() {
        if (lock_ != nullptr) lock_->unlock_shared();
    }

    // On the monotonic clock; 0: none.
    WallNanos deadline() const { return deadline_; }
    // The caller's byte that a passed deadline sets to 1.
    uint8_t* timed_out() const { return timedOut_; }

    // Runs `work` under the exclusive lock in place of this hold, then holds
    // the lock shared again, also when `work` throws. Not atomic: another
    // writer may run on either side of `work`, so whatever was read under
    // the hold must be read again afterwards. False: `work` did not run, as
    // waiting for the exclusive lock would close a cycle of waits (see
    // SnapshotLock::lockUnlessCycle); the lock is held shared again. Taking
    // it shared again waits for a writer only, which never waits in turn.
    template <class Work>
    bool whileExclusive(Work&& work) {
        lock_->unlock_shared();
        struct Renew {
            SnapshotLock* lock;
            // Its note takes the place of the one just dropped: no allocation.
            ~Renew() { lock->lock_shared(); }
        } renew{lock_};
        if (!lock_->lockUnlessCycle()) return false;
        std::unique_lock exclusive(*lock_, std::adopt_lock);
        std::forward<Work>(work)();
        return true;
    }

private:
    SnapshotLock* lock_;
    WallNanos deadline_;
    uint8_t* timedOut_;
};

// The hold, or the reason the index cannot serve a query now.
struct SnapshotResult {
    std::optional<SnapshotHold> hold;
    RefusalReason reason = RefusalReason::IndexCannotAnswer;
    // No hold because the caller's bound was reached while the lock was
    // awaited: no refusal, the caller's own limit.
    bool gave_up = false;
};

// Reconciles the index under the exclusive lock, then holds it shared. The
// caller's `timed_out` byte starts at 0. Refused with WaitCycle, before the
// reconcile, where waiting for the exclusive lock would close a cycle of waits:
// a search run from a callback of searches whose locks this thread holds.
// Both waits for the lock last no longer than `bound` allows (gave_up); the
// reconcile itself is not bounded by it. Errors: those of the reconcile.
Result<SnapshotResult> acquireSnapshot(EngineState& state, uint8_t* timed_out, const LockWaitBound& bound = {});

// Nothing: the index can answer the query's scope; else the refusal reason.
// Every path prefix must hold an indexed file, and no file the root walk
// left out may be one the query's type globs (hidden files only) or include
// globs (any) would select, unless an exclude glob or the path prefixes
// leave it out anyway. A stale list of those files is walked again
// under the exclusive lock first, trading `hold` for it and back (refused with
// WaitCycle where that wait would close a cycle). Errors: those of the root
// walk.
Result<std::optional<RefusalReason>> checkQueryScope(EngineState& state, SnapshotHold& hold, const QueryConfig& query);

// The clock query deadlines are read on.
using prask::readMonotonicClock;

}  // namespace prask::store
