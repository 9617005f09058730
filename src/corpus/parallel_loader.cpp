// The parallel corpus load: n workers (the calling thread is worker 0) walk
// one shared queue of directories, each depth-first on a private stack, and
// read bodies into arenas of their own, so no lock is taken per file. Any
// failure throws the whole attempt away; loadCorpus then loads sequentially.
#include <fcntl.h>
#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <new>
#include <stdexcept>

#include "common/env.h"
#include "common/path.h"
#include "common/unique_fd.h"
#include "corpus/corpus.h"
#include "corpus/dir_matcher.h"
#include "corpus/dir_reader.h"
#include "corpus/document_reader.h"
#include "corpus/ignore_eval.h"
#include "corpus/root_walk.h"
#include "corpus/skip_list.h"
#include "corpus/walk_queue.h"
#include "front/diagnostics.h"
#include "front/run_state.h"
#include "front/thread.h"

namespace prask {
namespace {

// One entry of a listing kept for the second pass; the name lives in the
// worker's name buffer, NUL-terminated.
struct ListedEntry {
    size_t name_at;
    size_t name_length;
    bool is_dir;
};

struct LoadWorker {
    LoadWorker(WalkQueue& walk_queue, const IgnoreSet& set, std::pmr::memory_resource* memory)
        : queue(&walk_queue), ignore_set(&set), arena(std::make_unique<Arena>(memory)), documents(arena.get()) {}

