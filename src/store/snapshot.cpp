#include "store/snapshot.h"

#include <ctime>
#include <mutex>

#include "common/path.h"
#include "store/reconcile.h"

namespace prask::store {

WallNanos readMonotonicClock() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return WallNanos{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

Result<SnapshotResult> acquireSnapshot(EngineState& state, uint8_t* timedOut) {
    const WallNanos deadline = state.queryBudget != 0 ? readMonotonicClock() + state.queryBudget : 0;
    std::expected<ReconcileOutcome, Error> outcome;
    {
        // The exclusive side keeps queries out while the index changes.
        std::unique_lock exclusive(state.snapshotLock);
        outcome = reconcileIndex(state);
    }
    if (!outcome) return fail(outcome.error());
    if (outcome->timedOut) *timedOut = 1;
    // Not atomic with the reconcile: another writer may run in between, so
    // everything the query reads is read after this point.
    state.snapshotLock.lock_shared();
    SnapshotHold hold(state.snapshotLock, deadline, timedOut);
    if (!outcome->complete || (*timedOut & 1) != 0) return SnapshotResult{};
    return SnapshotResult{std::move(hold), RefusalReason::IndexCannotAnswer};
}

Result<std::optional<RefusalReason>> checkQueryScope(const EngineState& state, const QueryConfig& query) {
    for (std::string_view prefix : query.pathPrefixes) {
        bool covered = false;
        for (std::string_view path : state.files.paths) {
            if (isPathWithin(path, prefix)) {
                covered = true;
                break;
            }
        }
        if (!covered) return RefusalReason::IndexCannotAnswer;
    }
    return std::nullopt;
}

}  // namespace prask::store
