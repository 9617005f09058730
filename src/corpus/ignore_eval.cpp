#include "corpus/ignore_eval.h"

#include <algorithm>

#include "common/path.h"
#include "corpus/ignore_matcher.h"
#include "corpus/ignored_root.h"

namespace prask {

namespace {

std::string_view keyOf(const std::string& key) { return key; }
template <typename Value>
std::string_view keyOf(const std::pair<const std::string, Value>& entry) {
    return entry.first;
}

void matchLevel(const IgnoreSet& set, const RuleLevel& level, std::string_view path, bool is_dir,
                uint64_t min_slashes, IgnoreVerdict& verdict) {
    const std::vector<IgnoreRule>& rules = *level.rules;
    const std::optional<IgnoreMatcher>& compiled = set.root_matchers[level.skip_git ? 1 : 0];
    if (level.root && compiled && compiled->rules.size() == rules.size()) {
        // The compiled lookup knows no minimum depth; root-level rules are only
        // ever asked about entries below a walk root, which have that depth.
        if (std::optional<uint32_t> index = lookupIgnoreMatcher(*compiled, stripDotSlash(path), is_dir)) {
            verdict = IgnoreVerdict{!rules[*index].negated, true};
        }
        return;
    }
    if (!level.root && !set.options.fold_case) {
        auto compiled = set.level_matchers.find(level.key);
        if (compiled != set.level_matchers.end()) {
            const std::optional<IgnoreMatcher>& slot = compiled->second[level.skip_git ? 1 : 0];
            if (slot && slot->rules.data() == rules.data() && slot->rules.size() == rules.size()) {
                // Rules of a level are based at its directory: only what lies
                // below it is asked, relative to it.
                std::string_view rest = stripDotSlash(path);
                if (rest.size() <= level.key.size() || !rest.starts_with(level.key) || rest[level.key.size()] != '/') {
                    return;
                }
                rest.remove_prefix(level.key.size() + 1);
                if (std::optional<uint32_t> index = lookupIgnoreMatcher(*slot, rest, is_dir)) {
                    verdict = IgnoreVerdict{!rules[*index].negated, true};
                }
                return;
            }
        }
    }
    // The last applying rule wins, so search from the end.
    for (auto it = rules.rbegin(); it != rules.rend(); ++it) {
        if (level.skip_git && it->git_sourced) continue;
        if (matchIgnoreRule(set.options.fold_case, min_slashes, *it, path, is_dir)) {
            verdict = IgnoreVerdict{!it->negated, true};
            return;
        }
    }
}

// The level `key` when set.dir_rules has it.
std::optional<RuleLevel> levelOf(const IgnoreSet& set, std::string_view key, bool skip_git) {
    auto found = set.dir_rules.find(key);
    if (found == set.dir_rules.end()) return std::nullopt;
    return RuleLevel{key.empty(), skip_git, &found->second, found->first};
}

// Calls fn(key, p) for every key of `keys` that is the prefix normal[0, p) of
// `normal` with normal[p] == '/', in order of p. With fewer keys than the
// path has '/' bytes each key is tested against the path, which costs what
// the keys do; otherwise each prefix is looked up.
template <typename Keys, typename Fn>
void forEachAncestorKey(const Keys& keys, std::string_view normal, Fn&& fn) {
    if (keys.empty()) return;
    const size_t slashes = static_cast<size_t>(std::count(normal.begin(), normal.end(), '/'));
    if (keys.size() >= slashes) {
        for (size_t p = normal.find('/'); p != std::string_view::npos; p = normal.find('/', p + 1)) {
            if (keys.contains(normal.substr(0, p))) fn(normal.substr(0, p), p);
        }
        return;
    }
    std::vector<std::string_view> found;
    for (const auto& entry : keys) {
        std::string_view key = keyOf(entry);
        if (normal.size() > key.size() && normal[key.size()] == '/' && normal.starts_with(key)) found.push_back(key);
    }
    std::sort(found.begin(), found.end(), [](std::string_view a, std::string_view b) { return a.size() < b.size(); });
    for (std::string_view key : found) fn(key, key.size());
}

}  // namespace

RepoBase findRepoBase(const IgnoreSet& set, std::string_view path) {
    if (set.repo_roots.empty()) return {};
    RepoBase base{0, set.repo_roots.contains(std::string_view())};
    forEachAncestorKey(set.repo_roots, stripDotSlash(path), [&](std::string_view, size_t p) { base = RepoBase{p, true}; });
    return base;
}

void matchDirRules(const IgnoreSet& set, std::string_view key, std::string_view path, bool is_dir,
                   uint64_t min_slashes, IgnoreVerdict& verdict, bool skip_git) {
    if (std::optional<RuleLevel> level = levelOf(set, key, skip_git)) {
        matchLevel(set, *level, path, is_dir, min_slashes, verdict);
    }
}

IgnoreVerdict matchAncestorRules(const IgnoreSet& set, std::string_view path, bool is_dir, uint64_t min_slashes,
                                 RepoBase repo) {
    IgnoreVerdict verdict;
    matchDirRules(set, {}, path, is_dir, min_slashes, verdict, repo.found && repo.prefix > 0);
    forEachAncestorKey(set.dir_rules, stripDotSlash(path), [&](std::string_view key, size_t p) {
        matchDirRules(set, key, path, is_dir, min_slashes, verdict, repo.found && p < repo.prefix);
    });
    return verdict;
}

void collectRuleLevels(const IgnoreSet& set, std::string_view child_prefix, RepoBase repo,
                       std::vector<RuleLevel>& levels) {
    // The same levels matchAncestorRules visits for any path child_prefix + name.
    levels.clear();
    if (std::optional<RuleLevel> level = levelOf(set, {}, repo.found && repo.prefix > 0)) levels.push_back(*level);
    forEachAncestorKey(set.dir_rules, stripDotSlash(child_prefix), [&](std::string_view key, size_t p) {
        if (std::optional<RuleLevel> level = levelOf(set, key, repo.found && p < repo.prefix)) levels.push_back(*level);
    });
}

IgnoreVerdict matchRuleLevels(const IgnoreSet& set, std::span<const RuleLevel> levels, std::string_view path,
                              bool is_dir, uint64_t min_slashes) {
    IgnoreVerdict verdict;
    for (const RuleLevel& level : levels) matchLevel(set, level, path, is_dir, min_slashes, verdict);
    return verdict;
}

bool isPathIgnored(const IgnoreSet& set, std::string_view path, bool is_dir, std::string_view name, bool invert,
                   bool allow_hidden) {
    std::optional<IgnoreVerdict> tracked = trackedVerdict(set, path, is_dir);
    const RepoBase repo = findRepoBase(set, path);
    IgnoreVerdict verdict = tracked ? *tracked
                                    : withTrackedFiles(set, path, is_dir, repo, false,
                                                       matchAncestorRules(set, path, is_dir, set.root_depth, repo));
    if (verdict.ignored && verdict.matched) return !invert;
    if (name.empty() || name[0] != '.') return false;
    return !set.options.show_hidden && !allow_hidden && !verdict.matched;
}

}  // namespace prask
