// Whether the rules of an IgnoreSet drop one path met during a walk. Levels
// are evaluated from the root level down to the path's parent directory, and
// the last rule that applies decides: a plain rule ignores, a negated one
// keeps. A directory's own rules never decide about the directory itself. Git
// rules of levels above the innermost repository holding the path are left
// out, so an outer .gitignore stops at a nested repository while outer
// .ignore and .rgignore files still apply.
//
// Evaluation only reads the set: any number of walker threads may evaluate at
// once.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "corpus/ignore_set.h"

namespace prask {

// The running verdict: every applying rule overwrites it. A path is dropped
// when both are set.
struct IgnoreVerdict {
    bool ignored = false;
    bool matched = false;
};

// The innermost repository directory holding a path, as the length of the
// path's prefix that names it; `prefix` 0 with `found` is the working
// directory.
struct RepoBase {
    uint64_t prefix = 0;
    bool found = false;
};

// The longest directory of `repo_roots` that is a proper ancestor of `path`
// (the empty key standing for the working directory); `prefix` counts bytes of
// the path without a leading "./".
RepoBase findRepoBase(const IgnoreSet& set, std::string_view path);

// Applies the rules of level `key` to `path`, overwriting `verdict` when one
// applies; git rules are left out when `skip_git`.
void matchDirRules(const IgnoreSet& set, std::string_view key, std::string_view path, bool is_dir,
                   uint64_t min_slashes, IgnoreVerdict& verdict, bool skip_git);

// The verdict of the root level and of every proper ancestor level of
// `path`. `min_slashes` is the walk root's depth: rules without a base
// directory never apply to the root or to anything above it.
IgnoreVerdict matchAncestorRules(const IgnoreSet& set, std::string_view path, bool is_dir, uint64_t min_slashes,
                                 RepoBase repo);

// One level of set.dir_rules that applies to the entries of a directory.
struct RuleLevel {
    bool root = false;  // the root level (its compiled matchers may answer)
    bool skip_git = false;
    const std::vector<IgnoreRule>* rules = nullptr;
    std::string_view key;  // the level's directory, "" for the root level
};

// What matchAncestorRules looks up for any entry of one directory, looked up
// once: the levels that exist among the root level and the entries' proper
// ancestors, outermost first. `child_prefix` is the directory's path with a
// '/' after it ("" for the root of the walk, "." included); `repo` is the
// entries' repository base. Replaces what `levels` held.
void collectRuleLevels(const IgnoreSet& set, std::string_view child_prefix, RepoBase repo,
                       std::vector<RuleLevel>& levels);

// matchAncestorRules for an entry of the directory the levels were collected
// for.
IgnoreVerdict matchRuleLevels(const IgnoreSet& set, std::span<const RuleLevel> levels, std::string_view path,
                              bool is_dir, uint64_t min_slashes);

// The set's verdict on `path` (whose last component is `name`), with the
// hidden-name rule: a name beginning with '.' is ignored unless `show_hidden`
// or `allow_hidden` is set or a negated rule matched it. `invert` flips the
// answer for paths the rules ignore. The sequential walk passes both flags off.
bool isPathIgnored(const IgnoreSet& set, std::string_view path, bool is_dir, std::string_view name,
                   bool invert = false, bool allow_hidden = false);

}  // namespace prask