    WalkQueue* queue;
    const IgnoreSet* ignore_set;  // read-only while the workers run
    std::unique_ptr<Arena> arena;  // bodies, paths and queued directories of this worker
    std::pmr::vector<Document> documents;
    uint64_t body_bytes = 0;
    bool failed = false;
    // Scratch reused for every directory.
    std::vector<ListedEntry> entries;
    std::string names;
    std::string child_rel;
};

// `name` inside a directory written as `parent`: the bare name below "" or ".".
void appendChildPath(std::string& out, std::string_view parent, std::string_view name) {
    out.clear();
    if (!parent.empty() && parent != ".") out.append(parent).push_back('/');
    out.append(name);
}

// A NUL-terminated copy in the arena; the view leaves the NUL out.
std::string_view copyTerminated(Arena& arena, std::string_view text) {
    char* at = arena.allocateBytes(text.size() + 1);
    std::copy(text.begin(), text.end(), at);
    at[text.size()] = '\0';
    return {at, text.size()};
}

std::string_view childPathIn(Arena& arena, std::string& scratch, std::string_view parent, std::string_view name) {
    appendChildPath(scratch, parent, name);
    return copyTerminated(arena, scratch);
}

// Lists one directory and handles its entries: directories go on `stack`,
// text files into the worker's documents. Throws std::bad_alloc.
void listWalkDir(LoadWorker& worker, const WalkDir& dir, int fd, std::pmr::vector<WalkDir>& stack,
                 char (&probe)[kBinaryProbeSize]) {
    const IgnoreSet& set = *worker.ignore_set;
    worker.entries.clear();
    worker.names.clear();
    NotedIgnoreFiles noted;
    DirReader reader(fd);
    for (;;) {
        Result<std::optional<DirEntry>> entry = reader.next();
        if (!entry || !*entry) break;  // a failed listing keeps what it read
        const DirEntry& listed = **entry;
        if (listed.kind != EntryKind::File && listed.kind != EntryKind::Directory) continue;
        bool isDir = listed.kind == EntryKind::Directory;
        if (listed.name == ".git") noted.git = true;
        if (!isDir) {
            if (listed.name == ".gitignore") noted.gitignore = true;
            else if (listed.name == ".ignore") noted.ignore = true;
            else if (listed.name == ".rgignore") noted.rgignore = true;
        }
        worker.entries.push_back({worker.names.size(), listed.name.size(), isDir});
        worker.names.append(listed.name).push_back('\0');
    }

    DirMatcherRef matcher = dir.matcher;
    if (!set.options.skip_all_sources && (noted.git || noted.gitignore || noted.ignore || noted.rgignore) &&
        !set.loaded_dirs.contains(dir.rel_path) && !set.loaded_dirs.contains(stripDotSlash(dir.rel_path))) {
        Result<DirMatcherRef> built = loadDirMatcher(set, matcher, dir.open_path, dir.rel_path, noted);
        if (!built) throw std::bad_alloc();
        matcher = std::move(*built);
    }

    for (const ListedEntry& listed : worker.entries) {
        std::string_view name(worker.names.data() + listed.name_at, listed.name_length);
        if (listed.is_dir && (isDefaultSkipDir(name) || isSkippedName(name))) continue;
        appendChildPath(worker.child_rel, dir.rel_path, name);
        std::string_view rel = worker.child_rel;
        RepoBase repo = repoBaseForPath(set, matcher.get(), rel);
        IgnoreVerdict verdict = matchAncestorRules(set, rel, listed.is_dir, dir.root_depth, repo);
        matchDirMatcherChain(matcher.get(), set.options.fold_case, dir.root_depth, rel, listed.is_dir, repo, verdict);
        if (verdict.ignored && verdict.matched) continue;
        // Hidden names stay out unless shown or brought back by a rule.
        if (name[0] == '.' && !set.options.show_hidden && !(verdict.matched && !verdict.ignored)) continue;
        if (listed.is_dir) {
            WalkDir child;
            child.rel_path = copyTerminated(*worker.arena, rel);
            child.open_path = childPathIn(*worker.arena, worker.child_rel, dir.open_path, name);
            child.root_depth = dir.root_depth;
            child.matcher = matcher;
            stack.push_back(std::move(child));
            continue;
        }
        std::optional<std::string_view> body = readDocumentBody(fd, name.data(), *worker.arena, probe);
        if (!body) continue;
        worker.documents.push_back({worker.arena->copy(rel), *body});
        worker.body_bytes += body->size();
    }
}

bool pathBefore(const Document& a, const Document& b) { return a.path < b.path; }

void runLoadWorker(LoadWorker& worker) {
    WalkQueue& queue = *worker.queue;
    std::pmr::vector<WalkDir> stack(worker.arena.get());
    char probe[kBinaryProbeSize];
    for (;;) {
        WalkDir dir;
        if (!stack.empty()) {
            dir = std::move(stack.back());
            stack.pop_back();
        } else if (std::optional<WalkDir> taken = queue.take()) {
            dir = std::move(*taken);
        } else {
            // The walk is over. Sorting this worker's part here, on its own
            // thread, leaves the merge only sorted runs to interleave.
            if (!worker.failed) std::sort(worker.documents.begin(), worker.documents.end(), pathBefore);
            return;
        }
        // A failed worker still takes work, only to discard it, so the walk
        // ends and nobody waits forever.
        if (!worker.failed) {
            Result<int> opened = openDirectoryAt(AT_FDCWD, dir.open_path.data(), dir.is_root);
            if (opened) {
                UniqueFd fd(*opened);
                size_t before = stack.size();
                try {
                    listWalkDir(worker, dir, fd.get(), stack, probe);
                } catch (const std::bad_alloc&) {
                    worker.failed = true;
                }
                // Found directories count before the finished one is taken off.
                queue.addOutstanding(static_cast<int64_t>(stack.size() - before));
            }
        }
        queue.finishOne();
        // Give the older half away while someone waits: the oldest entries
        // are likely the largest subtrees.
        if (!worker.failed && stack.size() >= 2 && queue.anyIdle()) {
            size_t half = stack.size() / 2;
            if (queue.share(std::span(stack.data(), half)) == Error::None) {
                stack.erase(stack.begin(), stack.begin() + static_cast<ptrdiff_t>(half));
            } else {
                worker.failed = true;
            }
        }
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

// The root as a queued directory: opened as given ("." for ""), written
// without trailing '/' bytes ("." and a root of only '/' give bare paths).
WalkDir rootWalkDir(Arena& arena, std::string_view root) {
    WalkDir dir;
    dir.open_path = copyTerminated(arena, root.empty() ? std::string_view(".") : root);
    std::string_view rel = root;
    while (!rel.empty() && rel.back() == '/') rel.remove_suffix(1);
    if (root == ".") rel = {};
    dir.rel_path = rel;
    dir.root_depth = walkRootDepth(rel);
    dir.is_root = true;
    return dir;
}

}  // namespace

uint64_t loaderWorkerCount() {
    constexpr uint64_t kDefaultWorkerCap = 8;
    if (std::optional<uint64_t> workers = readEnvInt("ZODE_WORKERS"); workers && *workers != 0) return *workers;
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return kDefaultWorkerCap;
    uint64_t processors = static_cast<uint64_t>(CPU_COUNT(&set));
    return processors < 2 ? 1 : std::min(processors, kDefaultWorkerCap);
}

std::optional<Corpus> loadCorpusParallel(IoLayer& io, std::span<const std::string_view> roots,
                                         std::pmr::memory_resource* memory) {
    try {
        auto arena = std::make_unique<Arena>(memory);
        Result<IgnoreSet> ignoreSet = buildIgnoreSet(io, IgnoreOptions{}, roots);
        if (!ignoreSet) return std::nullopt;

        WalkQueue queue(memory);
        std::pmr::vector<WalkDir> rootDirs(arena.get());
        for (std::string_view root : roots) rootDirs.push_back(rootWalkDir(*arena, root));

        // A huge ZODE_WORKERS fails here (bad_alloc or length_error), which
        // is a failed parallel load like any other.
        uint64_t count = loaderWorkerCount();
        std::pmr::vector<LoadWorker> workers(memory);
        workers.reserve(count);
        for (uint64_t i = 0; i < count; ++i) workers.emplace_back(queue, *ignoreSet, memory);
        queue.addOutstanding(static_cast<int64_t>(rootDirs.size()));
        if (queue.share(rootDirs) != Error::None) return std::nullopt;

        // From here to the join nothing may throw: started workers wait on
        // the queue until every directory is done.
        std::pmr::vector<Thread> threads(arena.get());
        threads.reserve(count - 1);
        size_t started = 1;
        for (; started < count; ++started) {
            LoadWorker* worker = &workers[started];
            Result<Thread> thread = Thread::start([worker] { runLoadWorker(*worker); });
            if (!thread) break;
            threads.push_back(std::move(*thread));
        }
        runLoadWorker(workers[0]);
        // Workers that got no thread find the walk over and return at once.
        for (size_t i = started; i < count; ++i) runLoadWorker(workers[i]);
        for (Thread& thread : threads) thread.join();

        uint64_t documents = 0, bodyBytes = 0, reserved = 0;
        for (const LoadWorker& worker : workers) {
            if (worker.failed) return std::nullopt;
            documents += worker.documents.size();
            bodyBytes += worker.body_bytes;
            reserved += worker.arena->reservedBytes();
        }
        if (traceOn(TraceLens::Index)) {
            constexpr double kMiB = 1024.0 * 1024.0;
            traceLoadReservation(double(reserved) / kMiB, double(bodyBytes) / kMiB,
                                 (double(reserved) - double(bodyBytes)) / kMiB);
        }
        queue.clear();

        // Each worker's documents are sorted: merge the runs pairwise.
        std::pmr::vector<Document> merged(arena.get());
        merged.reserve(documents);
        std::vector<size_t> runEnds;
        for (const LoadWorker& worker : workers) {
            if (worker.documents.empty()) continue;
            merged.insert(merged.end(), worker.documents.begin(), worker.documents.end());
            runEnds.push_back(merged.size());
        }
        for (size_t width = 1; width < runEnds.size(); width *= 2) {
            for (size_t left = 0; left + width < runEnds.size(); left += 2 * width) {
                size_t begin = left == 0 ? 0 : runEnds[left - 1];
                size_t middle = runEnds[left + width - 1];
                size_t end = runEnds[std::min(left + 2 * width, runEnds.size()) - 1];
                std::inplace_merge(merged.begin() + static_cast<ptrdiff_t>(begin),
                                   merged.begin() + static_cast<ptrdiff_t>(middle),
                                   merged.begin() + static_cast<ptrdiff_t>(end), pathBefore);
            }
        }
        std::vector<std::unique_ptr<Arena>> workerArenas;
        workerArenas.reserve(workers.size());
        Corpus corpus = makeCorpus(std::move(arena), merged, bodyBytes);
        for (LoadWorker& worker : workers) workerArenas.push_back(std::move(worker.arena));
        corpus.worker_arenas = std::move(workerArenas);
        return corpus;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    } catch (const std::length_error&) {
        return std::nullopt;
    }
}

}  // namespace prask
