// The parallel walk of the roots an index serves: workers share one queue of
// directories (each going depth-first on a private stack), apply the built-in
// skipped names, the skip list, the ignore rules and the walk's glob lists to
// every entry, and collect each accepted regular file with its times and
// identity, or hand it to the owner's search action. Files are named exactly
// as the store root walk names them, and a collecting walk lists a directory
// reached by several roots under the first of them, so both walks of a tree
// give the same set of names.
//
// Directories below a root are opened relative to the root's descriptor,
// following no symbolic link, in pieces shorter than the system's path
// limit: a directory swapped for a link mid-walk is not entered, and depth
// does not bound the walk.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/arena.h"
#include "common/error.h"
#include "common/wall_clock.h"
#include "corpus/ignore_set.h"
#include "store/walks/walk_filters.h"

namespace prask::store {

// What the owner of a walk sets. An accepted file is either collected (it
// becomes a WalkedFile) or handed to the owner's search action.
struct WalkedFile;
class WalkSearchAction;

struct WalkerOptions {
    WalkFilters filters;
    uint64_t max_depth = 0;  // 0: no limit
    // The ignore engine's options, which the owner builds ignore_set by.
    IgnoreOptions ignore;
    const IgnoreSet* ignore_set = nullptr;
    // When set, every file is reported with both times fixed_time - 1.
    bool use_fixed_time = false;
    WallNanos fixed_time = 0;
    // When set, called on the collecting worker's thread for every file it
    // collects, so that the owner's per-file work runs on all workers; it
    // may write the file's note. Called concurrently: it must only read
    // shared state.
    std::function<void(WalkedFile&)> on_collect;
    // When not empty, accepted files are searched instead of collected:
    // worker i calls search[i], so a walk runs on no more workers than there
    // are actions. A directory reached by several roots is then listed by
    // whichever reaches it first, so that its files are searched once.
    std::span<WalkSearchAction* const> search;
    // Set by the search when it must end (a closed pipe, a spent output
    // budget): workers search no further file and drop the directories left.
    const std::atomic<uint8_t>* stop = nullptr;
};

// One accepted file as the search action gets it; valid during the call.
struct WalkFileAt {
    int dirfd = -1;              // its directory, open
    std::string_view name;       // NUL-terminated, opened relative to dirfd
    std::string_view path;       // as the store names it: the printed path
    // The root's path as given joined with the path below it: it opens
    // from the working directory, so external programs are given it.
    std::string_view open_path;
    std::optional<FileStamp> stamp;  // absent when the stat failed; fixed when the options fix the times
};

// The owner's per-file search, one per worker and called on that worker's
// thread only.
class WalkSearchAction {
public:
    virtual void searchFile(const WalkFileAt& file) = 0;
    // The worker has no file left and the walk was not stopped: hand over
    // what it still holds back.
    virtual void finishWalk() = 0;

protected:
    ~WalkSearchAction() = default;
};

// One root of a walk: the directory as given (opened from the working
// directory, following a link) and its name in every walked path (see
// storeRootName).
struct WalkRoot {
    std::string open_path;
    std::string name;
};

struct WalkedFile {
    std::string_view path;  // as the store names it; in the walk's arenas
    FileStamp stamp;        // from the listing's directory, not following a link
    uint64_t note = 0;      // the owner's, written by on_collect
};

struct ParallelWalk {
    // Every worker's files, worker 0 first, each in its collection order
    // (none when the walk searched).
    std::vector<WalkedFile> files;
    // A directory could not be opened or listed (each named on the
    // diagnostics channel), or a worker could not work: the file list may
    // lack files that exist.
    bool incomplete = false;
    std::vector<std::unique_ptr<Arena>> arenas;  // hold the paths
};

// The walk's spelling of a root: the store root walk's display prefix
// (trailing '/' bytes dropped, made relative to `cwd`, the working
// directory's real path, when inside it).
std::string storeRootName(std::string_view root, std::string_view cwd);

// Walks `roots` (none: the working directory, files named without a prefix)
// on `workers` workers, the calling thread being one; a worker whose thread
// cannot be started runs on the calling thread. Throws std::bad_alloc.
ParallelWalk runParallelWalk(const WalkerOptions& options, std::span<const WalkRoot> roots, size_t workers);

// The worker count for a walk: ZODE_WORKERS when it reads as a number
// (common/worker_count.h; 0 counts as 1, at most kMaxWorkers), else the
// processors this thread may run on (6 when unknown).
size_t walkWorkerCount();
// The same for a given ZODE_WORKERS value (null: unset) and processor count.
size_t walkWorkerCount(const char* value, std::optional<size_t> processors);

}  // namespace prask::store
