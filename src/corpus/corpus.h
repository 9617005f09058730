// The loaded corpus: every text file under the run's roots, as two parallel
// lists of paths and bodies, with the memory that holds them.
#pragma once

#include <cstdint>
#include <memory>
#include <memory_resource>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "corpus/skip_list.h"
#include "corpus/unread_entries.h"

#include "common/arena.h"
#include "common/error.h"
#include "common/page_memory.h"

namespace prask {

class IoLayer;

// One loaded file, while the loader merges and sorts.
struct Document {
    std::string_view path;
    std::string_view body;
};

// bodies[i] is the content of paths[i]. Every body is non-empty and shorter
// than 4 MiB. The pairs are sorted by path bytes (unsigned, a proper prefix
// first), whichever load built them. Read-only once built.
struct Corpus {
    std::unique_ptr<Arena> arena;  // owns the two lists; after compaction, every body and path
    // Where a parallel load's workers read bodies and paths; empty after
    // compaction and after a sequential load.
    std::vector<std::unique_ptr<Arena>> worker_arenas;
    std::span<const std::string_view> bodies;
    std::span<const std::string_view> paths;
    uint64_t body_bytes = 0;  // sum of the body lengths
    BuiltinSkips builtin_skips;  // the folders the walk passed by for their built-in names
    UnreadEntries unread;        // the folders and files the load could not read

    size_t size() const { return paths.size(); }
};

// Releases everything the corpus holds; it is empty afterwards.
void freeCorpus(Corpus& corpus);

// The same, for a run about to end: the pages of a large packed block of
// bodies are first given back by `workers` threads side by side, since the
// kernel frees a gigabyte's pages slowly on the one thread that unmaps it.
// Smaller blocks are freed as freeCorpus does: one thread's unmap costs less
// than starting the others.
inline constexpr uint64_t kDropPagesAtLeast = 64 << 20;
void releaseCorpus(Corpus& corpus, size_t workers, uint64_t drop_at_least = kDropPagesAtLeast);

// Loads every text file under `roots` (a file that several roots reach, by
// one folder named twice or by roots that nest, is loaded once, under the
// first of them), in parallel unless
// ZODE_NO_PARALLEL_LOAD is on; any failure of the parallel load is absorbed by
// loading again on the calling thread. Then packs the bodies into one block
// unless ZODE_NO_COMPACT is on. A root that does not open as a folder loads
// nothing and is passed over silently, by either load: the caller names it
// (reportUnreadRoots, roots.h). Chunks come from `memory`. Errors come only
// from the sequential walk: OutOfMemory, and running out of file descriptors
// (never a partial corpus); and the refused charter's (skipListError), which
// ends either load.
Result<Corpus> loadCorpus(IoLayer& io, std::span<const std::string_view> roots,
                          std::pmr::memory_resource* memory = hugePageMemory());

// The two ways of loading, for tests and benchmarks; loadCorpus chooses.
// The parallel load fails (nullopt) where loadCorpus falls back. With `pack`
// it reads the bodies straight into one block in corpus order, as
// compactCorpus would leave them, and the result holds no worker arenas;
// when it could not (no block to be had, or a file changed size while the
// load ran) the result still holds them and compactCorpus is left to do it.
std::optional<Corpus> loadCorpusParallel(IoLayer& io, std::span<const std::string_view> roots,
                                         std::pmr::memory_resource* memory, bool pack);
Result<Corpus> loadCorpusSequential(IoLayer& io, std::span<const std::string_view> roots,
                                    std::pmr::memory_resource* memory);

// The parallel load's workers: ZODE_WORKERS when it parses as a non-zero
// number (at most kMaxWorkers, common/worker_count.h), else the processors this process may
// run on, capped at 8 (8 when that cannot be read). A ZODE_WORKERS that is no
// such number, or is 0 or above the bound, gives one note on the first call.
uint64_t loaderWorkerCount();

// Copies every body into one block in corpus order, and the paths beside
// them, so the analysis reads memory front to back. When memory runs out it
// keeps the corpus as it was and says so under the fault lens.
void compactCorpus(Corpus& corpus, std::pmr::memory_resource* memory);

// The corpus lists, built in `arena` from `documents`; the arena then becomes
// the corpus arena. Throws std::bad_alloc, and `arena` stays with the caller.
Corpus makeCorpus(std::unique_ptr<Arena>&& arena, std::span<const Document> documents, uint64_t body_bytes);

}  // namespace prask
