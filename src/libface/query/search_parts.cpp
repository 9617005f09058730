// How hits flow. Each part screens its files (a match somewhere unless the
// search is inverted, the path still on disk) and scans them into a chunk of
// its own, taking no lock; it publishes the chunk whole once it holds about
// PartBudget::chunkBytes, or when the part ends: it links the chunk to its
// queue under the run's lock, and wakes the hand-over only when the hand-over
// waits on this part. The hand-over (the calling thread) takes the chunks of
// the part it is on from that queue one at a time, gives their hits to the
// consumer without any lock, and puts the emptied chunk on the spare list,
// from which parts take their next chunk, so a run's chunks are made once and
// then reused.
//
// What bounds them. Published chunks count against one budget shared by all
// parts (PartBudget::inFlightBytes, by the chunks' capacity) until the
// hand-over has given out their hits. A part that finds the budget spent
// after publishing waits, and is woken once the hand-over has brought the
// chunks in flight down to half the budget. The part the hand-over is on
// never waits for room that later parts hold: it goes on while at most one
// chunk of its own is queued, and waits for the hand-over otherwise. So the
// memory held at once is the budget, plus a chunk being filled and one past
// the budget for each part, plus two chunks of the part handed over, whatever
// the files hold; one line with very many spans is the exception, as its
// chunk holds it whole. A search with a hit in most lines fills the budget
// early and then runs at the pace of the part handed over; one with fewer
// hits than the budget holds never waits.
//
// A stop of the consumer, the caller's limits and a failed part end the
// parts that are no longer wanted at their next hit or file; every thread is
// joined before the call returns.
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

// Hits of one part, published whole. Chunks are owned by the run and linked
// into one list at a time: a part's queue or the spare list.
struct Chunk {
    explicit Chunk(std::pmr::memory_resource* memory) : hits(memory) {}
    HitList hits;
    uint64_t held = 0;  // counted against the budget from publishing to release
    Chunk* next = nullptr;
};

// A first-in first-out list of chunks, linked through the chunks themselves
// so that queueing never allocates.
struct ChunkQueue {
    Chunk* first = nullptr;
    Chunk* last = nullptr;
    uint64_t count = 0;

    void push(Chunk* chunk) {
        chunk->next = nullptr;
        (last != nullptr ? last->next : first) = chunk;
        last = chunk;
        ++count;
    }
    Chunk* pop() {
        Chunk* chunk = first;
        if (chunk == nullptr) return nullptr;
        first = chunk->next;
        if (first == nullptr) last = nullptr;
        --count;
        return chunk;
    }
};

struct SearchPart {
    size_t index = 0;
    std::span<const SearchFile> files;
    bool threaded = false;
    // Guarded by the run's lock.
    ChunkQueue ready;
    bool finished = false;
    bool waits = false;  // for room in the budget
    Error error = Error::None;
};

// What all parts share: the search, the limits, the stop, and under `lock_`
// the budget, the chunks and where the hand-over is.
class PartRun {
public:
    PartRun(const CompiledMatcher& matcher, const store::QueryConfig& query, const PartLimits& limits,
            const PartBudget& budget, std::pmr::memory_resource* memory, size_t parts)
        : matcher(matcher), query(query), limits(limits), budget_(budget), memory_(memory), lastWanted_(parts) {}

    const CompiledMatcher& matcher;
    const store::QueryConfig& query;
    const PartLimits& limits;

    uint64_t chunkBytes() const { return budget_.chunkBytes; }

    // Whether the part's hits can still be handed over.
    bool wanted(const SearchPart& part) const {
        return !stop_.load(std::memory_order_relaxed) && part.index <= lastWanted_.load(std::memory_order_relaxed);
    }

    bool limitsReached(const SearchPart& part) const {
        return !wanted(part) || cancelRequested(limits.cancel) ||
               (limits.deadline != 0 && limits.clock->monotonicNs() >= limits.deadline);
    }

    // An empty chunk, reused or new. Throws std::bad_alloc.
    Chunk* takeChunk() {
        std::lock_guard guard(lock_);
        return takeChunkLocked();
    }

    // Queues a full chunk of the part and returns an empty one; waits first
    // while the budget is spent. Throws std::bad_alloc (the chunk is queued).
    Chunk* publish(SearchPart& part, Chunk* chunk) {
        std::unique_lock guard(lock_);
        queueLocked(part, chunk);
        while (!stop_.load(std::memory_order_relaxed) && mustWaitLocked(part)) {
            part.waits = true;
            ++roomWaiters_;
            room_.wait(guard);
            --roomWaiters_;
            part.waits = false;
        }
        return takeChunkLocked();
    }

