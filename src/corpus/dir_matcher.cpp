/*
 * Builds and consults the per-directory nodes of ignore rules that a multi-threaded walk chains
 * from each directory to its parent. While listing, a worker notes special names, and
 * dirMatcherForListing then either hands back the parent node or builds a new one from the noted
 * files. ListingRules is prepared once per directory with that node, the repository base and the
 * set's outer levels, and then judges the entries one by one. Nodes are finished before they are
 * returned as pointers to const, so threads can share them without locks.
 */
#include "corpus/dir_matcher.h"

#include <algorithm>
#include <new>

#include "common/path.h"
#include "corpus/git_sources.h"
#include "corpus/ignored_root.h"
#include "corpus/root_walk.h"
#include "corpus/tree_file.h"

namespace prask {

// A file that yields no text leaves the list as it was and still returns None; only a failed
// allocation is reported. New rules go to the end, which gives them precedence over those already
// in the list.
Error readIgnoreFileRules(std::vector<IgnoreRule>& rules, std::string_view file, std::string_view base,
                          bool git_sourced) {
    try {
        if (std::optional<std::string> text = readTreeFile(file, kIgnoreFileLimit)) {
            appendIgnoreRules(rules, *text, base, {}, git_sourced);
        }
        return Error::None;
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
}

namespace {

// The verdict of one node's own rules for `path`, if any applies.
std::optional<IgnoreVerdict> matchNode(const DirMatcher& node, bool fold, uint64_t min_slashes,
                                       std::string_view path, bool is_dir, RepoBase repo) {
    std::string_view dir = stripDotSlash(node.dir);
    // A node whose directory is shorter than the repository prefix lies above that repository, so
    // its git-sourced rules don't reach into it. With a prefix of 3 (repository "a/b"), the node
    // for "a" (1) drops them and the node for "a/b" (3) keeps them.
    bool skip_git = repo.found && dir.size() < repo.prefix;
    const std::optional<IgnoreMatcher>& compiled = node.slots[skip_git ? 1 : 0];
    // The compiled lookup knows no minimum depth, so the working directory's
    // node goes rule by rule when the walk root lies below it.
    if (!fold && compiled && !(dir.empty() && min_slashes != 0)) {
        // The compiled rules match relative to the node's directory. For dir "src",
        // "./src/gen/x.o" becomes "gen/x.o", while "srcs/x" fails the slash test and gets no
        // verdict.
        std::string_view rest = stripDotSlash(path);
        if (!dir.empty()) {
            if (rest.size() <= dir.size() || !rest.starts_with(dir) || rest[dir.size()] != '/') return std::nullopt;
            rest.remove_prefix(dir.size() + 1);
        }
        if (rest.empty()) return std::nullopt;
        std::optional<uint32_t> index = lookupIgnoreMatcher(*compiled, rest, is_dir);
        if (!index) return std::nullopt;
        // The index counts within the node's full rule list, even when the slot without git rules
        // gave it. A negated rule also yields a matched verdict, so it stops the search and outer
        // nodes can't ignore the path again.
        return IgnoreVerdict{!node.rules[*index].negated, true};
    }
    // Walking backwards makes the last rule that applies win: after "*.log" and then "!keep.log",
    // the path "keep.log" meets the negated rule first.
    for (auto it = node.rules.rbegin(); it != node.rules.rend(); ++it) {
        if (skip_git && it->git_sourced) continue;
        if (matchIgnoreRule(fold, min_slashes, *it, path, is_dir)) return IgnoreVerdict{!it->negated, true};
    }
    return std::nullopt;
}

// The node of a directory whose noted files `read` appends to a rule list
// (name, git-sourced, rules).
template <typename Read>
Result<DirMatcherRef> buildDirMatcher(const IgnoreSet& set, DirMatcherRef parent, std::string_view dir_path,
                                      NotedIgnoreFiles noted, Read read) {
    try {
        std::vector<IgnoreRule> rules;
        // A repository met below the working directory reads its own
        // excludes first, as git reads a nested repository: with its config.
        if (set.use_gitignore && noted.git && !stripDotSlash(dir_path).empty()) {
            // Reading order is precedence, lowest first: repository excludes, .gitignore, .ignore,
            // .rgignore. Moving one of these steps changes which rule wins.
            appendRepoExcludeRules(*set.git_reads, rules, dir_path, dir_path, set.options.skip_global_excludes,
                                   set.options.skip_repo_excludes);
        }
        if (set.use_gitignore && noted.gitignore) read(".gitignore", true, rules);
        if (set.use_dot_ignore && noted.ignore) read(".ignore", false, rules);
        if (set.use_dot_ignore && noted.rgignore) read(".rgignore", false, rules);
        bool holds_git = noted.git && set.use_gitignore;
        // Most of the chain stays short because a directory without rules adds no node. One that
        // holds ".git" gets a node even with no rules, since repo_node must be able to point at
        // it.
        if (rules.empty() && !holds_git) return parent;

        auto node = std::make_shared<DirMatcher>();
        node->parent = std::move(parent);
        // The list must be final from here on: the slots compiled below point into it, so growing
        // or shrinking it later would leave them dangling.
        node->rules = std::move(rules);
        node->rules.shrink_to_fit();
        node->dir = dir_path;
        node->holds_git = holds_git;
        // `parent` has been moved from by now, so the node's own member is read. The raw pointer
        // stays valid because it names this node or one that the parent chain keeps alive.
        node->repo_node = holds_git ? node.get() : node->parent != nullptr ? node->parent->repo_node : nullptr;
        std::string probe;
        appendWalkPath(probe, dir_path, "x");
        node->scope = extendRuleScope(node->parent != nullptr ? node->parent->scope : nullptr, dir_path, node->rules,
                                      probe);
        // A slot that cannot be compiled stays absent: evaluation goes rule by rule.
        if (auto all = compileIgnoreMatcher(node->rules, false)) node->slots[0] = std::move(*all);
        bool anyGit = std::any_of(node->rules.begin(), node->rules.end(),
                                  [](const IgnoreRule& rule) { return rule.git_sourced; });
        if (!anyGit) {
            node->slots[1] = node->slots[0];
        } else if (auto withoutGit = compileIgnoreMatcher(node->rules, true)) {
            node->slots[1] = std::move(*withoutGit);
        }
        return DirMatcherRef(std::move(node));
    } catch (const std::bad_alloc&) {
        return fail(Error::OutOfMemory);
    }
}

}  // namespace

Result<DirMatcherRef> loadDirMatcher(const IgnoreSet& set, DirMatcherRef parent, std::string_view open_path,
                                     std::string_view dir_path, NotedIgnoreFiles noted) {
    return buildDirMatcher(set, std::move(parent), dir_path, noted,
                           [&](std::string_view name, bool git_sourced, std::vector<IgnoreRule>& rules) {
                               // This runs inside buildDirMatcher's try block, so an allocation
                               // failure is thrown to be turned into an error there. The file is
                               // opened through `open_path`, but its rules are based at
                               // `dir_path`.
                               std::string file = stringOrThrow(joinChildPath(open_path, name));
                               throwIfOutOfMemory(readIgnoreFileRules(rules, file, dir_path, git_sourced));
                           });
}

Result<DirMatcherRef> loadDirMatcherAt(const IgnoreSet& set, DirMatcherRef parent, int dirfd,
                                       std::string_view dir_path, NotedIgnoreFiles noted) {
    return buildDirMatcher(set, std::move(parent), dir_path, noted,
                           [&](const char* name, bool git_sourced, std::vector<IgnoreRule>& rules) {
                               if (std::optional<std::string> text = readTreeFileAt(dirfd, name, kIgnoreFileLimit)) {
                                   appendIgnoreRules(rules, *text, dir_path, {}, git_sourced);
                               }
                           });
}

RepoBase repoBaseForPath(const IgnoreSet& set, const DirMatcher* node, std::string_view path) {
    RepoBase recorded = findRepoBase(set, path);
    if (node == nullptr || node->repo_node == nullptr) return recorded;
    uint64_t length = stripDotSlash(node->repo_node->dir).size();
    // Both candidates are prefixes of the same path, so the longer one is the nearer. A node at
    // "./a/b" (3) beats a recorded root "a" (1).
    return RepoBase{recorded.found ? std::max(length, recorded.prefix) : length, true};
}

void matchDirEntry(const DirMatcher* node, bool fold, uint64_t min_slashes, std::string_view path,
                   std::string_view name, bool is_dir, RepoBase repo, IgnoreVerdict& verdict) {
    // Merged scopes serve only case-sensitive matching. The chain function comes back here only
    // when `fold` is off, so the two calls can't loop.
    if (fold) {
        matchDirMatcherChain(node, fold, min_slashes, path, is_dir, repo, verdict);
        return;
    }
    if (node == nullptr) return;
    if (std::optional<IgnoreVerdict> decided = matchRuleScope(node->scope.get(), path, name, is_dir, repo, min_slashes)) {
        verdict = *decided;
    }
}

void matchDirMatcherChain(const DirMatcher* node, bool fold, uint64_t min_slashes, std::string_view path,
                          bool is_dir, RepoBase repo, IgnoreVerdict& verdict) {
    if (node == nullptr) return;
    // A path below the node's own directory: the merged rules answer at once.
    const std::string_view normal = stripDotSlash(path), dir = stripDotSlash(node->dir);
    if (!fold && (dir.empty() || (normal.size() > dir.size() && normal.starts_with(dir) && normal[dir.size()] == '/'))) {
        // Without a slash, rfind gives npos, and adding 1 wraps to 0, so the whole path is taken
        // as the name.
        matchDirEntry(node, fold, min_slashes, path, normal.substr(normal.rfind('/') + 1), is_dir, repo, verdict);
        return;
    }
    // Nearer directories override outer ones, so the first node (from the
    // nearest outwards) whose rules apply decides; outer nodes cannot change it.
    for (; node != nullptr; node = node->parent.get()) {
        if (std::optional<IgnoreVerdict> decided = matchNode(*node, fold, min_slashes, path, is_dir, repo)) {
            verdict = *decided;
            return;
        }
    }
}

void noteIgnoreFile(NotedIgnoreFiles& noted, std::string_view name, bool is_dir) {
    // Tested before the directory check because ".git" may be a directory or a plain file, whereas
    // a directory called ".gitignore" holds no rules.
    if (name == ".git") noted.git = true;
    if (is_dir) return;
    if (name == ".gitignore") noted.gitignore = true;
    else if (name == ".ignore") noted.ignore = true;
    else if (name == ".rgignore") noted.rgignore = true;
}

Result<DirMatcherRef> dirMatcherForListing(const IgnoreSet& set, DirMatcherRef parent, int dirfd,
                                           std::string_view dir_path, NotedIgnoreFiles noted) {
    // Both spellings are looked up, with and without the leading "./", so that files the set has
    // already read don't get a second node.
    if (set.options.skip_all_sources || !(noted.git || noted.gitignore || noted.ignore || noted.rgignore) ||
        set.loaded_dirs.contains(dir_path) || set.loaded_dirs.contains(stripDotSlash(dir_path))) {
        return parent;
    }
    Result<DirMatcherRef> built = loadDirMatcherAt(set, std::move(parent), dirfd, dir_path, noted);
    // Running out of descriptors looks like an absent file to the reader, so a node that was built
    // may lack rules and is given up. If building failed, its own error is returned instead.
    if (Error shortage = takeDescriptorShortage(); built && shortage != Error::None) return fail(shortage);
    return built;
}

void ListingRules::prepare(const IgnoreSet& set, const DirMatcher* node, std::string_view dir_path,
                           uint64_t root_depth) {
    set_ = &set;
    node_ = node;
    root_depth_ = root_depth;
    // What the rules need beyond an entry's own name is the same for every
    // entry: the repository base and the levels of rules above.
    appendWalkPath(prefix_, dir_path, {});
    // Order matters: the base is found from the prefix, and the levels are then collected from
    // both.
    repo_ = repoBaseForPath(set, node, prefix_);
    collectRuleLevels(set, prefix_, repo_, levels_);
    tracked_only_ = set.use_gitignore && set.tracked_files->inTrackedOnlyDir(stripDotSlash(dir_path));
}

std::string_view ListingRules::entryPath(std::string_view name) {
    path_.assign(prefix_).append(name);
    return path_;
}

// Needs an earlier prepare(), which sets set_. A verdict from the tracked roots is final;
// otherwise the walked nodes come first, then the set's levels, and withTrackedFiles has the last
// word on the outcome.
IgnoreVerdict ListingRules::verdict(std::string_view path, std::string_view name, bool is_dir) const {
    if (!set_->tracked_roots.empty()) {
        if (std::optional<IgnoreVerdict> tracked = trackedVerdict(*set_, path, is_dir)) return *tracked;
    }
    // A rule of the walked directories overrides the set's levels, which are
    // then not asked.
    IgnoreVerdict verdict;
    matchDirEntry(node_, set_->options.fold_case, root_depth_, path, name, is_dir, repo_, verdict);
    if (!verdict.matched) verdict = matchRuleLevels(*set_, levels_, path, is_dir, root_depth_);
    return withTrackedFiles(*set_, path, is_dir, repo_, tracked_only_, verdict);
}

}  // namespace prask
