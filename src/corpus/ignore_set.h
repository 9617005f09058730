// The ignore state of one walk: every ignore source that is not tied to a
// directory met during the walk, gathered before it starts, plus the rules of
// the directories a sequential walk loads as it goes.
//
// Sources, from weakest to strongest (the last applying rule wins): files a
// caller names, git's global excludes, the ignore files of the directories
// above the working directory from the farthest to the nearest, the
// repository's info/exclude, the working directory's own files, then each
// directory below. Inside one directory: .gitignore, then .ignore, then
// .rgignore. Git rules (.gitignore, info/exclude and the global excludes) are
// used only when a repository is found around the working directory or a
// root.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/error.h"
#include "corpus/ignore_matcher.h"
#include "corpus/ignore_rule.h"
#include "corpus/git_file_reads.h"
#include "corpus/tracked_files.h"
#include "system/io_layer.h"

namespace prask {

// Ignore files, excludes files and git configuration files of this size or
// more are passed over; ".git" files and "commondir" files have a smaller limit.
inline constexpr size_t kIgnoreFileLimit = 1 << 20;
inline constexpr size_t kGitFileLimit = 4096;

struct IgnoreOptions {
    std::vector<std::string> extra_files = {};  // read first, into the root level
    bool show_hidden = false;              // names beginning with '.' are not ignored for that alone
    bool skip_all_sources = false;         // after the extra files nothing at all is read
    bool skip_git_rules = false;           // no .gitignore, info/exclude or global excludes
    bool skip_dot_ignore_files = false;    // no .ignore or .rgignore
    bool skip_parent_files = false;        // no ignore files of directories above the working directory
    bool skip_repo_excludes = false;       // no info/exclude
    bool skip_global_excludes = false;     // no global excludes file
    bool skip_extra_files = false;         // extra_files is not read
    bool git_rules_without_repo = false;   // git rules apply even when no repository is found
    bool fold_case = false;                // globs ignore ASCII letter case; no root matchers
};

// Hashing for maps keyed by directory paths, looked up by views.
struct PathKeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view key) const noexcept { return std::hash<std::string_view>{}(key); }
};
template <typename T>
using PathKeyMap = std::unordered_map<std::string, T, PathKeyHash, std::equal_to<>>;
using PathKeySet = std::unordered_set<std::string, PathKeyHash, std::equal_to<>>;

// The files git tracks below a root its ignore rules leave out
// (ignored_root.h): the walks read only those there.
struct TrackedRoot {
    std::string root;  // as the walks spell it, without a leading "./" ("" the working directory)
    PathKeySet files;  // paths below the root
    PathKeySet dirs;   // the folders below the root on the way to them
};

// Directory keys are paths relative to the working directory without a
// leading "./"; "." and "" are the empty key, the root level.
//
// The set is built on one thread; while walker threads run it is only read. It
// can be moved but not copied: the root matchers point into `dir_rules`.
struct IgnoreSet {
    IgnoreSet() = default;
    IgnoreSet(IgnoreSet&&) = default;
    IgnoreSet& operator=(IgnoreSet&&) = default;
    IgnoreSet(const IgnoreSet&) = delete;
    IgnoreSet& operator=(const IgnoreSet&) = delete;

    IoLayer* io = nullptr;
    IgnoreOptions options;
    PathKeyMap<std::vector<IgnoreRule>> dir_rules;  // rules of each level, in reading order
    PathKeySet loaded_dirs;                         // directories whose own files loadDirIgnores read (those that had any)
    PathKeySet repo_roots;                          // directories found to hold a ".git" entry
    uint64_t root_depth = 0;  // 0 after building; a sequential walk stores its root's depth here
    // Compiled from the root-level list when it was built: [0] all rules, [1]
    // without the git-sourced ones. A list that grew since is tried rule by rule.
    std::optional<IgnoreMatcher> root_matchers[2];
    // The same for every other level, compiled once its directory's files
    // are read: [0] all rules, [1] without the git-sourced ones. A slot whose
    // span no longer covers the level's list exactly is not used.
    PathKeyMap<std::array<std::optional<IgnoreMatcher>, 2>> level_matchers;
    std::vector<TrackedRoot> tracked_roots;  // the roots git's rules leave out
    // The repository found at or above the working directory: its top (a path
    // from the working directory, "" for it) and the path from there down.
    bool search_repo = false;
    std::string search_top;
    std::string top_rebase;
    // git's small files (configs, excludes, the .gitignore above the roots),
    // each read once for the set and the walks that use it.
    std::shared_ptr<GitFileReads> git_reads = std::make_shared<GitFileReads>();
    // What the repositories' indexes track, read as the walk needs them.
    std::shared_ptr<TrackedFiles> tracked_files = std::make_shared<TrackedFiles>();
    bool use_gitignore = false;   // a repository was found (or git_rules_without_repo), git rules not skipped
    bool use_dot_ignore = false;  // .ignore and .rgignore apply
};

// Builds the set for a walk of `roots` from the working directory. Unreadable
// files are never an error: each extra file that cannot be read gives one
// "prask: <path>: <os error text>" line and the build goes on; other files
// are passed over silently. Error: OutOfMemory.
Result<IgnoreSet> buildIgnoreSet(IoLayer& io, const IgnoreOptions& options, std::span<const std::string_view> roots);
Result<IgnoreSet> buildIgnoreSet(IoLayer& io, const IgnoreOptions& options, std::span<const std::string> roots);

// Reads the ignore files of directory `dir` into the level `key`, once per
// key; also records whether the directory holds ".git". Error: OutOfMemory.
Error loadDirIgnores(IgnoreSet& set, std::string_view dir, std::string_view key);

// The same for a directory of a walk, open as `dirfd`: its files are read
// relative to it, and one that is a symbolic link is not followed. The level
// is not compiled (such walks judge through rule scopes); a lookup of it goes
// rule by rule.
Error loadDirIgnoresAt(IgnoreSet& set, int dirfd, std::string_view key);

// Compiles the rules of level `key` (not the root level) into
// set.level_matchers. A list that cannot be compiled is tried rule by rule.
// Error: OutOfMemory.
Error compileDirLevel(IgnoreSet& set, std::string_view key);

// Parses `text` and appends its rules to the list of directory `dir` (keyed
// by its normalised form), with the given rebase prefix. Error: OutOfMemory;
// the rules appended before it remain.
Error parseIgnoreText(IgnoreSet& set, std::string_view text, std::string_view dir, std::string_view rebase,
                      bool git_sourced);

}  // namespace prask
