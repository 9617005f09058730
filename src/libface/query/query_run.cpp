#include "libface/query/query_run.h"

#include <memory_resource>

#include "store/prepare_pattern.h"
#include "store/snapshot.h"

namespace prask::libface {

Result<QueryStatus> runQuery(store::EngineState& state, const store::QueryConfig& query, const QueryLimits& limits,
                             LineConsumer& consumer) {
    uint8_t timed_out = 0;
    Result<store::SnapshotResult> snapshot = store::acquireSnapshot(state, &timed_out);
    if (!snapshot) return fail(snapshot.error());
    if (!snapshot->hold) return QueryStatus::Refused;
    Result<std::optional<store::RefusalReason>> scope = store::checkQueryScope(state, *snapshot->hold, query);
    if (!scope) return fail(scope.error());
    if (*scope) return QueryStatus::Refused;
    Result<std::optional<CompiledMatcher>> matcher = store::preparePattern(query);
    if (!matcher) return fail(matcher.error());
    if (!*matcher) return QueryStatus::Refused;
    Result<std::vector<SearchFile>> files =
        searchRun(state, **matcher, query.pathFilters(), query.invert_match, limits.screen, *snapshot->hold);
    if (!files) return fail(files.error());
    Result<PartsOutcome> parts = searchInParts(**matcher, query, *files, limits.parts, consumer, std::pmr::new_delete_resource());
    if (!parts) return fail(parts.error());
    bool status = parts->status;
    if (!parts->handled) {
        const FileScanResult scanned = scanScreenedFiles(**matcher, query, *files, consumer, [] { return true; });
        status = scanned.reported || scanned.stopped;
    }
    // The index's time budget ran out during the call: whatever was
    // delivered, the answer is incomplete.
    if ((timed_out & 1) != 0) return QueryStatus::Refused;
    return status ? QueryStatus::Reported : QueryStatus::NoLine;
}

}  // namespace prask::libface
