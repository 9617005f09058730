#include "libface/query/search_parts.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>

#include "common/processor_count.h"
#include "libface/query/file_selection.h"
#include "libface/query/stored_hit.h"
#include "store/snapshot.h"
#include "system/thread.h"

namespace prask::libface {
namespace {

constexpr uint64_t kMinSplitBytes = 256 * 1024;
constexpr uint64_t kMaxParts = 16;
// A part's buffer takes hits up to this many bytes (always at least one), so
// the hits held at once stay within twice this per part.
constexpr uint64_t kPartBufferBytes = 128 * 1024;

uint64_t heldBytes(const HitList& list) {
    return list.hits.size() * sizeof(StoredHit) + list.spans.size() * sizeof(ByteSpan);
}

// An emptied list keeps its capacity for the next batch unless one outsized
// hit grew it beyond the buffer's size.
void emptyList(HitList& list) {
    if (list.hits.capacity() * sizeof(StoredHit) + list.spans.capacity() * sizeof(ByteSpan) > 2 * kPartBufferBytes) {
        list = HitList(list.hits.get_allocator().resource());
    } else {
        list.hits.clear();
        list.spans.clear();
    }
}

struct SearchPart {
    explicit SearchPart(std::pmr::memory_resource* memory) : buffer(memory) {}

