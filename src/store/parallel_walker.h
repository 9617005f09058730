// The parallel walk of the roots an index serves: workers share one queue of
// directories (each going depth-first on a private stack), apply the built-in
// skipped names, the skip list, the ignore rules and the walk's glob lists to
// every entry, and collect each accepted regular file with its times and
// identity. Files are named exactly as the store root walk names them, and a
// directory reached by several roots is listed under the first of them, so
// both walks of a tree give the same set of names.
//
// Directories below a root are opened relative to the root's descriptor,
// following no symbolic link, in pieces shorter than the system's path
// limit: a directory swapped for a link mid-walk is not entered, and depth
// does not bound the walk.
#pragma once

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
#include "store/search_settings.h"

namespace prask::store {

// What the owner of a walk sets. Only the collect action is built: every
// accepted file becomes a WalkedFile.
struct WalkedFile;

struct WalkerOptions {
    SearchSettings settings;
    const IgnoreSet* ignore_set = nullptr;
    // When set, every file is reported with both times fixed_time - 1.
    bool use_fixed_time = false;
    WallNanos fixed_time = 0;
    // When set, called on the collecting worker's thread for every file it
    // collects, so that the owner's per-file work runs on all workers; it
    // may write the file's note. Called concurrently: it must only read
    // shared state.
    std::function<void(WalkedFile&)> on_collect;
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
    // Every worker's files, worker 0 first, each in its collection order.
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

// The worker count for a walk: ZODE_WORKERS when it reads as an unsigned
// decimal (digits, an optional leading '+', '_' between digits; 0 counts as
// 1, at most kMaxWalkWorkers), else the processors this thread may run on
// (6 when unknown).
inline constexpr size_t kMaxWalkWorkers = 64;
size_t walkWorkerCount();
// The same for a given ZODE_WORKERS value (null: unset) and processor count.
size_t walkWorkerCount(const char* value, std::optional<size_t> processors);

}  // namespace prask::store
