// The in-memory index of one handle: the roots' files with their bytes, copied
// from the content shard while fresh or read from disk. The shard is closed
// once the files are loaded: nothing done to it later reaches a handle.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/error.h"
#include "common/wall_clock.h"
#include "store/crest/crest_record.h"
#include "store/kiln/trigram_postings.h"
#include "store/state/file_record.h"
#include "store/state/file_table.h"
#include "store/state/snapshot_lock.h"
#include "store/state/state_files.h"
#include "store/walks/store_root_walk.h"
#include "system/io_layer.h"

namespace prask::store {

// Members are declared so that destruction runs the file records, generation,
// pathIds, the file table, the ignored list, the roots: every view
// is destroyed before the bytes it points into.
struct EngineState {
    // The roots as given, relative to `working_dir`.
    std::vector<std::string> roots;
    // The working directory's real path when the state was opened ("" when it
    // could not be resolved), and where the state's tree and shard are: both
    // stay the state's whatever the process's working directory does later.
    std::string working_dir;
    TreePlace place;
    // The files the root walk left out, as of the last walk that listed
    // them; stale once a reconcile has walked the tree again.
    std::vector<IgnoredPath> ignored_paths;
    bool ignored_paths_stale = false;
    FileTable files;
    // One crest record per file; empty when they could not be stored (the
    // sieve then keeps every file).
    std::vector<CrestRecord> crests;
    TrigramPostings postings;
    // Path -> file id; keys view `files.paths`. A repeated path keeps its last id.
    std::unordered_map<std::string_view, uint32_t> pathIds;
    // The store generation (pair.gen) the state was built under.
    std::string generation;
    // Wall clock read just before the walk: a file whose times are not earlier
    // may have changed since.
    WallNanos reference_time = 0;
    // 0: no deadline.
    WallNanos query_budget = 0;
    // The system services of the handle that owns the state (its clock, its
    // walks), so that a test's stand-in reaches the reconcile as well.
    IoLayer* io = &realIoLayer();
    // Files re-read since the store was opened, by path: a live record
    // replaces the file table's bytes for its path, a removed one hides it.
    // File selection reads both.
    FileRecordMap file_records;
    // Queries hold it shared, index updates exclusively.
    SnapshotLock snapshot_lock;
};

struct StoreOptions {
    // Threads reading the files, the calling one included; 0 chooses.
    unsigned readers = 0;
};

// Builds the index over the roots, relative to the working directory, and
// fixes the state's working directory and place in the tree. Errors:
// OutOfMemory, or the root walk's error.
std::expected<std::unique_ptr<EngineState>, Error> openStore(std::span<const std::string> roots);
std::expected<std::unique_ptr<EngineState>, Error> openStore(std::span<const std::string> roots,
                                                             const StoreOptions& options);

// Builds the index over `roots` (named from the working directory now) for a
// state whose working directory and place were fixed before.
std::expected<std::unique_ptr<EngineState>, Error> openStoreAt(std::span<const std::string> roots,
                                                               const std::string& working_dir, const TreePlace& place,
                                                               const StoreOptions& options = {});

// The state's roots named from the working directory now: as given while it
// is the one the state was opened in, else below that one's real path,
// joined lexically ("." names that path itself, "../x" its sibling x).
std::vector<std::string> rootsFromHere(const EngineState& state);

// The store generation: pair.gen in the state directory without its trailing
// CR and LF bytes; empty when missing, unreadable or 128 bytes and longer.
// Without a place: the state directory this process found.
Result<std::string> readPairGen();
Result<std::string> readPairGen(const TreePlace& place);

}  // namespace prask::store