    // Ends the part: queues what its last chunk holds (the chunk may be
    // none) and its error. A failed part's successors are no longer wanted.
    void finish(SearchPart& part, Chunk* chunk, Error error) noexcept {
        std::lock_guard guard(lock_);
        if (chunk != nullptr && !chunk->hits.hits.empty()) {
            queueLocked(part, chunk);
        } else if (chunk != nullptr) {
            spare_.push(chunk);
        }
        part.finished = true;
        part.error = error;
        if (error != Error::None && part.index < lastWanted_.load(std::memory_order_relaxed)) {
            lastWanted_.store(part.index, std::memory_order_relaxed);
        }
        if (part.index == current_ && handOverWaits_) published_.notify_one();
    }

    // The hand-over moves on to the part.
    void handOverPart(const SearchPart& part) {
        std::lock_guard guard(lock_);
        current_ = part.index;
        if (part.waits) room_.notify_all();
    }

    // The part's next chunk, waiting until it publishes one; none once the
    // part has ended and every chunk of it was taken.
    Chunk* nextChunk(SearchPart& part) {
        std::unique_lock guard(lock_);
        while (part.ready.count == 0 && !part.finished) {
            handOverWaits_ = true;
            published_.wait(guard);
            handOverWaits_ = false;
        }
        Chunk* chunk = part.ready.pop();
        // The part may be waiting for its queue to shorten.
        if (chunk != nullptr && part.waits) room_.notify_all();
        return chunk;
    }

    // A chunk whose hits were handed over goes back to the spare list.
    void release(Chunk* chunk) noexcept {
        std::lock_guard guard(lock_);
        inFlight_ -= chunk->held;
        chunk->held = 0;
        // One line with very many spans may have grown the chunk: it keeps
        // no more than its usual size.
        if (chunk->hits.heldBytes() > 2 * budget_.chunkBytes) {
            chunk->hits = HitList(memory_);
        } else {
            chunk->hits.clear();
        }
        spare_.push(chunk);
        if (roomWaiters_ > 0 && inFlight_ <= budget_.inFlightBytes / 2) room_.notify_all();
    }

    // Ends every part at its next hit or file and wakes those that wait.
    void stop() noexcept {
        std::lock_guard guard(lock_);
        stop_.store(true, std::memory_order_relaxed);
        room_.notify_all();
    }

private:
    void queueLocked(SearchPart& part, Chunk* chunk) {
        chunk->held = chunk->hits.heldBytes();
        inFlight_ += chunk->held;
        part.ready.push(chunk);
        if (part.index == current_ && handOverWaits_) published_.notify_one();
    }

    bool mustWaitLocked(const SearchPart& part) const {
        if (inFlight_ <= budget_.inFlightBytes) return false;
        return part.index != current_ || part.ready.count > 1;
    }

    Chunk* takeChunkLocked() {
        if (Chunk* chunk = spare_.pop()) return chunk;
        chunks_.push_back(std::make_unique<Chunk>(memory_));
        return chunks_.back().get();
    }

    const PartBudget& budget_;
    std::pmr::memory_resource* memory_;
    std::atomic<bool> stop_{false};
    std::atomic<size_t> lastWanted_;

    std::mutex lock_;
    std::condition_variable published_;  // the part handed over published a chunk or ended
    std::condition_variable room_;       // room in the budget, the hand-over moved on, or a stop
    size_t current_ = 0;                 // the part being handed over
    bool handOverWaits_ = false;
    uint64_t roomWaiters_ = 0;
    uint64_t inFlight_ = 0;
    std::vector<std::unique_ptr<Chunk>> chunks_;
    ChunkQueue spare_;
};

// Puts each reported line of its part into the part's chunk, up to the limit.
class PartCollector final : public LineConsumer {
public:
    PartCollector(SearchPart& part, PartRun& run) : part_(part), run_(run) {}

    bool take(const ReportedLine& line) override {
        if (!run_.wanted(part_)) return false;
        if (chunk_ == nullptr) chunk_ = run_.takeChunk();
        chunk_->hits.append(line);
        if (chunk_->hits.usedBytes() >= run_.chunkBytes()) chunk_ = run_.publish(part_, std::exchange(chunk_, nullptr));
        ++kept_;
        return run_.limits.maxHits == 0 || kept_ < run_.limits.maxHits;
    }

