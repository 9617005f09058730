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
    if (!state.ignored_paths_stale) return true;
    std::vector<IgnoredPath> ignored;
    Result<StoreWalk> walk = walkStoreRoots(*state.io, rootsFromHere(state), &ignored);
    if (!walk) return fail(walk.error());
    if (walk->incomplete) return false;
    state.ignored_paths = std::move(ignored);
    state.ignored_paths_stale = false;
    return true;
}

}  // namespace

Result<SnapshotResult> acquireSnapshot(EngineState& state, uint8_t* timed_out, const LockWaitBound& bound) {
    const WallNanos deadline = state.query_budget != 0 ? state.io->monotonicNs() + state.query_budget : 0;
    std::expected<ReconcileOutcome, Error> outcome;
    {
        // The exclusive side keeps queries out while the index changes.
        switch (state.snapshot_lock.lockUnlessCycle(bound)) {
            case LockWait::Cycle:
                return SnapshotResult{std::nullopt, RefusalReason::WaitCycle};
            case LockWait::GaveUp:
                return SnapshotResult{std::nullopt, RefusalReason::IndexCannotAnswer, true};
            case LockWait::Taken:
                break;
        }
        std::unique_lock exclusive(state.snapshot_lock, std::adopt_lock);
        outcome = reconcileIndex(state);
    }
    if (!outcome) return fail(outcome.error());
    if (outcome->timed_out) *timed_out = 1;
    // Not atomic with the reconcile: another writer may run in between, so
    // everything the query reads is read after this point.
    if (!state.snapshot_lock.lockSharedWithin(bound)) {
        return SnapshotResult{std::nullopt, RefusalReason::IndexCannotAnswer, true};
    }
    SnapshotHold hold(state.snapshot_lock, deadline, timed_out);
    if (!outcome->complete || (*timed_out & 1) != 0) return SnapshotResult{};
    return SnapshotResult{std::move(hold), RefusalReason::IndexCannotAnswer};
}

Result<std::optional<RefusalReason>> checkQueryScope(EngineState& state, SnapshotHold& hold, const QueryConfig& query) {
    for (std::string_view prefix : query.path_prefixes) {
        bool covered = false;
        for (std::string_view path : state.files.paths) {
            if (isPathWithin(path, prefix)) {
                covered = true;
                break;
            }
        }
        if (!covered) return RefusalReason::IndexCannotAnswer;
    }
    if (query.type_globs.empty() && query.include_globs.empty()) return std::nullopt;
    if (state.ignored_paths_stale) {
        Result<bool> listed = false;
        if (!hold.whileExclusive([&] { listed = refreshIgnoredPaths(state); })) return RefusalReason::WaitCycle;
        if (!listed) return fail(listed.error());
        if (!*listed) return RefusalReason::IndexCannotAnswer;
    }
    // Read after the last change of lock mode: a writer may have run since.
    for (const IgnoredPath& ignored : state.ignored_paths) {
        if (anyGlobMatches(query.exclude_globs, ignored.path)) continue;
        if (!query.path_prefixes.empty() && !withinAny(query.path_prefixes, ignored.path)) continue;
        if (!ignored.by_rule && anyGlobMatches(query.type_globs, ignored.path)) return RefusalReason::IndexCannotAnswer;
        if (anyGlobMatches(query.include_globs, ignored.path)) return RefusalReason::IndexCannotAnswer;
    }
    return std::nullopt;
}

}  // namespace prask::store
