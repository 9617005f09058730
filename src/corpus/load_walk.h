// The first pass of the parallel corpus load: the walk.
//
// Workers take directories from one shared queue, each going depth-first on a
// private stack, and list the files that the skipped directory names, the
// skip list and the ignore rules let through, with the size each file has
// then. Everything a worker finds goes into its own arena and list, so no lock
// is taken per file; nothing is read yet.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <memory_resource>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/arena.h"
#include "corpus/dir_matcher.h"
#include "corpus/skip_list.h"
#include "corpus/unread_entries.h"
#include "corpus/ignore_eval.h"
#include "corpus/ignore_set.h"
#include "corpus/walk_queue.h"

namespace prask {

// A directory with listed files, which the read opens again.
struct ListedDir {
    int root_fd;
    const WalkNode* node;  // opened below the root as the walk did, following no link
    uint32_t root_index;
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
    // Which file it is, whatever root reached it: a file that several roots
    // reach is loaded from the first of them only.
    dev_t device = 0;
    ino_t inode = 0;

    const char* name() const { return path.data() + path.size() - name_length; }
};

// One entry of a listing kept for the second pass over it.
struct ListedEntry {
    size_t name_at;  // in LoadWorker::names, NUL-terminated
    size_t name_length;
    bool is_dir;
};

// The paths of walked directories, rebuilt from their chains. Consecutive
// directories of a walk are mostly near each other (a child, a sibling), so
// the path of the last one is kept and only the levels that differ are
// rebuilt.
class WalkPaths {
public:
    // The path of `node` below its root ("" for the root itself); valid
    // until the next call. Throws std::bad_alloc.
    std::string_view below(const WalkNode* node);

    // The path by which the walk spells it: its root's spelling joined with
    // below(node) (see appendWalkPath). Valid until the next call.
    std::string_view spelled(const WalkNode* node);

private:
    std::vector<const WalkNode*> chain_;  // the root first
    std::vector<size_t> ends_;            // of each chain entry's path in below_
    std::vector<const WalkNode*> climb_;
    std::string below_;
    std::string spelled_;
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
    BuiltinSkips builtin_skips;  // the directories of built-in skipped names it passed by
    UnreadEntries unread;        // the folders it could not list and the files it could not read
    // Scratch of the walk, reused for every directory.
    std::vector<ListedEntry> entries;
    std::string names;
    ListingRules rules;
    WalkPaths walk_paths;
};

// The root, open as `root_fd` and `index`th of the run's roots, as a queued
// directory; its paths are spelled by walkRootPath. Throws std::bad_alloc.
WalkDir rootWalkDir(Arena& arena, std::string_view root, int root_fd, uint32_t index);

// Runs one worker until the walk is finished, then sorts its files by path
// and fills in their running offsets. Any allocation failure, running out
// of file descriptors (which would leave part of the tree out), and the skip
// list's refusal set `failed`; the worker then takes directories only to discard them, so the
// walk still ends.
void runLoadWorker(LoadWorker& worker);

// Running offsets of a worker's sorted list (see ListedFile::offset).
void numberListedFiles(std::span<ListedFile> files);

}  // namespace prask
