// The sequential walk of one root on the calling thread: it hands out the
// root's regular files one at a time, entering every directory that is
// neither a built-in skipped name, nor on the skip list, nor ignored.
// Symbolic links below the root are never followed; a root that is itself a
// link to a directory is walked. The corpus loader falls back to it; the
// store's walk of one root steps a DirWalker of its own.
//
// Paths are spelled from the root as given, less its trailing '/' bytes, as
// every walk spells them (walkRootPath): root "." gives "src/a.c", "src"
// gives "src/a.c", "./src" gives "./src/a.c", "src/" gives "src/a.c" and
// "/" gives "/etc/a.c".
//
// A directory that cannot be opened or listed is passed over (with what its
// listing gave before it failed), named under the fault lens; but when the
// process runs out of file descriptors, the walk first gives back the ones
// it keeps for speed and then, still short, ends with the error rather than
// pass over part of the tree. The walk holds a descriptor for only its
// innermost levels, so the depth of a tree is not bounded by the limit on
// open files.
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
#include "corpus/rule_scope.h"
#include "corpus/skip_list.h"
#include "corpus/unread_entries.h"

namespace prask {

class IoLayer;

// A platform directory walker: one frame per entered directory, and a name
// buffer holding the current entry's path relative to the root. Each
// directory is listed whole when it is entered; only the innermost levels
// keep their descriptors, and an outer one is opened again (below the root,
// following no link) when the walk comes back to it. It never enters a
// directory by itself; its owner decides and calls enter().
class DirWalker {
public:
    struct Entry {
        std::string_view name;  // the base name, NUL-terminated
        std::string_view path;  // relative to the root; valid until the next step
        int dir;                // the directory that holds the entry
        EntryKind kind;
        size_t depth;  // of the directory that holds the entry: 1 for the root
    };

    // Levels that keep their descriptors.
    static constexpr size_t kHeldLevels = 32;

    // Lists `root_dir`, which stays owned by the caller; the error of a
    // listing that failed part way (what it read is kept).
    explicit DirWalker(int root_dir);
    Error rootError() const { return root_error_; }

    // The next entry of the innermost directory; nullopt when the root is
    // exhausted. An error means the directory at failedPath() could not be
    // opened again and was left; the walk goes on with the next call.
    // Throws std::bad_alloc.
    Result<std::optional<Entry>> step();
    std::string_view failedPath() const { return failed_path_; }

    // Enters the directory of the entry the last step returned, opened as
    // `fd`, and lists it; the error of a listing that failed part way (what
    // it read is kept). Throws std::bad_alloc.
    Error enter(UniqueFd fd);

    // Closes every descriptor the walker holds but the innermost
    // directory's; outer levels are opened again when the walk comes back
    // to them. Whether it held any.
    bool release();

private:
    struct Listed {
        size_t name_at;  // in Frame::names, NUL-terminated
        size_t name_length;
        EntryKind kind;
    };
    struct Frame {
        UniqueFd owned;  // empty for the root, and for an outer level whose descriptor was let go
        int fd;          // -1 while let go
        std::string names;
        std::vector<Listed> entries;
        size_t next = 0;
        size_t path_length;  // of this directory's path in the name buffer
    };

    Error list(Frame& frame);
    Result<int> reopen(std::string_view path);  // an outer level again, as a descriptor of its own

    int root_dir_;
    std::vector<std::unique_ptr<Frame>> frames_;
    DirOpener reopener_;  // opens outer levels again, from a near one it keeps
    std::string name_;
    std::string failed_path_;
    Error root_error_ = Error::None;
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
    // The directories of built-in skipped names the walk passed by so far.
    const BuiltinSkips& builtinSkips() const { return builtin_skips_; }
    // The directories it could not open or list so far.
    const UnreadEntries& unread() const { return unread_; }

private:
    RootWalk() = default;
    friend Result<RootWalk> openRootWalk(IoLayer&, Arena&, std::string_view, std::span<const std::string_view>);
    friend Result<std::optional<WalkFile>> nextWalkFile(RootWalk&);
    friend bool releaseWalkDescriptors(RootWalk&);

    std::string_view base_;  // walkRootPath of the root
    Arena* arena_ = nullptr;
    IgnoreSet ignore_set_;
    UniqueFd root_dir_;
    std::unique_ptr<DirWalker> walker_;
    std::vector<SetScope> scopes_;  // of each entered directory, the root first
    std::string path_;              // the current entry's root-prefixed path
    BuiltinSkips builtin_skips_;
    UnreadEntries unread_;
};

// Opens `root` (relative to the working directory, following a link) and
// prepares its ignore state; `roots` are all roots of the run, for repository
// detection. The root is not copied: the caller keeps it alive. Paths of the
// files are allocated in `arena`. Errors: the open error, OutOfMemory, and
// running out of descriptors while reading the ignore files.
Result<RootWalk> openRootWalk(IoLayer& io, Arena& arena, std::string_view root, std::span<const std::string_view> roots);

// The next file of the walk, nullopt at the end. An error (OutOfMemory,
// running out of file descriptors, or the refused charter's) ends the walk.
Result<std::optional<WalkFile>> nextWalkFile(RootWalk& walk);

// Closes the descriptors the walk keeps for speed (all but the directory of
// the last file handed out), for a caller short of descriptors; whether it
// kept any.
bool releaseWalkDescriptors(RootWalk& walk);

// How paths below a root are spelled in every walk: the root less its
// trailing '/' bytes; "." and "" give the empty path (bare names below), a
// root of only '/' bytes gives "/".
std::string_view walkRootPath(std::string_view root);

// `name` below the directory spelled `parent` (see walkRootPath).
void appendWalkPath(std::string& out, std::string_view parent, std::string_view name);

// The depth the ignore rules see for a root spelled by walkRootPath: its
// components after every leading "./" ("" gives 0, "src" 1, "./src/lib" 2).
uint64_t walkRootDepth(std::string_view root);

// The fault lens's line for a directory that a walk passed over:
// "spared directory PATH: ErrorName" ("." for the empty path).
void traceSkippedDirectory(std::string_view path, Error error);

}  // namespace prask
