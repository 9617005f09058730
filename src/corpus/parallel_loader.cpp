// The parallel corpus load, in two passes over n workers (the calling thread
// is worker 0).
//
// The walk (load_walk.h) lists every file the rules let through, with its
// size. Sorting the files by path gives the corpus order, and their sizes
// give each body a slot in one block; the workers merge their sorted lists
// part by part (listed_merge.h) and then read each body straight into its
// slot, so the bodies are copied once, from the page cache to where they
// stay. Slots left partly unused (binary files, files that shrank or
// vanished) are closed up afterwards by moving the fewest bytes. A file whose
// size changed between the passes is read into the worker's arena instead;
// its body then lies outside the block and loadCorpus packs the corpus the
// ordinary way. Without packing (ZODE_NO_COMPACT), or when the block cannot be
// had, every body goes into the reading worker's arena.
//
// Streamed (streamCorpus), each file is read into the worker's reused buffer
// and shown to the visitor instead; only the bodies it keeps stay.
//
// Any failure throws the whole attempt away; loadCorpus then loads
// sequentially.
#include <fcntl.h>
#include <immintrin.h>

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "common/bytes.h"
#include "common/env.h"
#include "common/page_memory.h"
#include "common/processor_count.h"
#include "common/worker_count.h"
#include "common/unique_fd.h"
#include "common/wyhash.h"
#include "corpus/body_gaps.h"
#include "corpus/corpus.h"
#include "corpus/dir_reader.h"
#include "corpus/document_reader.h"
#include "corpus/listed_merge.h"
#include "corpus/roots.h"
#include "corpus/streamed_corpus.h"
#include "corpus/load_walk.h"
#include "corpus/tree_file.h"
#include "corpus/walk_queue.h"
#include "system/diagnostics.h"
#include "system/pass_pool.h"
#include "system/run_state.h"
#include "system/setting_note.h"

namespace prask {
namespace {

// Where the read of one merge part stands.
struct alignas(64) PartCursor {  // one cache line each: workers claim from different parts at once
    enum : uint32_t { kWaiting, kMerging, kMerged };
    std::atomic<uint32_t> state{kWaiting};  // kMerged: its files are in place in ReadPass::files
    std::atomic<size_t> next{0};            // the next of its files to claim, counted from its first
};

// The read pass: worker j merges part j, then reads its files, then helps
// with the other parts, merging those that nobody merged yet.
struct ReadPass {
    std::span<const MergePart> parts;
    std::unique_ptr<PartCursor[]> cursors;  // one per part
    // The merged list and what the read leaves of each file: raw storage
    // that the worker merging a part fills for the part's files, so that no
    // thread touches the pages of all of them first.
    std::span<ListedFile> files;
    std::span<std::string_view> bodies;     // of files[i]; empty: not loaded
    std::span<std::string_view> paths;      // of files[i], where the corpus keeps them
    char* block = nullptr;                  // null: bodies go into the workers' arenas
    char* path_block = nullptr;             // with the block: the paths are copied here
    BodyVisitor* visitor = nullptr;         // streamed: sees every body, which goes to no block
    std::span<uint64_t> lengths;            // streamed: of files[i]'s body; 0: not loaded
    std::span<uint64_t> hashes;
    std::span<std::pmr::string> buffers;  // streamed: worker i reads every body into buffers[i]
    std::atomic<bool> failed{false};
};

struct FileIdentityHash {
    size_t operator()(const std::pair<dev_t, ino_t>& file) const {
        return std::hash<uint64_t>()(static_cast<uint64_t>(file.second) * 0x9E3779B97F4A7C15u ^
                                     static_cast<uint64_t>(file.first));
    }
};

// A claim ends after this many files or once it holds this many bytes, so
// that the last claims spread over the workers even where large files
// gather, while claiming stays rare next to the system calls of a file.
constexpr size_t kClaimFiles = 64;
constexpr uint64_t kClaimBytes = 256 * 1024;

// Reads files [first, last) of the merged list. Throws std::bad_alloc.
class FileReader {
public:
    FileReader(ReadPass& pass, LoadWorker& worker, size_t index) : pass_(pass), worker_(worker), index_(index) {}

