// The sequential walk of one root on the calling thread: it hands out the
// root's regular files one at a time, entering every directory that is
// neither a built-in skipped name, nor on the skip list, nor ignored.
// Symbolic links below the root are never followed; a root that is itself a
// link to a directory is walked. The corpus loader falls back to it, and the
// provenance change count runs one per worker.
//
// Paths are spelled from the root exactly as given, with no normalisation:
// root "." gives "src/a.c", "src" gives "src/a.c", "./src" gives
// "./src/a.c" and "src/" gives "src//a.c".
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/arena.h"
#include "common/error.h"
#include "common/unique_fd.h"
#include "corpus/dir_reader.h"
#include "corpus/ignore_set.h"

namespace prask {

class IoLayer;

// A platform directory walker: one frame per open directory, and a name
// buffer holding the current entry's path relative to the root. It never
// enters a directory by itself; its owner decides and calls enter().
class DirWalker {
public:
    struct Entry {
        std::string_view name;  // the base name, NUL-terminated
        std::string_view path;  // relative to the root; valid until the next step
        int dir;                // the directory that holds the entry
        EntryKind kind;
    };

    // Lists `root_dir`, which stays owned by the caller.
    explicit DirWalker(int root_dir);

    // The next entry of the innermost open directory; nullopt when the root is
    // exhausted. A directory whose listing fails is closed before its error
    // is returned. Throws std::bad_alloc.
    Result<std::optional<Entry>> step();

    // Enters the directory of the entry the last step returned, opened as `fd`.
    void enter(UniqueFd fd);

private:
    struct Frame {
        UniqueFd owned;  // empty for the root
        DirReader reader;
        size_t path_length;  // of this directory's path in the name buffer
        Frame(UniqueFd fd, int raw, size_t length) : owned(std::move(fd)), reader(raw), path_length(length) {}
    };

    std::vector<std::unique_ptr<Frame>> frames_;
    std::string name_;
};

struct WalkFile {
    std::string_view path;       // root-prefixed, allocated in the walk's arena
    std::string_view base_name;  // NUL-terminated; valid until the next call
    int dir;                     // the directory that holds the file; valid until the walk moves on
};

class RootWalk {
public:
    RootWalk(RootWalk&&) = default;
    RootWalk& operator=(RootWalk&&) = default;

    const IgnoreSet& ignoreSet() const { return ignore_set_; }

private:
    RootWalk() = default;
    friend Result<RootWalk> openRootWalk(IoLayer&, Arena&, std::string_view, std::span<const std::string_view>);
    friend Result<std::optional<WalkFile>> nextWalkFile(RootWalk&);

    std::string_view root_;
    Arena* arena_ = nullptr;
    IgnoreSet ignore_set_;
    UniqueFd root_dir_;
    std::unique_ptr<DirWalker> walker_;
    std::string path_;  // the current entry's root-prefixed path
};

// Opens `root` (relative to the working directory, following a link) and
// prepares its ignore state; `roots` are all roots of the run, for repository
// detection. The root is not copied: the caller keeps it alive. Paths of the
// files are allocated in `arena`. Errors: the open error, OutOfMemory.
Result<RootWalk> openRootWalk(IoLayer& io, Arena& arena, std::string_view root, std::span<const std::string_view> roots);

// The next file of the walk, nullopt at the end. An error (a directory that
// cannot be listed or opened, OutOfMemory) ends the walk.
Result<std::optional<WalkFile>> nextWalkFile(RootWalk& walk);

// The depth the ignore rules see for a root: its components after every
// leading "./" ("." and "" give 0, "src" 1, "./src/lib" 2, "src/lib/" 3).
uint64_t walkRootDepth(std::string_view root);

}  // namespace prask
