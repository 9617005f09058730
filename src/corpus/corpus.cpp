#include "corpus/corpus.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "common/env.h"
#include "corpus/roots.h"
#include "corpus/skip_list.h"
#include "system/diagnostics.h"
#include "system/parallel_tasks.h"
#include "system/thread.h"

namespace prask {

namespace {

// Compaction gives each thread at least this many bytes to copy.
constexpr uint64_t kMinPackPart = 8 << 20;

std::string_view* allocateViews(Arena& arena, size_t count) {
    return static_cast<std::string_view*>(arena.allocate(count * sizeof(std::string_view), alignof(std::string_view)));
}

// Copies documents [first, last) to their places: bodies and paths each in
// one block, at offsets that earlier documents leave free.
void packRange(const Corpus& from, size_t first, size_t last, char* bodyAt, char* pathAt, std::string_view* bodies,
               std::string_view* paths) {
    for (size_t i = first; i < last; ++i) {
        std::string_view body = from.bodies[i], path = from.paths[i];
        std::memcpy(bodyAt, body.data(), body.size());
        bodies[i] = {bodyAt, body.size()};
        bodyAt += body.size();
        std::memcpy(pathAt, path.data(), path.size());
        paths[i] = {pathAt, path.size()};
        pathAt += path.size();
    }
}

}  // namespace

void freeCorpus(Corpus& corpus) { corpus = Corpus{}; }

void releaseCorpus(Corpus& corpus, size_t workers, uint64_t drop_at_least) {
    if (workers > 1 && !corpus.bodies.empty() && corpus.worker_arenas.empty() && corpus.body_bytes >= drop_at_least) {
        const char* low = corpus.bodies.front().data();
        const char* high = low;
        for (std::string_view body : corpus.bodies) {
            low = std::min(low, body.data());
            high = std::max(high, body.data() + body.size());
        }
        // Packed bodies lie side by side in one block; anything else is left whole.
        const uint64_t span = static_cast<uint64_t>(high - low);
        if (span <= corpus.body_bytes + corpus.body_bytes / 8) {
            char* const data = const_cast<char*>(low);
            runParallelTasks(workers, workers, [&](size_t part) { dropPagePart(data, span, part, workers); });
        }
    }
    freeCorpus(corpus);
}

Corpus makeCorpus(std::unique_ptr<Arena>&& arena, std::span<const Document> documents, uint64_t body_bytes) {
    size_t count = documents.size();
    std::string_view* bodies = allocateViews(*arena, count);
    std::string_view* paths = allocateViews(*arena, count);
    for (size_t i = 0; i < count; ++i) {
        bodies[i] = documents[i].body;
        paths[i] = documents[i].path;
    }
    Corpus corpus;
    corpus.arena = std::move(arena);
    corpus.bodies = {bodies, count};
    corpus.paths = {paths, count};
    corpus.body_bytes = body_bytes;
    return corpus;
}

void compactCorpus(Corpus& corpus, std::pmr::memory_resource* memory) {
    const size_t count = corpus.size();
    if (count == 0) return;
    try {
        uint64_t pathBytes = 0;
        for (std::string_view path : corpus.paths) pathBytes += path.size();
        auto arena = std::make_unique<Arena>(memory);
        char* bodyBlock = arena->allocateBytes(corpus.body_bytes);
        char* path_block = arena->allocateBytes(pathBytes);
        std::string_view* bodies = allocateViews(*arena, count);
        std::string_view* paths = allocateViews(*arena, count);

        // A gigabyte of copying (and of fresh pages to fault in) is split into
        // parts of about equal bytes, one per worker. The parts are cut in
        // document order, so the result is the one a single loop would give.
        const uint64_t parts = std::clamp<uint64_t>(corpus.body_bytes / kMinPackPart, 1, loaderWorkerCount());
        struct Part {
            size_t first, last;
            char* body_at;
            char* path_at;
        };
        std::vector<Part> plan;
        plan.reserve(parts);
        size_t first = 0;
        uint64_t bodyOffset = 0, pathOffset = 0, partBodyOffset = 0, partPathOffset = 0;
        for (size_t i = 0; i < count; ++i) {
            bodyOffset += corpus.bodies[i].size();
            pathOffset += corpus.paths[i].size();
            if (bodyOffset * parts >= corpus.body_bytes * (plan.size() + 1) || i + 1 == count) {
                plan.push_back({first, i + 1, bodyBlock + partBodyOffset, path_block + partPathOffset});
                first = i + 1;
                partBodyOffset = bodyOffset;
                partPathOffset = pathOffset;
            }
        }
        std::vector<Thread> threads;
        threads.reserve(plan.size());
        size_t started = 1;
        for (; started < plan.size(); ++started) {
            const Part part = plan[started];
            Result<Thread> thread = Thread::start([&corpus, part, bodies, paths] {
                packRange(corpus, part.first, part.last, part.body_at, part.path_at, bodies, paths);
            });
            if (!thread) break;
            threads.push_back(std::move(*thread));
        }
        // The calling thread packs the first part and every part no thread took.
        packRange(corpus, plan[0].first, plan[0].last, plan[0].body_at, plan[0].path_at, bodies, paths);
        for (size_t p = started; p < plan.size(); ++p) {
            packRange(corpus, plan[p].first, plan[p].last, plan[p].body_at, plan[p].path_at, bodies, paths);
        }
        for (Thread& thread : threads) thread.join();

        Corpus packed;
        packed.arena = std::move(arena);
        packed.bodies = {bodies, count};
        packed.paths = {paths, count};
        packed.body_bytes = corpus.body_bytes;
        packed.builtin_skips = corpus.builtin_skips;
        packed.unread = std::move(corpus.unread);
        corpus = std::move(packed);
    } catch (const std::bad_alloc&) {
        traceSpared("compact doc bodies (keeps the scattered layout)", Error::OutOfMemory);
    }
}

Result<Corpus> loadCorpus(IoLayer& io, std::span<const std::string_view> given, std::pmr::memory_resource* memory) {
    // A folder named twice (or through a link) is loaded once.
    std::vector<std::string_view> distinct;
    try {
        distinct = distinctRoots(given);
    } catch (const std::bad_alloc&) {
        return fail(Error::OutOfMemory);
    }
    std::span<const std::string_view> roots = distinct;
    const bool compact = !readEnvFlag("ZODE_NO_COMPACT");
    Result<Corpus> corpus = fail(Error::Unexpected);
    bool packed = false;
    if (!readEnvFlag("ZODE_NO_PARALLEL_LOAD")) {
        if (std::optional<Corpus> parallel = loadCorpusParallel(io, roots, memory, compact)) {
            packed = compact && parallel->worker_arenas.empty();
            corpus = std::move(*parallel);
        } else if (Error refused = skipListError(); refused != Error::None) {
            // The walk on one thread would end at the same refusal.
            return fail(refused);
        }
    }
    if (!corpus) corpus = loadCorpusSequential(io, roots, memory);
    if (corpus && compact && !packed) compactCorpus(*corpus, memory);
    return corpus;
}

}  // namespace prask