    void read(size_t first, size_t last) {
        for (size_t i = first; i < last; ++i) readOne(i);
    }

private:
    void readOne(size_t i) {
        const ListedFile& file = pass_.files[i];
        // Files of one directory mostly follow each other: its descriptor is
        // kept while they do, and the next directory, mostly a near one in
        // path order, is opened from a kept ancestor. A directory that can no
        // longer be opened loads nothing.
        if (file.dir != dir_) {
            dir_ = file.dir;
            Result<int> opened = opener_.open(file.dir->root_fd, paths_.below(file.dir->node));
            if (!opened) noteDescriptorShortage(opened.error());
            dir_fd_ = opened ? *opened : -1;
        }
        if (pass_.visitor != nullptr) {
            if (dir_fd_ >= 0) visit(i);
            return;
        }
        if (pass_.block == nullptr) {
            if (dir_fd_ < 0) return;
            std::optional<std::string_view> body = readDocumentBody(dir_fd_, file.name(), *worker_.arena, probe_);
            if (!body) {
                noteUnread(file);
                return;
            }
            pass_.bodies[i] = *body;
            pass_.paths[i] = file.path;
            return;
        }
        // In the block, a file that is not loaded keeps its empty slot, so
        // that the slots can be found when the gaps close.
        char* slot = pass_.block + file.offset;
        pass_.bodies[i] = {slot, 0};
        if (dir_fd_ < 0) return;
        PlacedBody placed = readDocumentInPlace(dir_fd_, file.name(), file.size, slot, *worker_.arena, probe_);
        if (placed.in_place != 0) {
            pass_.bodies[i] = {slot, placed.in_place};
        } else if (!placed.moved.empty()) {
            pass_.bodies[i] = placed.moved;
            worker_.moved_outside = true;
        } else {
            noteUnread(file);
            return;
        }
        char* path = pass_.path_block + file.path_offset;
        std::memcpy(path, file.path.data(), file.path.size());
        pass_.paths[i] = {path, file.path.size()};
    }

    void visit(size_t i) {
        const ListedFile& file = pass_.files[i];
        std::optional<std::string_view> body = readDocumentInto(dir_fd_, file.name(), file.size, pass_.buffers[index_]);
        if (!body) {
            noteUnread(file);
            return;
        }
        pass_.lengths[i] = body->size();
        pass_.hashes[i] = streamedBodyHash(*body);
        pass_.paths[i] = file.path;
        if (!pass_.visitor->visit(index_, i, file.path, *body)) return;
        pass_.bodies[i] = worker_.arena->copy(*body);
        pass_.visitor->kept(i, *body, pass_.bodies[i]);
    }

    // A body not read because the file could not be: the run names it.
    void noteUnread(const ListedFile& file) {
        if (const Error error = takeUnreadableBody(); error != Error::None) worker_.unread.add(file.path, error);
    }

