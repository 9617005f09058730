#include "store/walks/parallel_walker.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory_resource>
#include <mutex>
#include <new>
#include <unordered_map>

#include "common/os_error.h"
#include "common/processor_count.h"
#include "common/unique_fd.h"
#include "common/worker_count.h"
#include "corpus/dir_matcher.h"
#include "corpus/dir_reader.h"
#include "corpus/ignore_eval.h"
#include "corpus/load_walk.h"
#include "corpus/root_walk.h"
#include "corpus/skip_list.h"
#include "corpus/tree_file.h"
#include "corpus/walk_entry.h"
#include "corpus/walk_queue.h"
#include "store/walks/store_root_walk.h"
#include "store/walks/walk_filters.h"
#include "system/pass_pool.h"
#include "system/path_diagnostic.h"

namespace prask::store {
namespace {

// Most directories are listed in one system call.
constexpr size_t kListingBufferSize = 32 * 1024;
constexpr size_t kDefaultProcessors = 6;

struct DirKey {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool operator==(const DirKey&) const = default;
};

struct DirKeyHash {
    size_t operator()(const DirKey& key) const noexcept { return std::hash<uint64_t>{}(key.inode * 31 + key.device); }
};

// Which root lists each directory: the lowest-numbered root that reaches it,
// as in a walk of the roots one after another. A root that claims a directory
// another root listed first takes it over; the other root's files of it are
// dropped when the lists are gathered.
class DirClaims {
public:
    // Whether `root` lists the directory now; without `take_over` only the
    // first root to reach it does.
    bool claim(DirKey key, uint32_t root, bool take_over) {
        std::lock_guard hold(mutex_);
        auto [it, inserted] = owners_.try_emplace(key, root);
        if (inserted) return true;
        if (!take_over || root >= it->second) return false;
        it->second = root;
        taken_over_ = true;
        return true;
    }
    // After the walk: whether some file's directory changed hands, and who holds a directory.
    bool anyTakenOver() const { return taken_over_; }
    uint32_t owner(DirKey key) const { return owners_.at(key); }

private:
    bool taken_over_ = false;  // under the mutex while the walk runs
    std::mutex mutex_;
    std::unordered_map<DirKey, uint32_t, DirKeyHash> owners_;
};

struct CollectedFile {
    WalkedFile file;
    DirKey dir;
    uint32_t root;
};

struct WalkShared {
    const WalkerOptions& options;
    std::span<const WalkRoot> roots;
    DirClaims claims;
    std::atomic<bool> walk_error{false};
};

// One entry of a listing.
struct ListingEntry {
    size_t name_at;  // in Worker::names, NUL-terminated
    size_t name_length;
    bool is_dir;
};

struct Worker {
    Worker(WalkShared& walk_shared, WalkQueue& walk_queue)
        : shared(&walk_shared), queue(&walk_queue), arena(std::make_unique<Arena>()) {}

