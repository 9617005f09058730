// A root that git's ignore rules leave out. git lists only the files it
// tracks below such a folder, whichever folder a run starts in; the walks do
// the same (IgnoreSet::tracked_roots), where the ignore rules would have them
// read the folder whole.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "corpus/ignore_eval.h"
#include "corpus/ignore_set.h"

namespace prask {

class IoLayer;

// Where a root lies in the git repository that holds it.
struct IgnoredRoot {
    std::string top;    // the repository's top, a real path
    std::string below;  // the root's path below it
};

// The root's place in its repository when git's rules (the excludes file,
// info/exclude, and every .gitignore from the top down to the root's parent,
// each with its own base) leave out the root or a folder between it and the
// top; nullopt when they do not, when the root is a repository's top or lies
// in none, or when its real path cannot be found. Throws std::bad_alloc.
std::optional<IgnoredRoot> findIgnoredRoot(GitFileReads& reads, IoLayer& io, std::string_view root);

// The files the repository's index tracks below the ignored root, for the
// root spelled `spelled` as the walks spell it; none when the index cannot be
// read. Throws std::bad_alloc.
TrackedRoot trackedRootOf(GitFileReads& reads, const IgnoredRoot& ignored, std::string_view spelled);

// The rules' verdict on a path of a walk that lies below one of the set's
// tracked roots: kept (nothing matched, so the hidden-name rule still holds)
// when git tracks it, or a folder on the way to such a file; else ignored.
// Nullopt for a path below none of them.
std::optional<IgnoreVerdict> trackedVerdict(const IgnoreSet& set, std::string_view path, bool is_dir);

// The verdict on an entry of a walk once git's index is heard, where `rules`
// is the rules' verdict and `repo` the entry's repository base: git keeps a
// tracked file the rules leave out, and enters a folder they leave out that
// holds tracked files (recording it in set.tracked_files), where only what it
// tracks counts (`in_tracked_only`: the entry lies in such a folder). Kept
// entries come back with no rule matched, so the hidden-name rule holds.
// Throws std::bad_alloc.
IgnoreVerdict trackedFilesVerdict(const IgnoreSet& set, std::string_view path, bool is_dir, RepoBase repo,
                                  bool in_tracked_only, IgnoreVerdict rules);
inline IgnoreVerdict withTrackedFiles(const IgnoreSet& set, std::string_view path, bool is_dir, RepoBase repo,
                                      bool in_tracked_only, IgnoreVerdict rules) {
    // Most entries are kept by the rules and lie in no folder entered for its tracked files.
    if (!set.use_gitignore || !(in_tracked_only || (rules.ignored && rules.matched))) return rules;
    return trackedFilesVerdict(set, path, is_dir, repo, in_tracked_only, rules);
}

}  // namespace prask