    ReadPass& pass_;
    LoadWorker& worker_;
    size_t index_;        // the worker's
    const ListedDir* dir_ = nullptr;
    WalkPaths paths_;
    DirOpener opener_;
    int dir_fd_ = -1;  // of dir_, held by opener_
    char probe_[kBinaryProbeSize];
};

// Claims and reads files of `part` until none is left or the pass failed.
void readPart(ReadPass& pass, FileReader& reader, size_t part) {
    const MergePart& plan = pass.parts[part];
    std::atomic<size_t>& next = pass.cursors[part].next;
    size_t first = next.load(std::memory_order_relaxed);
    while (!pass.failed.load(std::memory_order_relaxed)) {
        if (first >= plan.count) return;
        size_t last = first;
        uint64_t bytes = 0;
        while (last < plan.count && last - first < kClaimFiles && bytes < kClaimBytes) {
            bytes += pass.files[plan.first + last].size;
            ++last;
        }
        if (!next.compare_exchange_weak(first, last, std::memory_order_relaxed)) continue;
        reader.read(plan.first + first, plan.first + last);
        // A directory or file that could not be opened for want of
        // descriptors would be missing from the corpus: the attempt is over.
        if (takeDescriptorShortage() != Error::None) {
            pass.failed.store(true, std::memory_order_relaxed);
            return;
        }
        first = last;
    }
}

// Nothing read yet for the files of `part`.
void clearPart(ReadPass& pass, const MergePart& part) {
    std::uninitialized_fill_n(pass.bodies.data() + part.first, part.count, std::string_view());
    std::uninitialized_fill_n(pass.paths.data() + part.first, part.count, std::string_view());
    if (pass.visitor == nullptr) return;
    std::uninitialized_fill_n(pass.lengths.data() + part.first, part.count, 0);
    std::uninitialized_fill_n(pass.hashes.data() + part.first, part.count, 0);
}

// Merges `part` unless another worker does or did; true once it is merged.
bool mergeOnce(ReadPass& pass, size_t part) {
    std::atomic<uint32_t>& state = pass.cursors[part].state;
    uint32_t seen = PartCursor::kWaiting;
    if (state.compare_exchange_strong(seen, PartCursor::kMerging, std::memory_order_acquire)) {
        mergePart(pass.parts[part], pass.files);
        clearPart(pass, pass.parts[part]);
        state.store(PartCursor::kMerged, std::memory_order_release);
        return true;
    }
    return seen == PartCursor::kMerged;
}

void runReadWorker(ReadPass& pass, LoadWorker& worker, size_t index) {
    takeDescriptorShortage();  // one met before belongs to someone else
    takeUnreadableBody();
    try {
        FileReader reader(pass, worker, index);
        // Its own part first, then the others in turn. A part that another
        // worker is merging right now is come back to.
        const size_t parts = pass.parts.size();
        for (bool pending = true; pending && !pass.failed.load(std::memory_order_relaxed);) {
            pending = false;
            for (size_t step = 0; step < parts; ++step) {
                size_t part = (index + step) % parts;
                if (mergeOnce(pass, part)) readPart(pass, reader, part);
                else pending = true;
            }
            if (pending) _mm_pause();
        }
    } catch (const std::bad_alloc&) {
        worker.failed = true;
        pass.failed.store(true, std::memory_order_relaxed);
    }
}

// Roots may nest: a file that several roots reach stays only in the lists of
// the first of them (by its place among the roots, not by where it was
// found), as the sequential load keeps it. Throws std::bad_alloc.
void keepFirstRootsFiles(std::pmr::vector<LoadWorker>& workers) {
    std::unordered_map<std::pair<dev_t, ino_t>, uint32_t, FileIdentityHash> first;
    for (const LoadWorker& worker : workers) {
        for (const ListedFile& file : worker.files) {
            auto [at, fresh] = first.try_emplace({file.device, file.inode}, file.dir->root_index);
            if (!fresh) at->second = std::min(at->second, file.dir->root_index);
        }
    }
    for (LoadWorker& worker : workers) {
        std::erase_if(worker.files, [&](const ListedFile& file) {
            return first.find({file.device, file.inode})->second != file.dir->root_index;
        });
        numberListedFiles(worker.files);
    }
}

// "loadpar: reserved R MiB · doc bytes D MiB · bookkeeping K MiB".
void traceLoadReservation(double reserved, double documents, double bookkeeping) {
    char line[160];
    int n = std::snprintf(line, sizeof line,
                          "loadpar: reserved %.1f MiB \xC2\xB7 doc bytes %.1f MiB \xC2\xB7 bookkeeping %.1f MiB\n",
                          reserved, documents, bookkeeping);
    if (n > 0) emitTraceLine(std::string_view(line, std::min(static_cast<size_t>(n), sizeof line - 1)));
}

// The loaded files of a streamed read, in path order: the pass's lists
// closed up where they lie, so that keeping them needs no fresh memory.
void keepStreamed(StreamedCorpus& streamed, ReadPass& pass, std::span<uint32_t> visited_as) {
    size_t kept = 0;
    for (size_t i = 0; i < pass.files.size(); ++i) {
        if (pass.lengths[i] == 0) continue;
        pass.files[kept] = pass.files[i];
        visited_as[kept] = static_cast<uint32_t>(i);
        pass.paths[kept] = pass.paths[i];
        pass.bodies[kept] = pass.bodies[i];
        pass.lengths[kept] = pass.lengths[i];
        pass.hashes[kept] = pass.hashes[i];
        streamed.body_bytes += pass.lengths[i];
        ++kept;
    }
    streamed.files = pass.files.first(kept);
    streamed.visited_as = visited_as.first(kept);
    streamed.paths = pass.paths.first(kept);
    streamed.kept = pass.bodies.first(kept);
    streamed.lengths = pass.lengths.first(kept);
    streamed.hashes = pass.hashes.first(kept);
}

// Room for `count` objects of type T in `arena`, not yet constructed.
template <typename T>
std::span<T> arenaRoom(Arena& arena, size_t count) {
    return {static_cast<T*>(arena.allocate(count * sizeof(T), alignof(T))), count};
}

}  // namespace

namespace {

// Set once the run was told of a ZODE_WORKERS it cannot take as written.
constinit std::atomic<bool> workerSettingNoted{false};

}  // namespace

uint64_t loaderWorkerCount() {
    constexpr uint64_t kDefaultWorkerCap = 8;
    const char* value = std::getenv("ZODE_WORKERS");
    const std::optional<uint64_t> workers = value == nullptr ? std::nullopt : parseWorkerCount(value);
    const uint64_t processors = processorCount(kDefaultWorkerCap);
    const uint64_t byProcessors = processors < 2 ? 1 : std::min(processors, kDefaultWorkerCap);
    const uint64_t count = workers && *workers != 0 ? std::min(*workers, kMaxWorkers) : byProcessors;
    // An empty or blank value is no value, as unset.
    const bool set = value != nullptr && !trimBlanks(value).empty();
    if (set && (!workers || *workers != count) && !workerSettingNoted.exchange(true)) {
        static_assert(kMaxWorkers == 64, "the note names the bound");
        const std::string_view reason = !workers ? "not a whole number" : *workers == 0 ? "at least 1" : "at most 64";
        noteIgnoredSetting("ZODE_WORKERS", value, reason, count);
    }
    return count;
}

namespace {

// Both parallel loads: with `visitor`, the streamed one, which leaves its
// result in `streamed` and returns an empty corpus.
std::optional<Corpus> loadParallel(IoLayer& io, std::span<const std::string_view> roots,
                                   std::pmr::memory_resource* memory, bool pack, BodyVisitor* visitor,
                                   StreamedCorpus* streamed) {
    try {
        auto arena = std::make_unique<Arena>(memory);
        takeDescriptorShortage();
        Result<IgnoreSet> ignoreSet = buildIgnoreSet(io, IgnoreOptions{}, roots);
        if (!ignoreSet || takeDescriptorShortage() != Error::None) return std::nullopt;

        WalkQueue queue(memory);
        // Every directory is opened below its root's descriptor, which stays
        // open for both passes. A root that cannot be opened loads nothing.
        std::vector<UniqueFd> rootFds;
        rootFds.reserve(roots.size());
        std::pmr::vector<WalkDir> rootDirs(arena.get());
        for (size_t i = 0; i < roots.size(); ++i) {
            Result<int> fd = openDirectoryAt(AT_FDCWD, roots[i].empty() ? "." : std::string(roots[i]).c_str(), true);
            if (!fd && isDescriptorShortage(fd.error())) return std::nullopt;
            if (!fd) continue;
            rootFds.emplace_back(*fd);
            rootDirs.push_back(rootWalkDir(*arena, roots[i], *fd, static_cast<uint32_t>(i)));
        }

        uint64_t count = loaderWorkerCount();
        std::pmr::vector<LoadWorker> workers(memory);
        workers.reserve(count);
        for (uint64_t i = 0; i < count; ++i) workers.emplace_back(queue, *ignoreSet, memory);
        queue.addOutstanding(static_cast<int64_t>(rootDirs.size()));
        if (queue.share(rootDirs) != Error::None) return std::nullopt;

        std::optional<PassPool> pool(std::in_place, count, arena.get());
        auto walk = [&](size_t i) { runLoadWorker(workers[i]); };
        pool->run(walk);
        for (const LoadWorker& worker : workers) {
            if (worker.failed) return std::nullopt;
        }
        queue.clear();
        if (roots.size() > 1) keepFirstRootsFiles(workers);

        std::vector<std::span<const ListedFile>> lists;
        size_t listed = 0;
        uint64_t slotBytes = 0, pathBytes = 0;
        for (const LoadWorker& worker : workers) {
            if (worker.files.empty()) continue;
            lists.emplace_back(worker.files);
            listed += worker.files.size();
            slotBytes += worker.files.back().offset + worker.files.back().size;
            pathBytes += worker.files.back().path_offset + worker.files.back().path.size();
        }
        std::vector<MergePart> parts = planMerge(lists, count);

        ReadPass pass;
        pass.parts = parts;
        pass.cursors = std::make_unique<PartCursor[]>(parts.size());
        // Loaded whole, the merged list is scratch and the bodies and paths
        // become the corpus's; streamed, every list stays with the corpus.
        Arena scratch(memory);
        pass.files = arenaRoom<ListedFile>(visitor != nullptr ? *arena : scratch, listed);
        pass.bodies = arenaRoom<std::string_view>(*arena, listed);
        pass.paths = arenaRoom<std::string_view>(*arena, listed);
        std::string_view* const bodies = pass.bodies.data();
        std::string_view* const paths = pass.paths.data();
        // Streamed, room for the largest body, on huge pages: a buffer that
        // grew by steps would leave the pages of every smaller one behind,
        // and each small page read into costs a fault.
        std::vector<std::pmr::string> buffers;
        const size_t readers = visitor != nullptr ? count : 0;
        buffers.reserve(readers);
        for (size_t i = 0; i < readers; ++i) buffers.emplace_back(hugePageMemory()).reserve(kMaxDocumentSize + 1);
        // Without the block the bodies go to the workers' arenas, and
        // compaction gets its own try.
        if (visitor != nullptr) {
            pass.visitor = visitor;
            pass.lengths = arenaRoom<uint64_t>(*arena, listed);
            pass.hashes = arenaRoom<uint64_t>(*arena, listed);
            pass.buffers = buffers;
            visitor->begin(listed, count);
        } else if (pack && slotBytes != 0) {
            try {
                pass.path_block = arena->allocateBytes(pathBytes);
                pass.block = arena->allocateBytes(slotBytes);
            } catch (const std::bad_alloc&) {
                pass.block = nullptr;
            }
        }
        if (pass.block != nullptr) {
            auto populate = [&](size_t i) { populatePagePart(pass.block, slotBytes, i, count); };
            pool->run(populate);
        }
        auto read = [&](size_t i) { runReadWorker(pass, workers[i], i); };
        pool->run(read);
        if (pass.failed.load()) return std::nullopt;
        if (visitor != nullptr) {
            pool.reset();
            keepStreamed(*streamed, pass, arenaRoom<uint32_t>(*arena, listed));
            if (traceOn(TraceLens::Index)) {
                uint64_t reserved = 0;
                for (const LoadWorker& worker : workers) reserved += worker.arena->reservedBytes();
                constexpr double kMiB = 1024.0 * 1024.0;
                traceLoadReservation(double(reserved) / kMiB, double(streamed->body_bytes) / kMiB,
                                     (double(reserved) - double(streamed->body_bytes)) / kMiB);
            }
            for (LoadWorker& worker : workers) streamed->arenas.push_back(std::move(worker.arena));
            streamed->arenas.push_back(std::move(arena));
            streamed->root_fds = std::move(rootFds);
            streamed->buffers = std::move(buffers);
            for (const LoadWorker& worker : workers) {
                streamed->builtin_skips.merge(worker.builtin_skips);
                streamed->unread.merge(worker.unread);
            }
            return Corpus{};
        }

        uint64_t bodyBytes = 0, reserved = pass.block != nullptr ? slotBytes + pathBytes : 0;
        bool outside = false;
        for (const LoadWorker& worker : workers) {
            reserved += worker.arena->reservedBytes();
            outside = outside || worker.moved_outside;
        }
        for (size_t i = 0; i < listed; ++i) bodyBytes += bodies[i].size();
        if (traceOn(TraceLens::Index)) {
            constexpr double kMiB = 1024.0 * 1024.0;
            traceLoadReservation(double(reserved) / kMiB, double(bodyBytes) / kMiB,
                                 (double(reserved) - double(bodyBytes)) / kMiB);
        }

        // Packed: the bodies close up in the block, on every worker, and
        // with the paths copied beside it the worker arenas can go.
        const bool packed = pass.block != nullptr && !outside;
        if (packed) {
            GapCloser closer(pass.bodies, pass.block + slotBytes, count);
            auto save = [&](size_t part) {
                if (part < closer.parts()) closer.save(part);
            };
            auto move = [&](size_t part) {
                if (part < closer.parts()) closer.move(part);
            };
            if (closer.parts() > 1) {
                pool->run(save);
                pool->run(move);
            } else if (closer.parts() == 1) {
                save(0);
                move(0);
            }
        }
        pool.reset();
        size_t documents = 0;
        for (size_t i = 0; i < listed; ++i) {
            if (bodies[i].empty()) continue;
            bodies[documents] = bodies[i];
            paths[documents] = paths[i];
            ++documents;
        }
        std::vector<std::unique_ptr<Arena>> workerArenas;
        if (!packed) {
            workerArenas.reserve(workers.size());
            for (LoadWorker& worker : workers) workerArenas.push_back(std::move(worker.arena));
        }
        Corpus corpus;
        corpus.arena = std::move(arena);
        corpus.worker_arenas = std::move(workerArenas);
        corpus.bodies = {bodies, documents};
        corpus.paths = {paths, documents};
        corpus.body_bytes = bodyBytes;
        for (const LoadWorker& worker : workers) {
            corpus.builtin_skips.merge(worker.builtin_skips);
            corpus.unread.merge(worker.unread);
        }
        return corpus;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    } catch (const std::length_error&) {
        return std::nullopt;
    }
}

}  // namespace

std::optional<Corpus> loadCorpusParallel(IoLayer& io, std::span<const std::string_view> roots,
                                         std::pmr::memory_resource* memory, bool pack) {
    return loadParallel(io, roots, memory, pack, nullptr, nullptr);
}

std::optional<StreamedCorpus> streamCorpus(IoLayer& io, std::span<const std::string_view> roots,
                                           BodyVisitor& visitor) {
    if (readEnvFlag("ZODE_NO_PARALLEL_LOAD")) return std::nullopt;
    try {
        const std::vector<std::string_view> distinct = distinctRoots(roots);
        StreamedCorpus streamed;
        // Its lists and kept bodies are filled in as the workers go, never
        // populated in bulk: huge pages cost them the fewest faults.
        if (!loadParallel(io, distinct, hugePageMemory(), false, &visitor, &streamed)) return std::nullopt;
        return streamed;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

uint64_t streamedBodyHash(std::string_view body) { return wyhash(body, 0); }

}  // namespace prask
