/*
 * Cuts a list of files into consecutive parts of roughly equal bytes, scans them in parallel, and
 * passes the hits to one consumer in the order of a sequential scan. spawnPartThreads returns only
 * once the parts are scanned; then the calling thread replays the kept hits part by part. A thread
 * keeps its results in its own SearchPart, and reading starts after the joins, so no lock is
 * needed. A stop from the consumer therefore cuts short the replay, not the scan.
 */
#include "libface/search_parts.h"


#include <algorithm>
#include <memory>
#include <new>

#include "common/arena.h"
#include "common/processor_count.h"

#include "libface/file_selection.h"
#include "libface/stored_hit.h"
#include "store/snapshot.h"
#include "system/thread.h"

namespace prask::libface {
namespace {

constexpr uint64_t kMinSplitBytes = 256 * 1024;
constexpr uint64_t kMaxParts = 16;

struct SearchPart {
    explicit SearchPart(std::pmr::memory_resource* memory) : arena(memory), kept(&arena) {}

    std::span<const SearchFile> files;
    // Declared before `kept`, which allocates from it, so that it is built first and destroyed
    // last. As `kept` points at this member, a part must stay at its address, hence the unique_ptr
    // in searchInParts.
    Arena arena;
    HitList kept;
    Error error = Error::None;
};

// Keeps every reported line of its part, up to the limit.
class PartCollector final : public LineConsumer {
public:
    PartCollector(HitList& kept, uint64_t maxHits) : kept_(kept), maxHits_(maxHits) {}
    bool take(const ReportedLine& line) override {
        kept_.append(line);
        // The line is stored before the test: with a limit of 3, the third call keeps its line and
        // says stop. The limit holds per part, so the parts together may keep more.
        return maxHits_ == 0 || kept_.hits.size() < maxHits_;
    }

private:
    HitList& kept_;
    uint64_t maxHits_;
};

bool limitsReached(const PartLimits& limits) {
    return cancelRequested(limits.cancel) ||
           (limits.deadline != 0 && store::readMonotonicClock() >= limits.deadline);
}

void runSearchPart(SearchPart& part, const CompiledMatcher& matcher, const store::QueryConfig& query,
                   const PartLimits& limits) {
    // A part thread that runs out of memory fails its part, never the process.
    try {
        Result<LineScanner> scanner = LineScanner::create(matcher, query);
        if (!scanner) {
            part.error = scanner.error();
            return;
        }
        PartCollector collector(part.kept, limits.maxHits);
        for (const SearchFile& file : part.files) {
            // Asked between files only; a part ended here reports no error, and the hits it kept
            // are still handed over.
            if (limitsReached(limits)) return;
            if (scanner->scanFile(file, collector).stopped) return;
        }
    } catch (const std::bad_alloc&) {
        part.error = Error::OutOfMemory;
    }
}

// Every part runs, on a thread of its own where one starts; from the first
// that does not, the rest run here in order.
void spawnPartThreads(std::vector<std::unique_ptr<SearchPart>>& parts, const CompiledMatcher& matcher,
                      const store::QueryConfig& query, const PartLimits& limits) {
    std::vector<Thread> threads;
    threads.reserve(parts.size());
    size_t k = 0;
    for (; k < parts.size(); ++k) {
        SearchPart* part = parts[k].get();
        Result<Thread> thread =
            Thread::start([part, &matcher, &query, &limits] { runSearchPart(*part, matcher, query, limits); });
        if (!thread) break;
        threads.push_back(std::move(*thread));
    }
    for (; k < parts.size(); ++k) runSearchPart(*parts[k], matcher, query, limits);
    for (Thread& thread : threads) thread.join();
}

}  // namespace

std::optional<std::vector<uint64_t>> splitBatchByBytes(std::span<const SearchFile> files, uint64_t cpus) {
    if (files.empty()) return std::nullopt;
    uint64_t total = 0;
    for (const SearchFile& file : files) total += file.data.size();
    if (total < kMinSplitBytes) return std::nullopt;
    uint64_t n = std::min<uint64_t>(cpus, files.size());
    if (n < 2) return std::nullopt;
    n = std::min(n, kMaxParts);
    std::vector<uint64_t> bounds(n + 1, files.size());
    bounds[0] = 0;
    const uint64_t share = total / n;
    uint64_t running = 0;
    uint64_t i = 1;
    for (uint64_t t = 1; t <= files.size(); ++t) {
        running += files[t - 1].data.size();
        // Files of 10, 10 and 280 KiB with n = 3 give a share of 100 KiB. Only the third file
        // reaches it and sets bounds[1] = 3; bounds[2] keeps its initial 3, so the bounds are 0,
        // 3, 3, 3 and the last two parts are empty.
        if (i < n && running >= i * share) bounds[i++] = t;
    }
    return bounds;
}

Result<PartsOutcome> searchInParts(const CompiledMatcher& matcher, const store::QueryConfig& query,
                                   std::span<const SearchFile> files, const PartLimits& limits,
                                   LineConsumer& consumer, std::pmr::memory_resource* memory) {
    const std::optional<std::vector<uint64_t>> bounds = splitBatchByBytes(files, processorCount());
    if (!bounds) return PartsOutcome{};
    std::vector<std::unique_ptr<SearchPart>> parts;
    for (size_t k = 0; k + 1 < bounds->size(); ++k) {
        parts.push_back(std::make_unique<SearchPart>(memory));
        parts.back()->files = files.subspan((*bounds)[k], (*bounds)[k + 1] - (*bounds)[k]);
    }
    spawnPartThreads(parts, matcher, query, limits);
    PartsOutcome outcome{.handled = true};
    for (const std::unique_ptr<SearchPart>& owned : parts) {
        const SearchPart& part = *owned;
        // The hits of earlier parts have reached the consumer by now; a failed part's own hits are
        // not handed over.
        if (part.error != Error::None) return fail(part.error);
        for (const StoredHit& hit : part.kept.hits) {
            if (!consumer.take(part.kept.reported(hit))) {
                outcome.status = true;
                return outcome;
            }
        }
        if (!part.kept.hits.empty()) outcome.status = true;
    }
    return outcome;
}

}  // namespace prask::libface
