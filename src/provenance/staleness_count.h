// The files of the tree that changed since the codex shelf was built.
//
// The roots are walked as the corpus load walks them (judgeWalkEntry: skipped
// directory names, the skip list, ignore files, hidden names; links below a
// root are not followed), with one ignore state for all the roots, so no
// ignore file is read twice. A regular file counts when its modification or
// status-change time is at or after the build time, or when its status
// cannot be read; a directory that cannot be opened or listed counts as one
// changed entry, since what it holds cannot be vouched for. Roots are taken in any spelling
// ("./src", "src/", "src//lib") and a file reached from several roots (or by
// several links to one inode) counts once.
//
// The roots are first split breadth-first on the calling thread into about
// eight units per processor; then min(processors, units) workers take units
// through one atomic counter and walk them depth-first.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace prask {

class GoneShelfFiles;
class IoLayer;

// The changed paths (root-spelled after normalisation), in no set order.
// With `gone`, every directory the walk lists is also checked for the
// shelf's files it should hold (see GoneShelfFiles); after an error those
// marks are still sound, only fewer.
// Errors: OutOfMemory, the errors of building the ignore rules, the refused
// charter's (skipListError), and running out of file descriptors (a worker short of them has its units walked
// again on the calling thread once the others are done; a shortage there is
// the error), never a count of part of the tree.
Result<std::vector<std::string>> countChangedSinceShelf(IoLayer& io, std::span<const std::string> roots,
                                                        int64_t build_time_ns, GoneShelfFiles* gone = nullptr);

// A root as the walk spells it: "./" components, repeated and trailing '/'
// dropped; "." for the working directory, "/" for the file system root.
std::string normalizeRootSpelling(std::string_view root);

}  // namespace prask
