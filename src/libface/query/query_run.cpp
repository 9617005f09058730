#include "libface/query/query_run.h"

#include <memory_resource>
#include <string>
#include <utility>

#include "store/prepare_pattern.h"
#include "store/snapshot.h"
#include "store/walks/store_root_walk.h"

namespace prask::libface {
namespace {

// Names each file relative to the working directory when it lies inside it.
// The walk does so for a root inside the working directory only; a root above
// it (the folder a handle was opened in, after a chdir below it, among them)
// names its files by their absolute path.
class RelativePaths final : public LineConsumer {
public:
    RelativePaths(LineConsumer& next, std::string cwd) : next_(next), cwd_(std::move(cwd)) {}

    bool take(const ReportedLine& line) override {
        if (!line.path.starts_with('/')) return next_.take(line);
        ReportedLine named = line;
        named.path = store::pathRelativeTo(line.path, cwd_);
        return next_.take(named);
    }

private:
    LineConsumer& next_;
    std::string cwd_;
};

}  // namespace

Result<QueryStatus> runQuery(store::EngineState& state, const store::QueryConfig& query, const QueryLimits& limits,
                             LineConsumer& consumer) {
    uint8_t timed_out = 0;
    const store::LockWaitBound bound{limits.screen.deadline, limits.screen.clock, limits.screen.cancel};
    Result<store::SnapshotResult> snapshot = store::acquireSnapshot(state, &timed_out, bound);
    if (!snapshot) return fail(snapshot.error());
    // The caller's limit, reached before anything was searched.
    if (snapshot->gave_up) return QueryStatus::NoLine;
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
    // Unresolved (a working directory removed, say): the paths stay as walked.
    Result<std::string> cwd = state.io->realPath(".");
    RelativePaths named(consumer, cwd ? std::move(*cwd) : std::string());
    Result<PartsOutcome> parts =
        searchInParts(**matcher, query, *files, limits.parts, named, std::pmr::new_delete_resource());
    if (!parts) return fail(parts.error());
    bool status = parts->status;
    if (!parts->handled) {
        const FileScanResult scanned = scanScreenedFiles(**matcher, query, *files, named, [] { return true; });
        status = scanned.reported || scanned.stopped;
    }
    // The index's time budget ran out during the call: whatever was
    // delivered, the answer is incomplete.
    if ((timed_out & 1) != 0) return QueryStatus::Refused;
    return status ? QueryStatus::Reported : QueryStatus::NoLine;
}

}  // namespace prask::libface
