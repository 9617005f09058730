// The ignore rules of every directory level from a walk root down to one
// directory, merged so that judging an entry costs about the same however
// deep it lies: a few hash probes for the rules that name a literal base
// name, extension or path, plus the glob rules of the levels that have any.
//
// A level is one directory's list, based at that directory. Among levels the
// innermost one with an applying rule decides, and inside a level the
// highest-numbered applying rule, exactly as a compiled lookup of each level
// from the innermost outwards would decide. Git-sourced rules of levels
// above the entry's repository base are left out.
//
// A scope is immutable and shared: extending it for a subdirectory copies
// only the few trie nodes its new keys touch, so walker threads may hand
// scopes to each other and read them at once.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corpus/ignore_eval.h"
#include "corpus/ignore_matcher.h"
#include "corpus/ignore_rule.h"
#include "corpus/ignore_set.h"

namespace prask {

// One applying rule: its level (the length of the level's normalised
// directory, which grows with depth) and its index in that level's list.
struct ScopeRule {
    uint64_t level = 0;
    uint32_t index = 0;
    bool negated = false;
};

// Per key, the innermost rule of each kind: [git-sourced][directory-only].
struct ScopeSlots {
    std::optional<ScopeRule> rule[2][2];
};

// A persistent hash trie from byte strings to ScopeSlots: inserting makes a
// new root that shares every untouched node with the old one.
class ScopeTrie {
public:
    const ScopeSlots* find(std::string_view key) const;
    // Sets the slot of `rule`'s kind under `key`.
    ScopeTrie with(std::string_view key, bool git_sourced, bool dir_only, ScopeRule rule) const;
    bool empty() const { return root_ == nullptr; }

    struct Node;

private:
    std::shared_ptr<const Node> root_;
};

// The rules of one level that are tried one by one: its globs. The level of
// the working directory (an empty directory) keeps its whole list instead,
// compiled, since whether it may decide depends on the walk's minimum depth.
struct ScopeGlobs {
    ScopeGlobs() = default;
    ScopeGlobs(const ScopeGlobs&) = delete;  // `whole` points into `rules`
    ScopeGlobs& operator=(const ScopeGlobs&) = delete;

    std::shared_ptr<const ScopeGlobs> outer;  // the next level out that has any
    uint64_t level = 0;
    std::string dir;  // normalised
    std::vector<IgnoreRule> rules;
    std::vector<uint32_t> indices;  // ascending
    std::vector<GlobLiterals> literals;
    // The working directory's level: [0] all rules, [1] without the
    // git-sourced ones.
    std::optional<IgnoreMatcher> whole[2];
};

struct RuleScope {
    ScopeTrie names;       // literal base names
    ScopeTrie extensions;  // the bytes after "*."
    ScopeTrie paths;       // literal paths, keyed by the level's directory + "/" + pattern
    std::shared_ptr<const ScopeGlobs> globs;
};

using RuleScopeRef = std::shared_ptr<const RuleScope>;

// `parent` with the level of directory `dir` (as the walk spells it) added
// innermost. `child_probe` is the path of some entry of that directory: a
// level whose directory is not a proper ancestor of it can apply to nothing
// below, and is left out. Throws std::bad_alloc.
RuleScopeRef extendRuleScope(const RuleScopeRef& parent, std::string_view dir, std::span<const IgnoreRule> rules,
                             std::string_view child_probe);

// The verdict of the innermost level with an applying rule for `path` (whose
// last component is `name`), if any level has one. The path must lie below
// the directory of the scope's innermost level: an entry of the directory
// the scope was made for. Git-sourced rules of
// levels above `repo` are left out. `min_slashes` is the walk root's depth:
// the working directory's rules never decide about the root or above it.
std::optional<IgnoreVerdict> matchRuleScope(const RuleScope* scope, std::string_view path, std::string_view name,
                                            bool is_dir, RepoBase repo, uint64_t min_slashes);

// What a walk that loads each directory's ignore files into its IgnoreSet
// (loadDirIgnores) needs to judge the entries of one directory: the merged
// levels of the set from the root level down, and the entries' repository
// base. Each directory's is made from its parent's.
struct SetScope {
    RuleScopeRef scope;  // every level but the root level
    RepoBase repo;
    bool tracked_only = false;  // entered only for the files git tracks below it (tracked_files.h)
};

// For the entries of the walk root spelled `root` (see walkRootPath), whose
// own files the set has read. Throws std::bad_alloc.
SetScope rootSetScope(const IgnoreSet& set, std::string_view root);

// For the entries of directory `dir` (spelled as the walk spells it), an
// entry of the directory `parent` is for, once the set has read its files.
// Throws std::bad_alloc.
SetScope enterSetScope(const IgnoreSet& set, const SetScope& parent, std::string_view dir);

// The rules' verdict on an entry of the directory `scope` is for: that of
// matchAncestorRules, found through the merged levels (judgeWalkEntry adds
// the skipped names and the hidden-name rule).
IgnoreVerdict matchInSetScope(const IgnoreSet& set, const SetScope& scope, std::string_view path, bool is_dir,
                              std::string_view name);

}  // namespace prask
