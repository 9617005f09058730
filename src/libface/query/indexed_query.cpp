/*
 * Answers an existence query in stages: take a snapshot, check the query's scope, compile the
 * pattern, then test files one by one until one qualifies. Each setup stage can fail with an error
 * or end in a refusal, and the later stages rely on the earlier ones having passed. Indexed files
 * are tested first, by id, and then the re-read files from their records; both go through the same
 * verifier, which shares one scratch and one line scanner across the call.
 */
#include "libface/query/indexed_query.h"

#include <algorithm>
#include <cstring>
#include <memory_resource>
#include <numeric>
#include <vector>

#include "libface/query/file_selection.h"
#include "libface/query/line_scan.h"
#include "search/match_entry.h"
#include "store/planner/warm_planner.h"
#include "store/prepare_pattern.h"
#include "store/snapshot.h"

namespace prask::libface {
namespace {

// Only a NUL at offsets 0 to 8191 makes a file binary; one whose first NUL is at offset 8192 is
// still searched.
constexpr uint64_t kBinarySniffBytes = 8192;
constexpr uint64_t kClockProbeEvery = 1024;

// Stops the scan at the first reported line.
class FirstLine final : public LineConsumer {
public:
    // The scanner marks its result as reported whether or not the consumer stops it, so returning
    // false loses nothing.
    bool take(const ReportedLine&) override { return false; }
};

// Borrows the matcher, scratch and scanner, which must outlive it.
struct Verifier {
    const CompiledMatcher& matcher;
    SearchScratch& scratch;
    LineScanner& scanner;
    bool invert;

    // The tests run in order, and the path is checked last, so the file system is asked only about
    // files whose content already qualifies.
    bool qualifies(std::string_view path, std::string_view data, std::optional<uint64_t> firstNul) {
        if (data.empty()) return false;
        if (firstNul && std::memchr(data.data(), 0, std::min<uint64_t>(data.size(), kBinarySniffBytes)) != nullptr) {
            return false;
        }
        // A match anywhere is the cheap test; the line scan then asks for one
        // inside a line, as a search reports them.
        if (!invert && !containsMatch(matcher, data, scratch)) return false;
        FirstLine first;
        if (!scanner.scanFile(SearchFile{path, data, firstNul}, first).reported) return false;
        return !fileIsGone(path);
    }
};

}  // namespace

Result<IndexedAnswer> runIndexedQuery(store::EngineState& state, const store::QueryConfig& query) {
    uint8_t timed_out = 0;
    Result<store::SnapshotResult> snapshot = store::acquireSnapshot(state, &timed_out);
    if (!snapshot) return fail(snapshot.error());
    if (!snapshot->hold) return IndexedAnswer::Refused;
    Result<std::optional<store::RefusalReason>> scope = store::checkQueryScope(state, *snapshot->hold, query);
    if (!scope) return fail(scope.error());
    if (*scope) return IndexedAnswer::Refused;
    Result<std::optional<CompiledMatcher>> matcher = store::preparePattern(query);
    if (!matcher) return fail(matcher.error());
    if (!*matcher) return IndexedAnswer::Refused;
    Result<SearchScratch> scratch = createScratch(std::pmr::new_delete_resource(), **matcher);
    if (!scratch) return fail(Error::OutOfMemory);
    Result<LineScanner> scanner = LineScanner::create(**matcher, query);
    if (!scanner) return fail(Error::OutOfMemory);
    Verifier verify{**matcher, *scratch, *scanner, query.invert_match};

    const store::PathFilters filters = query.pathFilters();
    const bool filtered = store::hasPathFilters(filters);
    std::vector<uint32_t> candidates;
    store::QueryCrest query_crest;  // none: keeps every file
    if (!query.invert_match) {
        Result<store::WarmPlan> plan = store::planWarmCandidates(state, **matcher, filters);
        if (!plan) return fail(plan.error());
        candidates = std::move(plan->candidates);
        query_crest = plan->query_crest;
    } else {
        // Inversion can report lines from files without a match, so the planner cannot narrow the
        // list: with 3 files the candidates are 0, 1, 2.
        candidates.resize(state.files.size());
        std::iota(candidates.begin(), candidates.end(), uint32_t{0});
    }
    const store::SnapshotHold& hold = *snapshot->hold;
    const store::FileTable& table = state.files;
    bool expired = false;
    for (uint64_t position = 0; position < candidates.size(); ++position) {
        // Position 0 is probed too, so a deadline already passed ends the loop before any file is
        // read; the next probes come at 1024 and 2048. A deadline of 0 means none.
        if (hold.deadline() != 0 && position % kClockProbeEvery == 0 &&
            state.io->monotonicNs() >= hold.deadline()) {
            expired = true;
            break;
        }
        const uint32_t id = candidates[position];
        // This also hides files whose record says removed, as the second loop skips those.
        if (state.file_records.contains(table.paths[id])) continue;  // its record is newer
        // Only the inverted list needs this test; the planner was given the filters for the other.
        if (query.invert_match && filtered && !store::testPathFilters(filters, table.paths[id])) continue;
        if (verify.qualifies(table.paths[id], table.contents[id], table.firstNul[id])) return IndexedAnswer::Found;
    }
    // An inverted query whose time ran out ends here; the other still tries
    // the re-read files, though its answer is a refusal. They are outside the
    // postings: each is tested by its path and, unless inverted, its crest.
    if (!(expired && query.invert_match)) {
        for (const auto& [path, record] : state.file_records) {
            if (record.removed) continue;
            if (filtered && !store::testPathFilters(filters, path)) continue;
            if (store::crestRejectsFile(query_crest, record.crest)) continue;
            if (verify.qualifies(path, record.content, record.firstNul)) {
                // After an expiry the indexed files were not all tested, so even a qualifying
                // record gives a refusal.
                return expired ? IndexedAnswer::Refused : IndexedAnswer::Found;
            }
        }
    }
    // None claims that every file was ruled out, so an expiry, or bit 0 of the flag handed to the
    // snapshot, turns it into a refusal. A Found returned earlier stands regardless of that flag.
    return expired || (timed_out & 1) != 0 ? IndexedAnswer::Refused : IndexedAnswer::None;
}

}  // namespace prask::libface
