#include "store/snapshot.h"

#include <mutex>
#include <span>
#include <string_view>
#include <vector>

#include "common/path.h"
#include "store/paths/path_filters.h"
#include "store/reconcile.h"
#include "store/walks/store_root_walk.h"
#include "system/io_layer.h"

namespace prask::store {

namespace {

bool withinAny(std::span<const std::string_view> prefixes, std::string_view path) {
    for (std::string_view prefix : prefixes) {
        if (isPathWithin(path, prefix)) return true;
    }
    return false;
}

// Lists the files the root walk leaves out again; under the exclusive lock.
// False: the walk could not read some root or directory, so the list would
// miss files (it stays stale).
Result<bool> refreshIgnoredPaths(EngineState& state) {
    // Another query may have listed them while this one waited for the lock.
    if (!state.ignoredPathsStale) return true;
    std::vector<IgnoredPath> ignored;
    Result<StoreWalk> walk = walkStoreRoots(*state.io, rootsFromHere(state), &ignored);
    if (!walk) return fail(walk.error());
    if (walk->incomplete) return false;
    state.ignoredPaths = std::move(ignored);
    state.ignoredPathsStale = false;
    return true;
}

}  // namespace

Result<SnapshotResult> acquireSnapshot(EngineState& state, uint8_t* timedOut) {
    const WallNanos deadline = state.queryBudget != 0 ? state.io->monotonicNs() + state.queryBudget : 0;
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

Result<std::optional<RefusalReason>> checkQueryScope(EngineState& state, SnapshotHold& hold, const QueryConfig& query) {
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
    if (query.typeGlobs.empty() && query.includeGlobs.empty()) return std::nullopt;
    if (state.ignoredPathsStale) {
        Result<bool> listed = hold.whileExclusive([&state] { return refreshIgnoredPaths(state); });
        if (!listed) return fail(listed.error());
        if (!*listed) return RefusalReason::IndexCannotAnswer;
    }
    // Read after the last change of lock mode: a writer may have run since.
    for (const IgnoredPath& ignored : state.ignoredPaths) {
        if (anyGlobMatches(query.excludeGlobs, ignored.path)) continue;
        if (!query.pathPrefixes.empty() && !withinAny(query.pathPrefixes, ignored.path)) continue;
        if (!ignored.byRule && anyGlobMatches(query.typeGlobs, ignored.path)) return RefusalReason::IndexCannotAnswer;
        if (anyGlobMatches(query.includeGlobs, ignored.path)) return RefusalReason::IndexCannotAnswer;
    }
    return std::nullopt;
}

}  // namespace prask::store
