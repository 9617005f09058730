/*
 * Merges the ignore rules of nested directories into one scope per directory and judges walk
 * entries against it. rootSetScope and enterSetScope add levels through extendRuleScope, which
 * sorts each rule into a hash trie or the level's glob list. matchInSetScope asks for a tracked
 * verdict first, then the merged levels through matchRuleScope, then the root level if none of
 * them decided. Levels must be added from the outermost inwards, because a later insertion under
 * the same key and kind replaces the earlier one. Finished scopes are shared through pointers to
 * const, so a change always starts from a copy.
 */
#include "corpus/rule_scope.h"

#include <functional>
#include <new>

#include "common/path.h"
#include "corpus/glob_match.h"
#include "corpus/ignored_root.h"
#include "corpus/root_walk.h"

namespace prask {

// A leaf holds a few keys; once it holds more it becomes an inner node that
// spreads them over 16 children by the next 4 bits of their hashes.
struct ScopeTrie::Node {
    // The full hash is kept so that a split can spread the keys without hashing them again, and a
    // lookup compares strings only when the hashes agree.
    struct Entry {
        size_t hash;
        std::string key;
        ScopeSlots slots;
    };
    std::array<std::shared_ptr<const Node>, 16> children;
    std::vector<Entry> entries;
    // An inner node has no entries of its own; a null child means that no key has those bits.
    bool inner = false;
};

namespace {

constexpr size_t kLeafEntries = 8;
// A leaf reached at shift 60 is never split, as 60 + 4 is 64, so branch is called with a shift of
// 56 at most.
constexpr unsigned kHashBits = 64;

size_t hashKey(std::string_view key) { return std::hash<std::string_view>{}(key); }

// For hash 0x2A7, shift 0 gives child 7 and shift 4 gives child 10.
unsigned branch(size_t hash, unsigned shift) { return static_cast<unsigned>((hash >> shift) & 15); }

using NodeRef = std::shared_ptr<const ScopeTrie::Node>;

// Returns a replacement for `node` and leaves `node` itself untouched; null stands for an empty
// subtree. Only the nodes on the way to the key are copied, the rest being shared by pointer.
NodeRef insert(const ScopeTrie::Node* node, unsigned shift, size_t hash, std::string_view key, bool git_sourced,
               bool dir_only, ScopeRule rule) {
    auto copy = node != nullptr ? std::make_shared<ScopeTrie::Node>(*node) : std::make_shared<ScopeTrie::Node>();
    if (copy->inner) {
        NodeRef& child = copy->children[branch(hash, shift)];
        child = insert(child.get(), shift + 4, hash, key, git_sourced, dir_only, rule);
        return copy;
    }
    for (ScopeTrie::Node::Entry& entry : copy->entries) {
        if (entry.hash == hash && entry.key == key) {
            // Overwriting is what lets the later rule win: of two rules with the same key and kind
            // at indexes 2 and 5 of one level, 5 stays, and a deeper level added afterwards
            // replaces both.
            entry.slots.rule[git_sourced][dir_only] = rule;
            return copy;
        }
    }
    ScopeTrie::Node::Entry& added = copy->entries.emplace_back(ScopeTrie::Node::Entry{hash, std::string(key), {}});
    added.slots.rule[git_sourced][dir_only] = rule;
    // Keys whose hashes agree in every bit stay together in one leaf.
    if (copy->entries.size() <= kLeafEntries || shift + 4 >= kHashBits) return copy;
    // The ninth key splits the leaf. If all nine share these 4 bits they land in one oversized
    // child, which is split by the next new key that reaches it.
    auto split = std::make_shared<ScopeTrie::Node>();
    split->inner = true;
    for (ScopeTrie::Node::Entry& entry : copy->entries) {
        NodeRef& child = split->children[branch(entry.hash, shift)];
        // Casting const away is allowed here because each child was created non-const in this same
        // loop and nothing else refers to it yet.
        auto leaf = child != nullptr ? std::const_pointer_cast<ScopeTrie::Node>(child)
                                     : std::make_shared<ScopeTrie::Node>();
        leaf->entries.push_back(std::move(entry));
        child = std::move(leaf);
    }
    return split;
}

// Takes the slots of `key` that apply: directory-only ones only for a
// directory, git-sourced ones only when their level is not above the
// repository base. The innermost, then highest-numbered, rule wins.
void takeSlots(const ScopeTrie& trie, std::string_view key, bool is_dir, RepoBase repo,
               std::optional<ScopeRule>& best) {
    const ScopeSlots* slots = trie.find(key);
    if (slots == nullptr) return;
    for (int git = 0; git < 2; ++git) {
        for (int dir = 0; dir < 2; ++dir) {
            const std::optional<ScopeRule>& rule = slots->rule[git][dir];
            if (!rule || (dir && !is_dir)) continue;
            // A level equal to the base still counts: prefix 3 drops level 1 and keeps level 3.
            // Storing just the innermost rule of a kind loses nothing, since a base that rules it
            // out rules out the ones further out too.
            if (git && repo.found && rule->level < repo.prefix) continue;
            if (!best || rule->level > best->level || (rule->level == best->level && rule->index > best->index)) {
                best = rule;
            }
        }
    }
}

}  // namespace

// The result points into a trie node, so it is valid only while some trie that shares the node is
// alive.
const ScopeSlots* ScopeTrie::find(std::string_view key) const {
    const size_t hash = hashKey(key);
    const Node* node = root_.get();
    for (unsigned shift = 0; node != nullptr; shift += 4) {
        if (!node->inner) {
            for (const Node::Entry& entry : node->entries) {
                if (entry.hash == hash && entry.key == key) return &entry.slots;
            }
            return nullptr;
        }
        node = node->children[branch(hash, shift)].get();
    }
    return nullptr;
}

ScopeTrie ScopeTrie::with(std::string_view key, bool git_sourced, bool dir_only, ScopeRule rule) const {
    ScopeTrie trie;
    trie.root_ = insert(root_.get(), 0, hashKey(key), key, git_sourced, dir_only, rule);
    return trie;
}

// Returns `parent` itself when there is nothing to add, so directories without rules share one
// scope.
RuleScopeRef extendRuleScope(const RuleScopeRef& parent, std::string_view dir, std::span<const IgnoreRule> rules,
                             std::string_view child_probe) {
    const std::string_view base = stripDotSlash(dir);
    const std::string_view probe = stripDotSlash(child_probe);
    // The byte after the base must be a slash: base "a/b" accepts "a/b/x" but not "a/bc/x".
    const bool below = base.empty() || (probe.size() > base.size() && probe.starts_with(base) && probe[base.size()] == '/');
    if (rules.empty() || !below) return parent;

    // Copies three trie roots and one list pointer, not the tries themselves.
    auto scope = parent != nullptr ? std::make_shared<RuleScope>(*parent) : std::make_shared<RuleScope>();
    auto globs = std::make_shared<ScopeGlobs>();
    globs->level = base.size();
    globs->dir = base;
    // The rules must be in place before the matchers are compiled below, and must not move
    // afterwards.
    globs->rules.assign(rules.begin(), rules.end());
    if (base.empty()) {
        for (int slot = 0; slot < 2; ++slot) {
            Result<IgnoreMatcher> matcher = compileIgnoreMatcher(globs->rules, slot == 1);
            if (!matcher) throw std::bad_alloc();
            globs->whole[slot] = std::move(*matcher);
        }
    } else {
        std::string path;
        for (uint32_t i = 0; i < globs->rules.size(); ++i) {
            const IgnoreRule& rule = globs->rules[i];
            // The directories above one entry are prefixes of each other, so their lengths order
            // them by depth: "a" is 1, "a/b" is 3.
            const ScopeRule at{base.size(), i, rule.negated};
            const std::string_view pattern = rule.pattern;
            // The kinds a compiled matcher looks up by hashing; the rest is
            // tried one by one.
            if (!hasGlobByte(pattern)) {
                if (!rule.match_path) {
                    scope->names = scope->names.with(pattern, rule.git_sourced, rule.dir_only, at);
                } else {
                    // In "src" the pattern "gen/out" gets the key "src/gen/out", which is looked
                    // up with the entry's whole normalised path.
                    path.assign(base).push_back('/');
                    path.append(pattern);
                    scope->paths = scope->paths.with(path, rule.git_sourced, rule.dir_only, at);
                }
                continue;
            }
            // "*.o" is stored under "o". "*.tar.gz" stays a glob, because the lookup asks only for
            // what follows the last dot of a name.
            if (!rule.match_path && pattern.size() > 2 && pattern.starts_with("*.")) {
                const std::string_view extension = pattern.substr(2);
                if (!hasGlobByte(extension) && extension.find('.') == std::string_view::npos) {
                    scope->extensions = scope->extensions.with(extension, rule.git_sourced, rule.dir_only, at);
                    continue;
                }
            }
            // `indices` and `literals` run in parallel: the same position in both describes the
            // same rule.
            globs->indices.push_back(i);
            globs->literals.push_back(globLiterals(pattern));
        }
    }
    if (base.empty() || !globs->indices.empty()) {
        // The outer chain has to be saved before the next line replaces it.
        globs->outer = scope->globs;
        scope->globs = std::move(globs);
    }
    return scope;
}

namespace {

// The working directory's level, as its compiled lookup (or, below a root
// that lies deeper, rule by rule with the minimum depth) decides.
std::optional<ScopeRule> matchWholeLevel(const ScopeGlobs& level, std::string_view path, std::string_view normal,
                                         bool is_dir, bool skip_git, uint64_t min_slashes) {
    if (min_slashes == 0) {
        if (normal.empty()) return std::nullopt;
        // The index is applied to the full list, whichever of the two matchers gave it.
        std::optional<uint32_t> index = lookupIgnoreMatcher(*level.whole[skip_git ? 1 : 0], normal, is_dir);
        if (!index) return std::nullopt;
        return ScopeRule{0, *index, level.rules[*index].negated};
    }
    // Goes from the last rule to the first, so the first hit is the highest-numbered one.
    for (size_t i = level.rules.size(); i-- > 0;) {
        const IgnoreRule& rule = level.rules[i];
        if (skip_git && rule.git_sourced) continue;
        if (matchIgnoreRule(false, min_slashes, rule, path, is_dir)) {
            return ScopeRule{0, static_cast<uint32_t>(i), rule.negated};
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<IgnoreVerdict> matchRuleScope(const RuleScope* scope, std::string_view path, std::string_view name,
                                            bool is_dir, RepoBase repo, uint64_t min_slashes) {
    if (scope == nullptr) return std::nullopt;
    const std::string_view normal = stripDotSlash(path);
    std::optional<ScopeRule> best;
    if (!scope->names.empty()) takeSlots(scope->names, name, is_dir, repo, best);
    if (!scope->paths.empty()) takeSlots(scope->paths, normal, is_dir, repo, best);
    const size_t dot = name.rfind('.');
    if (!scope->extensions.empty() && dot != std::string_view::npos && dot != 0 && dot + 1 < name.size()) {
        takeSlots(scope->extensions, name.substr(dot + 1), is_dir, repo, best);
    }
    // Levels come innermost first: once one cannot beat the best rule, none
    // further out can.
    for (const ScopeGlobs* level = scope->globs.get(); level != nullptr; level = level->outer.get()) {
        // An equal level is still examined, since one of its globs may have a higher index than
        // the rule found by hashing.
        if (best && level->level < best->level) break;
        const bool skip_git = repo.found && level->level < repo.prefix;
        if (level->dir.empty()) {
            if (!best) best = matchWholeLevel(*level, path, normal, is_dir, skip_git, min_slashes);
            break;
        }
        if (normal.size() <= level->dir.size()) break;  // not below it, against the contract
        // For level "a/b" and path "a/b/c/d" this leaves "c/d", the form that patterns matched by
        // path are written in.
        const std::string_view rest = normal.substr(level->dir.size() + 1);
        bool found = false;
        for (size_t g = level->indices.size(); g-- > 0;) {
            const uint32_t index = level->indices[g];
            // With a best index of 4 at this level, globs 7 and 5 are tried and glob 3 ends the
            // search.
            if (best && best->level == level->level && index <= best->index) break;
            const IgnoreRule& rule = level->rules[index];
            if ((skip_git && rule.git_sourced) || (rule.dir_only && !is_dir)) continue;
            const std::string_view text = rule.match_path ? rest : name;
            if (mayMatch(level->literals[g], text) && globMatch(rule.pattern, text)) {
                best = ScopeRule{level->level, index, rule.negated};
                found = true;
                break;
            }
        }
        if (found) break;
    }
    if (!best) return std::nullopt;
    // A negated rule also decides: it gives a verdict with false in front, not nullopt, so the
    // root level is not asked.
    return IgnoreVerdict{!best->negated, true};
}

namespace {

// The path of an entry of directory `dir`, for what depends only on the directory.
std::string childProbe(std::string_view dir) {
    // The name "x" is arbitrary; extendRuleScope only checks the directory part in front of it.
    std::string probe;
    appendWalkPath(probe, dir, "x");
    return probe;
}

}  // namespace

SetScope rootSetScope(const IgnoreSet& set, std::string_view root) {
    const std::string probe = childProbe(root);
    SetScope scope;
    std::vector<RuleLevel> levels;
    collectRuleLevels(set, probe, {}, levels);
    for (const RuleLevel& level : levels) {
        // The root level is left out because rulesInSetScope asks it separately. Each result
        // becomes the parent of the next level.
        if (!level.root) scope.scope = extendRuleScope(scope.scope, level.key, *level.rules, probe);
    }
    scope.repo = findRepoBase(set, probe);
    return scope;
}

SetScope enterSetScope(const IgnoreSet& set, const SetScope& parent, std::string_view dir) {
    const std::string_view key = stripDotSlash(dir);
    SetScope scope = parent;
    if (key.empty()) return scope;
    if (auto level = set.dir_rules.find(key); level != set.dir_rules.end()) {
        scope.scope = extendRuleScope(parent.scope, key, level->second, childProbe(dir));
    }
    // A nested repository replaces the outer base: at "lib/x" the prefix becomes 5, and
    // git-sourced rules of shorter levels stop applying from here down.
    if (set.repo_roots.contains(key)) scope.repo = RepoBase{key.size(), true};
    // Once set, this holds for everything below. `tracked_files` is dereferenced only when
    // `use_gitignore` is set, so it must be non-null then.
    scope.tracked_only = parent.tracked_only || (set.use_gitignore && set.tracked_files->inTrackedOnlyDir(key));
    return scope;
}

namespace {

IgnoreVerdict rulesInSetScope(const IgnoreSet& set, const SetScope& scope, std::string_view path, bool is_dir,
                              std::string_view name) {
    // The tries compare exact bytes and would miss names that differ only in case, so the merged
    // scope is not used here.
    if (set.options.fold_case) {  // folding goes rule by rule
        return matchAncestorRules(set, path, is_dir, set.root_depth, findRepoBase(set, path));
    }
    // Every merged level lies inside the root level, so the root level is
    // asked only when none of them decides.
    if (std::optional<IgnoreVerdict> decided =
            matchRuleScope(scope.scope.get(), path, name, is_dir, scope.repo, set.root_depth)) {
        return *decided;
    }
    IgnoreVerdict verdict;
    // The root level has length 0, so the usual test of level against prefix becomes prefix > 0.
    matchDirRules(set, {}, path, is_dir, set.root_depth, verdict, scope.repo.found && scope.repo.prefix > 0);
    return verdict;
}

}  // namespace

IgnoreVerdict matchInSetScope(const IgnoreSet& set, const SetScope& scope, std::string_view path, bool is_dir,
                              std::string_view name) {
    // A tracked verdict ends the matter before any rule is looked at; otherwise the rules' verdict
    // still passes through withTrackedFiles.
    if (!set.tracked_roots.empty()) {
        if (std::optional<IgnoreVerdict> tracked = trackedVerdict(set, path, is_dir)) return *tracked;
    }
    const IgnoreVerdict rules = rulesInSetScope(set, scope, path, is_dir, name);
    return withTrackedFiles(set, path, is_dir, scope.repo, scope.tracked_only, rules);
}

}  // namespace prask
