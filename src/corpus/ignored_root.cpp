/*
 * Decides what may be read when a walk's root lies inside a folder that git's own rules leave out,
 * and lets files in a repository's index override those rules elsewhere. The root's real path is
 * tested against the rules above it, and a root found ignored is turned into sets of tracked files
 * and folders, which buildIgnoreSet stores in the set. Path verdicts are then answered either from
 * those stored sets or from the index of the repository holding the path.
 */
#include "corpus/ignored_root.h"

#include <vector>

#include "common/path.h"
#include "corpus/git_sources.h"
#include "corpus/ignore_rule.h"
#include "corpus/root_walk.h"
#include "corpus/tree_file.h"
#include "system/io_layer.h"

namespace prask {
namespace {

// The real path's parent ("/" stays "/").
std::string_view parentOf(std::string_view path) {
    const size_t slash = path.rfind('/');
    // Covers both "/a" and "/", so climbing an absolute path ends at "/", which is what stops the
    // loop in repositoryTop.
    if (slash == std::string_view::npos || slash == 0) return path.substr(0, 1);
    return path.substr(0, slash);
}

// The nearest folder at or above the real path `real` that holds ".git".
std::optional<std::string_view> repositoryTop(GitFileReads& reads, std::string_view real) {
    // The result is a view into `real`, so it lasts only as long as the caller's string.
    for (std::string_view dir = real;; dir = parentOf(dir)) {
        if (hasGitDir(reads, dir)) return dir;
        if (dir == "/") return std::nullopt;
    }
}

// git's rules in the order they lose to each other: the excludes file,
// info/exclude, then the .gitignore of every folder from the top down to
// the root's parent, each based at its folder (paths below the top).
std::vector<IgnoreRule> rulesAbove(GitFileReads& reads, std::string_view top, std::string_view below) {
    std::vector<IgnoreRule> rules;
    appendRepoExcludeRules(reads, rules, top, {});
    // Starts with one empty level, the top itself. For below = "a/b/c" the levels become "", "a"
    // and "a/b"; the root's own .gitignore is not read here.
    std::vector<std::string_view> levels{{}};
    for (size_t slash = below.find('/'); slash != std::string_view::npos; slash = below.find('/', slash + 1)) {
        levels.push_back(below.substr(0, slash));
    }
    for (std::string_view level : levels) {
        const std::string dir = level.empty() ? std::string(top) : stringOrThrow(joinPath(top, level));
        const std::string file = stringOrThrow(joinPath(dir, ".gitignore"));
        if (std::optional<std::string> text = reads.text(file, kIgnoreFileLimit)) {
            appendIgnoreRules(rules, *text, level, {}, true);
        }
    }
    return rules;
}

}  // namespace

std::optional<IgnoredRoot> findIgnoredRoot(GitFileReads& reads, IoLayer& io, std::string_view root) {
    Result<std::string> real = io.realPath(std::string(root.empty() ? "." : root).c_str());
    if (!real) {
        throwIfOutOfMemory(real.error());
        return std::nullopt;
    }
    const std::optional<std::string_view> top = repositoryTop(reads, *real);
    // A root that is itself the top has no folder between it and the top to test.
    if (!top || *top == *real) return std::nullopt;
    // A top of "/" already ends in the separator: "/a/b" gives "a/b" by dropping one character,
    // while top "/r" with "/r/a/b" drops three.
    const std::string_view below = std::string_view(*real).substr(top->size() == 1 ? 1 : top->size() + 1);
    const std::vector<IgnoreRule> rules = rulesAbove(reads, *top, below);
    // Each folder from the top down: one that the rules leave out is never
    // entered by git, whatever rules below it say.
    for (size_t end = below.find('/');; end = below.find('/', end + 1)) {
        const std::string_view folder = below.substr(0, end);
        bool ignored = false;
        for (const IgnoreRule& rule : rules) {
            // No early exit: the last matching rule decides, so a later negated rule brings the
            // folder back.
            if (matchIgnoreRule(false, 0, rule, folder, true)) ignored = !rule.negated;
        }
        // `below` is the whole path to the root, even when a folder above it is the one ignored,
        // because trackedRootOf cuts index paths by it.
        if (ignored) return IgnoredRoot{std::string(*top), std::string(below)};
        if (end == std::string_view::npos) return std::nullopt;
    }
}

TrackedRoot trackedRootOf(GitFileReads& reads, const IgnoredRoot& ignored, std::string_view spelled) {
    TrackedRoot tracked;
    tracked.root = stripDotSlash(walkRootPath(spelled));
    const std::optional<std::vector<std::string>> paths = readIndexPaths(reads, ignored.top);
    // With no index paths both sets stay empty, so trackedVerdict ignores everything below this
    // root.
    if (!paths) return tracked;
    for (std::string_view path : *paths) {
        // The slash test keeps siblings out: with below = "lib", "libx/a.h" shares the prefix but
        // is not inside.
        if (path.size() <= ignored.below.size() || !path.starts_with(ignored.below) ||
            path[ignored.below.size()] != '/') {
            continue;
        }
        path.remove_prefix(ignored.below.size() + 1);
        // "lib/a/b/c.h" under "lib" records the folders "a" and "a/b" and the file "a/b/c.h";
        // without the folders a walk would be refused entry on the way to the file.
        for (size_t slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', slash + 1)) {
            tracked.dirs.emplace(path.substr(0, slash));
        }
        tracked.files.emplace(path);
    }
    return tracked;
}

// The first stored root that holds the path decides. The result is nullopt when none does, and a
// non-empty root is not counted as below itself.
std::optional<IgnoreVerdict> trackedVerdict(const IgnoreSet& set, std::string_view path, bool is_dir) {
    const std::string_view normal = stripDotSlash(path);
    for (const TrackedRoot& tracked : set.tracked_roots) {
        std::string_view rest = normal;
        if (!tracked.root.empty()) {
            if (!isPathWithin(normal, tracked.root) || normal.size() == tracked.root.size()) continue;
            // The root "/" has no separator after it to remove.
            rest.remove_prefix(tracked.root == "/" ? 1 : tracked.root.size() + 1);
        } else if (rest.starts_with('/') || rest == ".." || rest.starts_with("../")) {
            continue;
        }
        const bool kept = is_dir ? tracked.dirs.contains(rest) : tracked.files.contains(rest);
        return kept ? IgnoreVerdict{} : IgnoreVerdict{true, true};
    }
    return std::nullopt;
}

namespace {

// The top of the repository that holds `path` and the path below it.
struct InRepository {
    std::string_view top;
    std::string_view below;
};

// Splits `path` at the repository's top: with prefix 3, "sub/a/b" gives "sub" and "a/b", while
// "sub" alone gives nullopt. The views may point into `path`, `set` or `storage`, so these must
// outlive the result.
std::optional<InRepository> locateInRepository(const IgnoreSet& set, std::string_view path, RepoBase repo,
                                               std::string& storage) {
    const std::string_view normal = stripDotSlash(path);
    if (repo.found) {
        if (repo.prefix == 0) return InRepository{{}, normal};
        if (normal.size() <= repo.prefix) return std::nullopt;
        return InRepository{normal.substr(0, repo.prefix), normal.substr(repo.prefix + 1)};
    }
    if (!set.search_repo) return std::nullopt;
    std::optional<std::string_view> below = pathFromAbove(set.top_rebase, normal, storage);
    if (!below) return std::nullopt;
    return InRepository{set.search_top, *below};
}

}  // namespace

// A tracked file, or a folder with tracked files below it, is kept whatever `rules` says.
// Otherwise `rules` stands, unless `in_tracked_only` is set, when anything the index lacks is
// ignored.
IgnoreVerdict trackedFilesVerdict(const IgnoreSet& set, std::string_view path, bool is_dir, RepoBase repo,
                                  bool in_tracked_only, IgnoreVerdict rules) {
    constexpr IgnoreVerdict kIgnored{true, true};
    std::string storage;
    const std::optional<InRepository> where = locateInRepository(set, path, repo, storage);
    if (!where) return in_tracked_only ? kIgnored : rules;
    const TrackedIndex& index = set.tracked_files->indexOf(*set.git_reads, where->top);
    if (!(is_dir ? index.holdsBelow(where->below) : index.tracks(where->below))) {
        return in_tracked_only ? kIgnored : rules;
    }
    // Inside a tracked-only folder the caller already passes the flag, so its subfolders are not
    // noted again.
    if (is_dir && !in_tracked_only) set.tracked_files->noteTrackedOnlyDir(stripDotSlash(path));
    return IgnoreVerdict{};
}

}  // namespace prask
