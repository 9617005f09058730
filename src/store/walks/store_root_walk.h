// The walk of the roots the store indexes: every regular file below them, in
// walk order, under the same skipped directory names, skip list and ignore
// sources as the corpus walks, with hidden files left out.
//
// Every walk of the store names a file the same way, since the file table,
// the path index and the per-file records are keyed by these names: below a
// root, a file is the root's display prefix, '/', and its path below the root.
// The display prefix is the root with its trailing '/' bytes removed ("."
// stays ".", a root of only '/' bytes is "/", no root at all is ""), made
// relative to the working directory when it lies inside it. So "src/" gives
// "src/a.c", "." gives "./a.c", no root gives "a.c", "/" gives "/etc/x" and an
// absolute root inside the working directory gives the relative name. The
// ignore rules see the same names, so a root's spelling never changes which
// files they leave out.
//
// Each directory is walked once, however many roots reach it (repeated,
// nested, or named through a link or an absolute path): the first root to
// reach it names its files. A root that is a file is listed as given (made
// relative like a directory root), whatever the ignore rules say, unless an
// earlier root already listed that directory entry. Only regular files are
// listed: a root or entry that is a FIFO, device or socket is passed over.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace prask {
class IoLayer;
}

namespace prask::store {

// A file the walk left out: by an ignore rule, or (by_rule false) for being hidden.
struct IgnoredPath {
    std::string path;
    bool by_rule = false;
};

struct StoreWalk {
    std::vector<std::string> files;
    bool incomplete = false;  // some root or directory could not be opened or listed
};

// The files of the roots to index, in walk order; `ignored` (optional) receives the files left out.
// A root or directory that cannot be opened or listed gives one diagnostic
// line and sets `incomplete`; the walk goes on. Errors (which end the walk):
// OutOfMemory, from building the ignore set or loading a directory's ignore
// files, and the refused charter's (skipListError; never in the library face,
// which hears of no charter error).
std::expected<StoreWalk, Error> walkStoreRoots(std::span<const std::string> roots, std::vector<IgnoredPath>* ignored);
std::expected<StoreWalk, Error> walkStoreRoots(IoLayer& io, std::span<const std::string> roots,
                                               std::vector<IgnoredPath>* ignored);

// An absolute path inside the working directory, relative to it ("" for the directory itself); else unchanged.
std::string relativeToWorkingDir(std::string_view path);
std::string relativeToWorkingDir(IoLayer& io, std::string_view path);

// relativeToWorkingDir with the working directory's real path given:
// `path` relative to the absolute directory `dir` when it lies inside it,
// else `path` unchanged (also when `dir` is empty, for an unknown one).
std::string_view pathRelativeTo(std::string_view path, std::string_view dir);

// The ignore rules' spelling of a root: without its trailing '/' bytes, "."
// kept, a root of only '/' bytes "/".
std::string_view storeMatchPrefix(std::string_view root);

// `below` (a path relative to a root's directory) named under the root's prefix.
std::string storeEntryPath(std::string_view prefix, std::string_view below);

// Writes "prask: PATH: TEXT" for a root or directory the walk could not use
// (TEXT as osErrorText words the error) and sets `incomplete`.
void reportWalkError(std::string_view path, Error error, bool& incomplete);

}  // namespace prask::store