    std::span<const SearchFile> files;
    bool threaded = false;
    // Guarded by `lock`: the hits not yet handed over, and the part's end.
    std::mutex lock;
    std::condition_variable changed;
    HitList buffer;
    bool finished = false;
    Error error = Error::None;
};

// What every part reads: the stop set by the hand-over, and the limits.
struct PartRun {
    const CompiledMatcher& matcher;
    const store::QueryConfig& query;
    const PartLimits& limits;
    std::atomic<bool> stop{false};
};

// Puts each reported line of its part into the part's buffer, waiting while
// the buffer is full, up to the limit.
class PartCollector final : public LineConsumer {
public:
    PartCollector(SearchPart& part, PartRun& run) : part_(part), run_(run) {}
    bool take(const ReportedLine& line) override {
        std::unique_lock guard(part_.lock);
        part_.changed.wait(guard, [&] {
            return run_.stop.load(std::memory_order_relaxed) || heldBytes(part_.buffer) < kPartBufferBytes;
        });
        if (run_.stop.load(std::memory_order_relaxed)) return false;
        part_.buffer.append(line);
        part_.changed.notify_all();
        ++kept_;
        return run_.limits.maxHits == 0 || kept_ < run_.limits.maxHits;
    }

private:
    SearchPart& part_;
    PartRun& run_;
    uint64_t kept_ = 0;
};

bool limitsReached(const PartRun& run) {
    return run.stop.load(std::memory_order_relaxed) || cancelRequested(run.limits.cancel) ||
           (run.limits.deadline != 0 && run.limits.clock->monotonicNs() >= run.limits.deadline);
}

void scanPart(SearchPart& part, PartRun& run, LineConsumer& consumer) {
    Result<LineScanner> scanner = LineScanner::create(run.matcher, run.query);
    if (!scanner) throw std::bad_alloc();
    for (const SearchFile& file : part.files) {
        if (limitsReached(run)) return;
        if (scanner->scanFile(file, consumer).stopped) return;
    }
}

// The body of a part's thread.
void runSearchPart(SearchPart& part, PartRun& run) {
    Error error = Error::None;
    // A part thread that runs out of memory fails its part, never the process.
    try {
        PartCollector collector(part, run);
        scanPart(part, run, collector);
    } catch (const std::bad_alloc&) {
        error = Error::OutOfMemory;
    }
    std::lock_guard guard(part.lock);
    part.error = error;
    part.finished = true;
    part.changed.notify_all();
}

// Starts a thread for every part it can, from the first; the parts after the
// first that gets none are scanned on the calling thread in their turn.
std::vector<Thread> spawnPartThreads(std::vector<std::unique_ptr<SearchPart>>& parts, PartRun& run) {
    std::vector<Thread> threads;
    threads.reserve(parts.size());
    for (const std::unique_ptr<SearchPart>& owned : parts) {
        SearchPart* part = owned.get();
        Result<Thread> thread = Thread::start([part, &run] { runSearchPart(*part, run); });
        if (!thread) break;
        part->threaded = true;
        threads.push_back(std::move(*thread));
    }
    return threads;
}

// Tells every part to stop and wakes those that wait.
void stopParts(std::vector<std::unique_ptr<SearchPart>>& parts, PartRun& run) {
    run.stop.store(true, std::memory_order_relaxed);
    for (const std::unique_ptr<SearchPart>& part : parts) {
        std::lock_guard guard(part->lock);
        part->changed.notify_all();
    }
}

// Counts what a part scanned on the calling thread hands on, so that it
// keeps to the part's limit like a threaded part.
class LimitedConsumer final : public LineConsumer {
public:
    LimitedConsumer(LineConsumer& consumer, uint64_t maxHits) : consumer_(consumer), maxHits_(maxHits) {}
    bool take(const ReportedLine& line) override {
        if (!consumer_.take(line)) {
            stopped = true;
            return false;
        }
        return maxHits_ == 0 || ++taken_ < maxHits_;
    }
    bool stopped = false;

private:
    LineConsumer& consumer_;
    uint64_t maxHits_;
    uint64_t taken_ = 0;
};

struct HandOver {
    bool stopped = false;  // the consumer said stop
    bool any = false;      // some hit was handed over
    Error error = Error::None;
};

HandOver handOverThreaded(SearchPart& part, LineConsumer& consumer, std::pmr::memory_resource* memory) {
    HandOver result;
    HitList delivering(memory);
    for (;;) {
        {
            std::unique_lock guard(part.lock);
            part.changed.wait(guard, [&] { return !part.buffer.hits.empty() || part.finished; });
            if (part.buffer.hits.empty()) {
                result.error = part.error;
                return result;
            }
            std::swap(delivering, part.buffer);
            part.changed.notify_all();
        }
        result.any = true;
        for (const StoredHit& hit : delivering.hits) {
            if (!consumer.take(delivering.reported(hit))) {
                result.stopped = true;
                return result;
            }
        }
        emptyList(delivering);
    }
}

HandOver handOverInline(SearchPart& part, PartRun& run, LineConsumer& consumer) {
    HandOver result;
    LimitedConsumer limited(consumer, run.limits.maxHits);
    try {
        Result<LineScanner> scanner = LineScanner::create(run.matcher, run.query);
        if (!scanner) throw std::bad_alloc();
        for (const SearchFile& file : part.files) {
            if (limitsReached(run)) break;
            const FileScanResult scanned = scanner->scanFile(file, limited);
            result.any = result.any || scanned.reported;
            if (scanned.stopped) break;
        }
    } catch (const std::bad_alloc&) {
        result.error = Error::OutOfMemory;
    }
    result.stopped = limited.stopped;
    return result;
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
    PartRun run{matcher, query, limits};
    std::vector<Thread> threads = spawnPartThreads(parts, run);
    // On every way out, parts still running end at their next hit or file,
    // and every thread is joined before the files' bytes may go.
    struct Ending {
        std::vector<std::unique_ptr<SearchPart>>& parts;
        PartRun& run;
        std::vector<Thread>& threads;
        ~Ending() {
            stopParts(parts, run);
            threads.clear();
        }
    } ending{parts, run, threads};
    PartsOutcome outcome{.handled = true};
    for (const std::unique_ptr<SearchPart>& part : parts) {
        const HandOver handed =
            part->threaded ? handOverThreaded(*part, consumer, memory) : handOverInline(*part, run, consumer);
        outcome.status = outcome.status || handed.any || handed.stopped;
        if (handed.error != Error::None) return fail(handed.error);
        if (handed.stopped) break;
    }
    return outcome;
}

}  // namespace prask::libface