    void finish(Error error) noexcept { run_.finish(part_, std::exchange(chunk_, nullptr), error); }

private:
    SearchPart& part_;
    PartRun& run_;
    Chunk* chunk_ = nullptr;
    uint64_t kept_ = 0;
};

// The body of a part's thread.
void runSearchPart(SearchPart& part, PartRun& run) {
    PartCollector collector(part, run);
    Error error = Error::None;
    // A part thread that runs out of memory fails its part, never the process.
    try {
        scanScreenedFiles(run.matcher, run.query, part.files, collector, [&] { return !run.limitsReached(part); });
    } catch (const std::bad_alloc&) {
        error = Error::OutOfMemory;
    }
    collector.finish(error);
}

// Starts a thread for every part it can, from the first; the parts after the
// first that gets none are scanned on the calling thread in their turn.
std::vector<Thread> spawnPartThreads(std::vector<SearchPart>& parts, PartRun& run) {
    std::vector<Thread> threads;
    threads.reserve(parts.size());
    for (SearchPart& part : parts) {
        Result<Thread> thread = Thread::start([&part, &run] { runSearchPart(part, run); });
        if (!thread) break;
        part.threaded = true;
        threads.push_back(std::move(*thread));
    }
    return threads;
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

HandOver handOverThreaded(SearchPart& part, PartRun& run, LineConsumer& consumer) {
    HandOver result;
    run.handOverPart(part);
    while (Chunk* chunk = run.nextChunk(part)) {
        result.any = true;
        const HitList& hits = chunk->hits;
        for (const StoredHit& hit : hits.hits) {
            if (!consumer.take(hits.reported(hit))) {
                result.stopped = true;
                break;
            }
        }
        run.release(chunk);
        if (result.stopped) return result;
    }
    // The part has ended: its error, read after its end under the lock.
    result.error = part.error;
    return result;
}

HandOver handOverInline(SearchPart& part, PartRun& run, LineConsumer& consumer) {
    HandOver result;
    LimitedConsumer limited(consumer, run.limits.maxHits);
    try {
        result.any = scanScreenedFiles(run.matcher, run.query, part.files, limited,
                                       [&] { return !run.limitsReached(part); })
                         .reported;
    } catch (const std::bad_alloc&) {
        result.error = Error::OutOfMemory;
    }
    result.stopped = limited.stopped;
    return result;
}

}  // namespace

FileScanResult scanScreenedFiles(const CompiledMatcher& matcher, const store::QueryConfig& query,
                                 std::span<const SearchFile> files, LineConsumer& consumer,
                                 const std::function<bool()>& goOn) {
    Result<LineScanner> scanner = LineScanner::create(matcher, query);
    Result<FileScreen> screen = FileScreen::create(matcher, query.invert_match);
    if (!scanner || !screen) throw std::bad_alloc();
    FileScanResult result;
    for (const SearchFile& file : files) {
        if (!goOn()) break;
        if (!screen->keep(file)) continue;
        const FileScanResult scanned = scanner->scanFile(file, consumer);
        result.reported = result.reported || scanned.reported;
        if (scanned.stopped) {
            result.stopped = true;
            break;
        }
    }
    return result;
}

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
                                   LineConsumer& consumer, std::pmr::memory_resource* memory,
                                   const PartBudget& budget) {
    const std::optional<std::vector<uint64_t>> bounds = splitBatchByBytes(files, processorCount());
    if (!bounds) return PartsOutcome{};
    std::vector<SearchPart> parts(bounds->size() - 1);
    for (size_t k = 0; k < parts.size(); ++k) {
        parts[k].index = k;
        parts[k].files = files.subspan((*bounds)[k], (*bounds)[k + 1] - (*bounds)[k]);
    }
    PartRun run(matcher, query, limits, budget, memory, parts.size());
    std::vector<Thread> threads = spawnPartThreads(parts, run);
    // On every way out, parts still running end at their next hit or file,
    // and every thread is joined before the files' bytes may go.
    struct Ending {
        PartRun& run;
        std::vector<Thread>& threads;
        ~Ending() {
            run.stop();
            threads.clear();
        }
    } ending{run, threads};
    PartsOutcome outcome{.handled = true};
    for (SearchPart& part : parts) {
        const HandOver handed =
            part.threaded ? handOverThreaded(part, run, consumer) : handOverInline(part, run, consumer);
        outcome.status = outcome.status || handed.any || handed.stopped;
        if (handed.error != Error::None) return fail(handed.error);
        if (handed.stopped) break;
    }
    return outcome;
}

}  // namespace prask::libface
