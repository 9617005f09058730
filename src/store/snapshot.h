// The read hold every query keeps on a handle's index, taken after the index
// is brought in line with the tree, and the check that the index can answer a
// query's path scope.
#pragma once

#include <cstdint>
#include <optional>
#include <shared_mutex>

#include "common/error.h"
#include "common/wall_clock.h"
#include "store/engine_state.h"
#include "store/query_config.h"

namespace prask::store {

// The shared side of the state's snapshot lock, released on destruction.
class SnapshotHold {
public:
    SnapshotHold(std::shared_mutex& lock, WallNanos deadline, uint8_t* timedOut)
        : lock_(&lock), deadline_(deadline), timedOut_(timedOut) {}
    SnapshotHold(SnapshotHold&& other) noexcept
        : lock_(std::exchange(other.lock_, nullptr)), deadline_(other.deadline_), timedOut_(other.timedOut_) {}
    SnapshotHold& operator=(SnapshotHold&&) = delete;
    ~SnapshotHold() {
        if (lock_ != nullptr) lock_->unlock_shared();
    }

    // On the monotonic clock; 0: none.
    WallNanos deadline() const { return deadline_; }
    // The caller's byte that a passed deadline sets to 1.
    uint8_t* timedOut() const { return timedOut_; }

private:
    std::shared_mutex* lock_;
    WallNanos deadline_;
    uint8_t* timedOut_;
};

// The hold, or the reason the index cannot serve a query now.
struct SnapshotResult {
    std::optional<SnapshotHold> hold;
    RefusalReason reason = RefusalReason::IndexCannotAnswer;
};

// Reconciles the index under the exclusive lock, then holds it shared. The
// caller's `timedOut` byte starts at 0. Errors: those of the reconcile.
Result<SnapshotResult> acquireSnapshot(EngineState& state, uint8_t* timedOut);

// Nothing: the index can answer the query's scope; else the refusal reason.
// Every path prefix must hold an indexed file.
Result<std::optional<RefusalReason>> checkQueryScope(const EngineState& state, const QueryConfig& query);

// The monotonic clock in nanoseconds.
WallNanos readMonotonicClock();

}  // namespace prask::store