    WalkShared* shared;
    WalkQueue* queue;
    WalkSearchAction* search = nullptr;  // set when the walk searches
    std::unique_ptr<Arena> arena;  // the directories it found and the paths it collected
    std::vector<CollectedFile> files;
    bool failed = false;
    // Scratch, reused for every directory.
    std::vector<ListingEntry> entries;
    std::string names;
    ListingRules rules;
    std::string child_below;
    std::string display;
    std::string open_path;
    WalkPaths walk_paths;
};

std::string_view copyTerminated(Arena& arena, std::string_view text) {
    char* at = arena.allocateBytes(text.size() + 1);
    std::copy(text.begin(), text.end(), at);
    at[text.size()] = '\0';
    return {at, text.size()};
}

void reportDirError(WalkShared& shared, std::string_view path, Error error) {
    emitPathDiagnostic(path.empty() ? std::string_view(".") : path, osErrorText(error));
    shared.walk_error.store(true, std::memory_order_relaxed);
}

bool stopped(const WalkerOptions& options) {
    return options.stop != nullptr && options.stop->load(std::memory_order_relaxed) != 0;
}

// The store's name of the entry at worker.child_below, in worker.display.
const std::string& displayPath(Worker& worker, std::string_view rootName) {
    worker.display.assign(rootName);
    if (!rootName.empty() && rootName != "/") worker.display.push_back('/');
    worker.display.append(worker.child_below);
    return worker.display;
}

// Hands one accepted file, open in `fd` as `name`, to the worker's search
// action, with its path from the working directory: the root's path as
// given, trailing '/' bytes dropped (none for ".") and the path below it.
void searchFile(Worker& worker, uint32_t root, int fd, std::string_view name, std::string_view display,
                const std::optional<FileStamp>& stamp) {
    const std::string_view prefix = storeMatchPrefix(worker.shared->roots[root].open_path);
    worker.open_path.clear();
    if (!prefix.empty() && prefix != ".") {
        worker.open_path.append(prefix);
        if (prefix != "/") worker.open_path.push_back('/');
    }
    worker.open_path.append(worker.child_below);
    worker.search->searchFile(WalkFileAt{fd, name, display, worker.open_path, stamp});
}

// Reads the listing of the open directory `fd`, lying `below` its root,
// into the worker's entries and names: its files and directories, nothing
// else. A listing that fails part way is reported and keeps what was read.
// Returns the ignore files it noted among them.
NotedIgnoreFiles readListing(Worker& worker, const WalkDir& dir, std::string_view below, int fd,
                             std::span<char> listing) {
    WalkShared& shared = *worker.shared;
    worker.entries.clear();
    worker.names.clear();
    NotedIgnoreFiles noted;
    DirReader reader(fd, listing);
    for (;;) {
        Result<std::optional<DirEntry>> entry = reader.next();
        if (!entry) reportDirError(shared, storeEntryPath(shared.roots[dir.root_index].name, below), entry.error());
        if (!entry || !*entry) break;
        const DirEntry& listed = **entry;
        if (listed.kind != EntryKind::File && listed.kind != EntryKind::Directory) continue;
        const bool isDir = listed.kind == EntryKind::Directory;
        noteIgnoreFile(noted, listed.name, isDir);
        worker.entries.push_back({worker.names.size(), listed.name.size(), isDir});
        worker.names.append(listed.name).push_back('\0');
    }
    return noted;
}

// Judges the listed entries of the open directory `fd` under its rules
// (`matcher`): directories onto `stack`, accepted files into the worker's
// list or to its search. False when the skip list was refused with the
// charter: the walk cannot go on. Throws std::bad_alloc.
bool judgeEntries(Worker& worker, const WalkDir& dir, const DirMatcherRef& matcher, std::string_view rel_path,
                  std::string_view below, int fd, DirKey key, std::pmr::vector<WalkDir>& stack) {
    const uint32_t root = dir.root_index;
    WalkShared& shared = *worker.shared;
    const WalkerOptions& options = shared.options;
    const IgnoreSet& set = *options.ignore_set;
    const std::string& rootName = shared.roots[root].name;
    worker.rules.prepare(set, matcher.get(), rel_path, dir.root_depth);

    const WalkFilters& filters = options.filters;
    const bool filtering = filters.active();
    const uint64_t depth = dir.node->depth;
    const uint64_t limit = options.max_depth - 1;  // 0 wraps round: no limit
    for (const ListingEntry& listed : worker.entries) {
        const std::string_view name(worker.names.data() + listed.name_at, listed.name_length);
        const std::string_view rel = worker.rules.entryPath(name);
        worker.child_below.clear();
        if (!below.empty()) worker.child_below.append(below).push_back('/');
        worker.child_below.append(name);
        const std::string& display = displayPath(worker, rootName);
        // The glob lists keep an ignored entry they include explicitly, and a
        // hidden one they select.
        const auto rescue = [&](EntryFate fate) {
            if (!filtering) return false;
            return fate == EntryFate::Ignored ? isExplicitlyIncluded(filters, display) : isWalkSelected(filters, display);
        };
        const EntryFate fate = judgeWalkEntry(
            name, listed.is_dir, set.options.show_hidden, [&] { return worker.rules.verdict(rel, name, listed.is_dir); },
            rescue);
        if (fate == EntryFate::Refused) return false;
        if (!isKept(fate)) continue;
        if (listed.is_dir ? depth + 1 > limit : depth > limit) continue;
        if (listed.is_dir) {
            void* at = worker.arena->allocate(sizeof(WalkNode), alignof(WalkNode));
            const WalkNode* node = new (at) WalkNode{dir.node, copyTerminated(*worker.arena, name), depth + 1};
            stack.push_back({node, dir.root_fd, dir.root_index, dir.root_depth, matcher});
            continue;
        }
        if (filtering && !acceptWalkFile(filters, display)) continue;
        // A stat that fails leaves the times absent (the file is still
        // listed); an entry that is no longer a regular file is not.
        WalkedFile file;
        const std::optional<FileStamp> stamp = statFileStampAt(fd, name.data(), false);
        const bool stamped = stamp.has_value();
        if (stamp) {
            if (!stamp->regular) continue;
            file.stamp = *stamp;
        }
        if (options.use_fixed_time) file.stamp.modified = file.stamp.changed = options.fixed_time - 1;
        if (worker.search != nullptr) {
            if (stopped(options)) return true;
            searchFile(worker, root, fd, name, display, stamped || options.use_fixed_time ? std::optional(file.stamp)
                                                                                    : std::nullopt);
            continue;
        }
        file.path = worker.arena->copy(display);
        if (options.on_collect) options.on_collect(file);
        worker.files.push_back({file, key, root});
    }
    return true;
}

// Lists one open directory, spelled `rel_path` for the ignore rules and
// lying `below` its root, and judges its entries. False when the worker
// cannot go on: a shortage of descriptors met while the directory's rules
// were read (it cannot vouch for the entries), or a refused skip list.
// Throws std::bad_alloc.
bool listDir(Worker& worker, const WalkDir& dir, std::string_view rel_path, std::string_view below, int fd, DirKey key,
             std::pmr::vector<WalkDir>& stack, std::span<char> listing) {
    const NotedIgnoreFiles noted = readListing(worker, dir, below, fd, listing);
    Result<DirMatcherRef> found =
        dirMatcherForListing(*worker.shared->options.ignore_set, dir.matcher, fd, rel_path, noted);
    if (!found && isDescriptorShortage(found.error())) return false;
    if (!found) throw std::bad_alloc();
    return judgeEntries(worker, dir, *found, rel_path, below, fd, key, stack);
}

// Opens, claims and lists one directory; the directories found go on
// `stack`. False when the worker cannot go on (see listDir). Throws
// std::bad_alloc.
bool walkDir(Worker& worker, DirOpener& opener, const WalkDir& dir, std::pmr::vector<WalkDir>& stack,
             std::span<char> listing) {
    WalkShared& shared = *worker.shared;
    const std::string_view relPath = worker.walk_paths.spelled(dir.node);
    const std::string_view below = worker.walk_paths.below(dir.node);
    const std::string& rootName = shared.roots[dir.root_index].name;
    Result<int> opened = opener.open(dir.root_fd, below);
    if (!opened) {
        if (isDescriptorShortage(opened.error())) return false;
        // A directory swapped for a link or a file since its parent was
        // listed is passed over, as the store root walk passes it over.
        if (opened.error() != Error::NotDir && opened.error() != Error::SymLinkLoop) {
            reportDirError(shared, storeEntryPath(rootName, below), opened.error());
        }
        return true;
    }
    struct stat status;
    if (::fstat(*opened, &status) != 0) {
        reportDirError(shared, storeEntryPath(rootName, below), errorFromErrno(errno));
        return true;
    }
    const DirKey key{static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
    if (!shared.claims.claim(key, dir.root_index, worker.search == nullptr)) return true;
    return listDir(worker, dir, relPath, below, *opened, key, stack, listing);
}

void runWorker(Worker& worker) {
    takeDescriptorShortage();  // one met before belongs to someone else
    WalkQueue& queue = *worker.queue;
    std::pmr::vector<WalkDir> stack(worker.arena.get());
    DirOpener opener;
    std::vector<char> listing;
    try {
        listing.resize(kListingBufferSize);
    } catch (const std::bad_alloc&) {
        worker.failed = true;
    }
    for (;;) {
        WalkDir dir;
        if (!stack.empty()) {
            dir = std::move(stack.back());
            stack.pop_back();
        } else if (std::optional<WalkDir> taken = queue.take()) {
            dir = std::move(*taken);
        } else {
            break;
        }
        // A failed worker, and every worker once the walk is stopped, still
        // takes directories, only to drop them, so the walk ends; a failed
        // worker's walk is then incomplete.
        if (!worker.failed && !stopped(worker.shared->options)) {
            const size_t before = stack.size();
            try {
                if (!walkDir(worker, opener, dir, stack, listing)) worker.failed = true;
            } catch (const std::bad_alloc&) {
                worker.failed = true;
            }
            queue.addOutstanding(static_cast<int64_t>(stack.size() - before));
        }
        queue.finishOne();
        if (!worker.failed && stack.size() >= 2 && queue.anyIdle()) {
            const size_t half = stack.size() / 2;
            if (queue.share(std::span(stack.data(), half)) == Error::None) {
                stack.erase(stack.begin(), stack.begin() + static_cast<ptrdiff_t>(half));
            } else {
                worker.failed = true;
            }
        }
    }
    if (worker.search != nullptr && !stopped(worker.shared->options)) worker.search->finishWalk();
}

}  // namespace

std::string storeRootName(std::string_view root, std::string_view cwd) {
    return std::string(pathRelativeTo(storeMatchPrefix(root), cwd));
}

size_t walkWorkerCount(const char* value, std::optional<size_t> processors) {
    size_t count = std::max<size_t>(processors.value_or(kDefaultProcessors), 1);
    if (value != nullptr) {
        if (std::optional<uint64_t> parsed = parseWorkerCount(value)) count = std::max<uint64_t>(*parsed, 1);
    }
    return std::min<size_t>(count, kMaxWorkers);
}

size_t walkWorkerCount() {
    return walkWorkerCount(std::getenv("ZODE_WORKERS"), processorCount(kDefaultProcessors));
}

ParallelWalk runParallelWalk(const WalkerOptions& options, std::span<const WalkRoot> givenRoots, size_t workers) {
    const WalkRoot working_dir{".", ""};
    const std::span<const WalkRoot> roots = givenRoots.empty() ? std::span(&working_dir, 1) : givenRoots;
    WalkShared shared{options, roots, {}, {}};
    ParallelWalk result;
    std::pmr::memory_resource* memory = std::pmr::get_default_resource();
    WalkQueue queue(memory);
    auto rootArena = std::make_unique<Arena>();
    std::vector<UniqueFd> rootFds;
    std::vector<WalkDir> rootDirs;
    uint32_t index = 0;
    // Roots are opened before the workers start: each worker thread gets a
    // descriptor table of its own, copied from this one.
    for (const WalkRoot& root : roots) {
        Result<int> fd = openDirectoryAt(AT_FDCWD, root.open_path.c_str(), true);
        if (!fd) {
            reportDirError(shared, root.open_path, fd.error());
            fd = -1;
        }
        rootFds.emplace_back(*fd);
        if (*fd >= 0) rootDirs.push_back(rootWalkDir(*rootArena, root.name, *fd, index));
        ++index;
    }
    queue.addOutstanding(static_cast<int64_t>(rootDirs.size()));
    if (queue.share(rootDirs) != Error::None) throw std::bad_alloc();

    if (!options.search.empty()) workers = std::min(workers, options.search.size());
    std::vector<Worker> pool;
    pool.reserve(workers);
    for (size_t i = 0; i < workers; ++i) {
        pool.emplace_back(shared, queue);
        if (!options.search.empty()) pool.back().search = options.search[i];
    }
    {
        PassPool threads(workers, memory);
        auto walk = [&](size_t i) { runWorker(pool[i]); };
        threads.run(walk);
    }
    queue.clear();

    bool failed = false;
    size_t total = 0;
    for (const Worker& worker : pool) total += worker.files.size();
    result.files.reserve(total);
    const bool takenOver = shared.claims.anyTakenOver();
    for (Worker& worker : pool) {
        failed = failed || worker.failed;
        for (const CollectedFile& collected : worker.files) {
            if (!takenOver || shared.claims.owner(collected.dir) == collected.root) {
                result.files.push_back(collected.file);
            }
        }
        result.arenas.push_back(std::move(worker.arena));
    }
    result.arenas.push_back(std::move(rootArena));
    result.incomplete = failed || shared.walk_error.load(std::memory_order_relaxed);
    return result;
}

}  // namespace prask::store
