#include "corpus/ignore_set.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <iterator>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "common/os_error.h"
#include "common/path.h"
#include "common/quoted_text.h"
#include "common/whole_file.h"
#include "corpus/git_sources.h"
#include "corpus/ignored_root.h"
#include "corpus/tree_file.h"
#include "system/diagnostics.h"
#include "system/path_diagnostic.h"

namespace prask {
namespace {

// The repository search looks this many levels above the working directory.
constexpr int kRepoSearchLevels = 63;

std::string_view withoutTrailingSlashes(std::string_view path) {
    while (path.ends_with('/')) path.remove_suffix(1);
    return path;
}

// Reads a file found in the tree and parses it into the level of `dir`;
// a file that cannot be read, or is empty, adds nothing.
void readIgnoreFileInto(IgnoreSet& set, const std::string& path, std::string_view dir, std::string_view rebase,
                        bool git_sourced) {
    if (std::optional<std::string> text = set.git_reads->text(path, kIgnoreFileLimit)) {
        throwIfOutOfMemory(parseIgnoreText(set, *text, dir, rebase, git_sourced));
    }
}

void readExtraFiles(IgnoreSet& set) {
    for (const std::string& path : set.options.extra_files) {
        Result<std::string> text = readWholeFile(path.c_str(), kIgnoreFileLimit, FileSource::Named);
        if (!text) {
            throwIfOutOfMemory(text.error());
            emitPathDiagnostic(path, osErrorText(text.error()));
            continue;
        }
        throwIfOutOfMemory(parseIgnoreText(set, *text, {}, {}, false));
    }
}

struct RepoSearch {
    bool in_repo = false;
    int levels = 0;               // how many ".." above the working directory the repository root is
    bool found_by_search = false; // found above the working directory, not through a root
    std::string top;              // the repository's top from the working directory ("" for it)
};

RepoSearch findRepository(GitFileReads& reads, const IgnoreOptions& options, std::span<const std::string_view> roots) {
    std::string up;
    for (int level = 0; level <= kRepoSearchLevels; ++level) {
        if (hasGitDir(reads, up)) return RepoSearch{true, level, true, up};
        up += up.empty() ? ".." : "/..";
    }
    if (options.git_rules_without_repo) return RepoSearch{true, 0, false, {}};
    for (std::string_view root : roots) {
        if (root == ".") continue;
        root = withoutTrailingSlashes(root);
        if (hasGitDir(reads, root)) return RepoSearch{true, 0, false, std::string(root)};
    }
    // A root inside a repository that lies below the working directory: the
    // folders between them are loaded with the set, the top among them.
    for (std::string_view root : roots) {
        root = stripDotSlash(withoutTrailingSlashes(root));
        if (root.starts_with('/') || root == ".." || root.starts_with("../")) continue;
        for (size_t slash = root.rfind('/'); slash != std::string_view::npos && slash > 0;
             slash = root.rfind('/', slash - 1)) {
            if (hasGitDir(reads, root.substr(0, slash))) return RepoSearch{true, 0, false, std::string(root.substr(0, slash))};
        }
    }
    return {};
}

// The components of the working directory's real path, or nullopt when it
// cannot be resolved.
std::optional<std::vector<std::string>> workingDirComponents(IgnoreSet& set) {
    Result<std::string> cwd = set.io->realPath(".");
    if (!cwd) {
        throwIfOutOfMemory(cwd.error());
        return std::nullopt;
    }
    std::vector<std::string> components;
    std::string_view rest = *cwd;
    while (!rest.empty()) {
        size_t slash = rest.find('/');
        std::string_view component = rest.substr(0, slash);
        if (!component.empty()) components.emplace_back(component);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    }
    return components;
}

// ".." k times, and the path from there down to the working directory: the
// rebase prefix of the rules of that ancestor's files.
std::pair<std::string, std::string> ancestorAndRebase(std::span<const std::string> components, size_t k) {
    std::string ancestor = "..";
    for (size_t i = 1; i < k; ++i) ancestor += "/..";
    std::string rebase;
    for (size_t i = components.size() - k; i < components.size(); ++i) {
        if (!rebase.empty()) rebase += '/';
        rebase += components[i];
    }
    return {std::move(ancestor), std::move(rebase)};
}

// The path from the top of a repository above the working directory down to
// it: the rebase prefix of the rules that speak of the whole repository.
// Empty when the top is the working directory or that path cannot be found.
std::string rebaseFromTop(IgnoreSet& set, const RepoSearch& repo) {
    if (!repo.found_by_search || repo.levels == 0) return {};
    std::optional<std::vector<std::string>> components = workingDirComponents(set);
    if (!components || components->size() < static_cast<size_t>(repo.levels)) return {};
    return ancestorAndRebase(*components, static_cast<size_t>(repo.levels)).second;
}

// The ignore files of every directory above the working directory, the
// farthest first, their anchored patterns rewritten relative to it.
void readParentFiles(IgnoreSet& set, const RepoSearch& repo) {
    std::optional<std::vector<std::string>> components = workingDirComponents(set);
    if (!components) return;
    for (size_t k = components->size(); k >= 1; --k) {
        const auto [ancestor, rebase] = ancestorAndRebase(*components, k);
        if (set.use_gitignore && repo.found_by_search && k <= static_cast<size_t>(repo.levels)) {
            readIgnoreFileInto(set, stringOrThrow(joinPath(ancestor, ".gitignore")), {}, rebase, true);
        }
        if (set.use_dot_ignore) {
            readIgnoreFileInto(set, stringOrThrow(joinPath(ancestor, ".ignore")), {}, rebase, false);
            readIgnoreFileInto(set, stringOrThrow(joinPath(ancestor, ".rgignore")), {}, rebase, false);
        }
    }
}

// Loads every directory strictly between the working directory and each
// root; the walks load the roots themselves when they list them.
void loadRootAncestors(IgnoreSet& set, std::span<const std::string_view> roots) {
    std::optional<std::string> cwd;
    for (std::string_view root : roots) {
        root = stripDotSlash(withoutTrailingSlashes(root));
        if (root.empty() || root == ".") continue;
        size_t from = 1;
        if (root.starts_with('/')) {
            if (!cwd) {
                Result<std::string> real = set.io->realPath(".");
                if (!real) throwIfOutOfMemory(real.error());
                cwd = real.value_or(std::string());
            }
            if (cwd->empty() || !root.starts_with(*cwd) || root.size() <= cwd->size() || root[cwd->size()] != '/') {
                continue;
            }
            from = cwd->size() + 1;
        }
        for (size_t p = root.find('/', from); p != std::string_view::npos; p = root.find('/', p + 1)) {
            std::string_view dir = root.substr(0, p);
            throwIfOutOfMemory(loadDirIgnores(set, dir, dir));
        }
    }
}

// Set once the run was told of the roots git's rules leave out: a run builds
// its sets from the same roots, some more than once (the load's fallback,
// the count's workers).
constinit std::atomic<bool> ignoredRootsNoted{false};

// The roots git's rules leave out hold only what git tracks there.
void collectTrackedRoots(IgnoreSet& set, std::span<const std::string_view> roots) {
    std::vector<std::string_view> ignored_roots;
    for (std::string_view root : roots) {
        if (std::optional<IgnoredRoot> ignored = findIgnoredRoot(*set.git_reads, *set.io, root)) {
            set.tracked_roots.push_back(trackedRootOf(*set.git_reads, *ignored, root));
            ignored_roots.push_back(root.empty() ? std::string_view(".") : root);
        }
    }
    if (ignored_roots.empty() || ignoredRootsNoted.exchange(true)) return;
    std::string shown;
    for (std::string_view root : ignored_roots) {
        emitDiagnostic({"prask: note: git's ignore rules leave out the root ", terminalSafePath(shown, root),
                        "; only the files git tracks there are read\n"});
    }
}

}  // namespace

Error parseIgnoreText(IgnoreSet& set, std::string_view text, std::string_view dir, std::string_view rebase,
                      bool git_sourced) {
    try {
        std::string_view key = stripDotSlash(dir);
        auto found = set.dir_rules.find(key);
        if (found == set.dir_rules.end()) found = set.dir_rules.emplace(std::string(key), std::vector<IgnoreRule>{}).first;
        appendIgnoreRules(found->second, text, dir, rebase, git_sourced);
        return Error::None;
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
}

namespace {

// The level `key` from the directory's files, each read by `read` (its name
// -> its text, or nullopt); `holdsGit` tells whether ".git" is there. With
// `compile` the level is also compiled into set.level_matchers.
template <typename Read, typename HoldsGit>
Error loadDirLevel(IgnoreSet& set, std::string_view key, bool compile, Read read, HoldsGit holdsGit) {
    if (set.options.skip_all_sources) return Error::None;
    try {
        key = stripDotSlash(key);
        if (set.loaded_dirs.contains(key)) return Error::None;
        // Only a directory that gave something is recorded: reading it again
        // gives nothing, while recording every directory would keep every
        // path of a walk (a deep tree's would fill memory).
        bool found = false;
        auto parse = [&](const char* name, bool git_sourced) {
            if (std::optional<std::string> text = read(name)) {
                throwIfOutOfMemory(parseIgnoreText(set, *text, key, {}, git_sourced));
                found = true;
            }
        };
        if (set.use_gitignore) {
            if (holdsGit()) {
                set.repo_roots.emplace(key);
                found = true;
                // A repository's own excludes come first in its top's level
                // (the working directory's were read with the set): git reads
                // a nested repository with its own config alone.
                if (!key.empty()) {
                    std::vector<IgnoreRule> excludes;
                    appendRepoExcludeRules(*set.git_reads, excludes, key, key, set.options.skip_global_excludes,
                                           set.options.skip_repo_excludes);
                    if (!excludes.empty()) {
                        std::vector<IgnoreRule>& rules = set.dir_rules[std::string(key)];
                        rules.insert(rules.end(), std::make_move_iterator(excludes.begin()),
                                     std::make_move_iterator(excludes.end()));
                    }
                }
            }
            parse(".gitignore", true);
        }
        if (set.use_dot_ignore) {
            parse(".ignore", false);
            parse(".rgignore", false);
        }
        if (found) set.loaded_dirs.emplace(key);
        return compile ? compileDirLevel(set, key) : Error::None;
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
}

}  // namespace

Error compileDirLevel(IgnoreSet& set, std::string_view key) {
    key = stripDotSlash(key);
    if (key.empty() || set.options.fold_case) return Error::None;
    auto level = set.dir_rules.find(key);
    if (level == set.dir_rules.end()) return Error::None;
    try {
        std::array<std::optional<IgnoreMatcher>, 2> slots;
        for (int slot = 0; slot < 2; ++slot) {
            Result<IgnoreMatcher> matcher = compileIgnoreMatcher(level->second, slot == 1);
            if (!matcher) {
                if (matcher.error() == Error::OutOfMemory) return Error::OutOfMemory;
                continue;
            }
            slots[slot] = std::move(*matcher);
        }
        auto found = set.level_matchers.find(key);
        if (found == set.level_matchers.end()) found = set.level_matchers.emplace(std::string(key), slots).first;
        else found->second = std::move(slots);
        return Error::None;
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
}

Error loadDirIgnores(IgnoreSet& set, std::string_view dir, std::string_view key) {
    return loadDirLevel(
        set, key, true,
        [&](const char* name) { return set.git_reads->text(stringOrThrow(joinChildPath(dir, name)), kIgnoreFileLimit); },
        [&] {
            std::string git = stringOrThrow(joinChildPath(dir, ".git"));
            struct stat status;
            return ::lstat(git.c_str(), &status) == 0;
        });
}

Error loadDirIgnoresAt(IgnoreSet& set, int dirfd, std::string_view key) {
    // The walks that load levels this way judge entries through merged rule
    // scopes, which never consult a level's compiled matcher.
    return loadDirLevel(
        set, key, false, [&](const char* name) { return readTreeFileAt(dirfd, name, kIgnoreFileLimit); },
        [&] {
            struct stat status;
            return ::fstatat(dirfd, ".git", &status, AT_SYMLINK_NOFOLLOW) == 0;
        });
}

Result<IgnoreSet> buildIgnoreSet(IoLayer& io, const IgnoreOptions& options, std::span<const std::string_view> roots) {
    try {
        IgnoreSet set;
        set.io = &io;
        set.git_reads = std::make_shared<GitFileReads>(&io);
        set.options = options;
        if (!options.skip_extra_files) readExtraFiles(set);
        if (options.skip_all_sources) return set;

        RepoSearch repo = findRepository(*set.git_reads, options, roots);
        set.use_gitignore = repo.in_repo && !options.skip_git_rules;
        set.use_dot_ignore = !options.skip_dot_ignore_files;

        // The excludes files speak of the whole repository, so with its top
        // above they are rebased onto the working directory as the top's
        // .gitignore is, and read before the ancestors' files, whose
        // .gitignore rules win over them as in git. They are git rules: a
        // nested repository reads its own. A repository found only as a
        // root has them read with the root's own files, based at it.
        const std::string rebase = set.use_gitignore ? rebaseFromTop(set, repo) : std::string();
        if (set.use_gitignore && repo.found_by_search) {
            set.search_repo = true;
            set.search_top = repo.top;
            set.top_rebase = rebase;
        }
        if (set.use_gitignore && repo.found_by_search && !options.skip_global_excludes) {
            std::string excludes = stringOrThrow(readGlobalExcludes(*set.git_reads, repo.top));
            if (!excludes.empty()) throwIfOutOfMemory(parseIgnoreText(set, excludes, {}, rebase, true));
        }
        const bool repo_excludes = set.use_gitignore && !options.skip_repo_excludes;
        const bool repo_above = repo.found_by_search && repo.levels > 0;
        if (repo_excludes && repo_above && !rebase.empty()) {
            throwIfOutOfMemory(readRepoExcludes(set, repo.top, {}, rebase));
        }
        if (!options.skip_parent_files) readParentFiles(set, repo);
        // A root that is a repository's top has its excludes read when the
        // walk lists it, as any repository's.
        if (repo_excludes && !repo_above) throwIfOutOfMemory(readRepoExcludes(set, {}, {}));
        throwIfOutOfMemory(loadDirIgnores(set, ".", {}));
        loadRootAncestors(set, roots);
        if (set.use_gitignore) collectTrackedRoots(set, roots);
        // Levels filled by more than one source (a root's info/exclude and
        // then its own files) are compiled again as they stand now.
        std::vector<std::string> keys;
        for (const auto& [key, rules] : set.dir_rules) keys.push_back(key);
        for (const std::string& key : keys) throwIfOutOfMemory(compileDirLevel(set, key));

        if (!options.fold_case) {
            auto rootLevel = set.dir_rules.find(std::string_view());
            if (rootLevel != set.dir_rules.end()) {
                for (int slot = 0; slot < 2; ++slot) {
                    Result<IgnoreMatcher> matcher = compileIgnoreMatcher(rootLevel->second, slot == 1);
                    if (!matcher) return fail(matcher.error());
                    set.root_matchers[slot] = std::move(*matcher);
                }
            }
        }
        return set;
    } catch (const std::bad_alloc&) {
        return fail(Error::OutOfMemory);
    }
}

Result<IgnoreSet> buildIgnoreSet(IoLayer& io, const IgnoreOptions& options, std::span<const std::string> roots) {
    try {
        std::vector<std::string_view> views(roots.begin(), roots.end());
        return buildIgnoreSet(io, options, std::span<const std::string_view>(views));
    } catch (const std::bad_alloc&) {
        return fail(Error::OutOfMemory);
    }
}

}  // namespace prask
