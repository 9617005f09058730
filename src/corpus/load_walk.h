// The first pass of the parallel corpus load: the walk.
//
// Workers take directories from one shared queue, each going depth-first on a
// private stack, and list the files that the skipped directory names, the
// skip list and the ignore rules let through, with the size each file has
// then. Everything a worker finds goes into its own arena and list, so no lock
// is taken per file; nothing is read yet.
#pragma once

#include <cstdint>
#include <memory>
#include <memory_resource>
#include <string>
#include <string_view>
#include <vector>

#include "common/arena.h"
#include "corpus/ignore_eval.h"
#include "corpus/ignore_set.h"
#include "corpus/walk_queue.h"

namespace prask {

// A directory with listed files, which the read opens again.
struct ListedDir {
    int root_fd;
    std::string_view below;  // opened below the root as the walk did, following no link
};

// A file the walk let through.
struct ListedFile {
    std::string_view path;  // NUL-terminated; ends with the file's name
    const ListedDir* dir;
    size_t name_length;
    uint64_t size;  // when listed: below 4 MiB; 0 for files whose size the system does not report
    // In a worker's sorted list: the sizes and the path lengths of the files
    // before it in that list. After the merge: where its body slot and its
    // path start in the corpus's blocks.
    uint64_t offset;
    uint64_t path_offset;

    const char* name() const { return path.data() + path.size() - name_length; }
};

// One entry of a listing kept for the second pass over it.
struct ListedEntry {
    size_t name_at;  // in LoadWorker::names, NUL-terminated
    size_t name_length;
    bool is_dir;
};

struct LoadWorker {
    LoadWorker(WalkQueue& walk_queue, const IgnoreSet& set, std::pmr::memory_resource* memory)
        : queue(&walk_queue), ignore_set(&set), arena(std::make_unique<Arena>(memory)), files(arena.get()) {}

    WalkQueue* queue;
    const IgnoreSet* ignore_set;   // read-only while the workers run
    std::unique_ptr<Arena> arena;  // listed files, queued directories, and bodies the read keeps here
    std::pmr::vector<ListedFile> files;
    bool failed = false;
    bool moved_outside = false;  // the read kept some body in `arena` instead of the block
    // Scratch of the walk, reused for every directory.
    std::vector<ListedEntry> entries;
    std::string names;
    std::string child_prefix;
    std::string child_rel;
    std::vector<RuleLevel> levels;
};

// The root, open as `root_fd`, as a queued directory; its paths are spelled
// by walkRootPath. Throws std::bad_alloc.
WalkDir rootWalkDir(Arena& arena, std::string_view root, int root_fd);

// Runs one worker until the walk is finished, then sorts its files by path
// and fills in their running offsets. Any allocation failure sets `failed`;
// the worker then takes directories only to discard them, so the walk still
// ends.
void runLoadWorker(LoadWorker& worker);

}  // namespace prask
