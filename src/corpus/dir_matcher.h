// Per-directory ignore matchers for walks that run on several threads: the
// worker that lists a directory holding ignore files (or ".git") builds its
// DirMatcher, chained to the nearest enclosing directory's node; workers that
// later list subdirectories read the chain. Nodes are immutable once built and
// shared: a node lives as long as the last directory or child node that holds
// it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "corpus/ignore_eval.h"
#include "corpus/ignore_matcher.h"
#include "corpus/ignore_rule.h"
#include "corpus/ignore_set.h"
#include "corpus/rule_scope.h"

namespace prask {

struct DirMatcher {
    DirMatcher() = default;
    DirMatcher(const DirMatcher&) = delete;  // the slots point into `rules`
    DirMatcher& operator=(const DirMatcher&) = delete;

    std::shared_ptr<const DirMatcher> parent;  // the nearest enclosing directory that has a node
    std::vector<IgnoreRule> rules;             // the directory's own rules, in reading order, based at `dir`
    std::string dir;                           // the directory's path as the walk writes it
    // [0] all rules; [1] without the git-sourced ones. Absent when compiling
    // failed: the rules are then tried one by one.
    std::optional<IgnoreMatcher> slots[2];
    bool holds_git = false;  // the directory lists ".git" and git rules apply
    const DirMatcher* repo_node = nullptr;  // the nearest node, this one included, that holds_git
    RuleScopeRef scope;                     // the rules of this node and every node above it, merged
};

using DirMatcherRef = std::shared_ptr<const DirMatcher>;

// Which of the names the ignore engine cares about a directory listing held.
struct NotedIgnoreFiles {
    bool gitignore = false;  // ".gitignore"
    bool ignore = false;     // ".ignore"
    bool rgignore = false;   // ".rgignore"
    bool git = false;        // ".git", of any kind
};

// Notes `name` (an entry of a directory listing) when it is one of them.
void noteIgnoreFile(NotedIgnoreFiles& noted, std::string_view name, bool is_dir);

// Reads the noted ignore files of the directory opened as `open_path` and
// written by the walk as `dir_path`, and returns its node; or `parent` itself
// when the directory has no rules and holds no repository. Unreadable files
// add no rules. Error: OutOfMemory.
Result<DirMatcherRef> loadDirMatcher(const IgnoreSet& set, DirMatcherRef parent, std::string_view open_path,
                                     std::string_view dir_path, NotedIgnoreFiles noted);

// The same for a directory of a walk, open as `dirfd`: its files are read
// relative to it, and one that is a symbolic link is not followed.
Result<DirMatcherRef> loadDirMatcherAt(const IgnoreSet& set, DirMatcherRef parent, int dirfd,
                                       std::string_view dir_path, NotedIgnoreFiles noted);

// The node for the entries of a directory that a parallel walk lists, open
// as `dirfd` and spelled `dir_path`: `parent`, unless the directory holds
// noted ignore files (or ".git") that the set has not read itself, whose node
// it then builds. Errors: OutOfMemory, and running out of file descriptors
// while reading them (the node could lack rules).
Result<DirMatcherRef> dirMatcherForListing(const IgnoreSet& set, DirMatcherRef parent, int dirfd,
                                           std::string_view dir_path, NotedIgnoreFiles noted);

// Appends the rules of one ignore file, based at `base`; a file that cannot be
// read adds nothing. Error: OutOfMemory.
Error readIgnoreFileRules(std::vector<IgnoreRule>& rules, std::string_view file, std::string_view base,
                          bool git_sourced);

// The repository base of `path`: the nearer of the innermost node holding
// ".git" and the set's recorded repository roots.
RepoBase repoBaseForPath(const IgnoreSet& set, const DirMatcher* node, std::string_view path);

// The same for an entry of the directory whose node is `node` (or of a
// directory below it that has no node of its own), named `name`: the walks'
// form, whose cost does not grow with the length of the chain.
void matchDirEntry(const DirMatcher* node, bool fold, uint64_t min_slashes, std::string_view path,
                   std::string_view name, bool is_dir, RepoBase repo, IgnoreVerdict& verdict);

// Applies the chain ending at `node` to `path`, outer directories first and
// nearer ones overriding, on top of `verdict` (the set's verdict from
// matchAncestorRules). Git rules of nodes above `repo` are left out.
void matchDirMatcherChain(const DirMatcher* node, bool fold, uint64_t min_slashes, std::string_view path,
                          bool is_dir, RepoBase repo, IgnoreVerdict& verdict);

// What judges the entries of one directory that a walk on several threads
// lists: the directory's node (or the nearest one above it), the entries'
// repository base and the set's levels above them, found once for the
// directory. One worker's scratch, prepared again for every directory.
class ListingRules {
public:
    // For the entries of the directory spelled `dir_path`, whose node is
    // `node` (kept alive by the caller), under a root of `root_depth`
    // components. Throws std::bad_alloc.
    void prepare(const IgnoreSet& set, const DirMatcher* node, std::string_view dir_path, uint64_t root_depth);

    // The path of the entry `name` as the rules see it; valid until the next
    // call. Throws std::bad_alloc.
    std::string_view entryPath(std::string_view name);

    // The rules' verdict on the entry at `path` (from entryPath): the nearest
    // node's rule that applies, else the set's levels.
    IgnoreVerdict verdict(std::string_view path, std::string_view name, bool is_dir) const;

private:
    const IgnoreSet* set_ = nullptr;
    const DirMatcher* node_ = nullptr;
    uint64_t root_depth_ = 0;
    RepoBase repo_;
    bool tracked_only_ = false;  // the directory was entered only for the files git tracks below it
    std::vector<RuleLevel> levels_;
    std::string prefix_;  // the directory's path and a '/' ("" below "" and ".")
    std::string path_;
};

}  // namespace prask
