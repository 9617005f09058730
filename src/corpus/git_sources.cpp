/*
 * Locates a repository's git directory and reads from it the exclude rules and the tracked paths.
 * Most lookups start at gitDirOf, which resolves ".git" as a directory or a file; commonDirOf then
 * leads from a worktree's directory to the shared one, where the config and info/exclude are read,
 * while the index comes from the worktree's own directory. readRepoExcludes follows ".git" and
 * "commondir" itself and feeds an IgnoreSet rather than a rule list. A missing file ends in an
 * empty result, not an error. Helpers let std::bad_alloc through, and the functions returning
 * Error or Result turn it into OutOfMemory.
 */
#include "corpus/git_sources.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <new>

#include "common/bytes.h"
#include "common/os_error.h"
#include "common/path.h"
#include "corpus/git_index.h"
#include "corpus/ignore_set.h"
#include "corpus/tree_file.h"

namespace prask {
namespace {

// "<dir>/<name>", or the bare name for the working directory ("" or ".").
std::string childOf(std::string_view dir, std::string_view name) { return stringOrThrow(joinChildPath(dir, name)); }

// The result is a view into `text`, so the string read from the file must outlive it. "gitdir:
// /a\r\n" gives "gitdir: /a"; text without a line feed is taken whole, since substr accepts npos.
std::string_view firstLine(std::string_view text) {
    std::string_view line = text.substr(0, text.find('\n'));
    while (line.ends_with('\r')) line.remove_suffix(1);
    return line;
}

// Strips only the space character; a tab at either end stays part of the path.
std::string_view trimSpaces(std::string_view text) {
    while (text.starts_with(' ')) text.remove_prefix(1);
    while (text.ends_with(' ')) text.remove_suffix(1);
    return text;
}

std::string_view skipBlanks(std::string_view text) {
    while (!text.empty() && isBlank(byteAt(text, 0))) text.remove_prefix(1);
    return text;
}

std::string_view trimTrailingBlanks(std::string_view text) {
    while (!text.empty() && isBlank(byteAt(text, text.size() - 1))) text.remove_suffix(1);
    return text;
}

// The excludes file named in the configuration file at `path`, if any.
std::optional<std::string> excludesFileOf(GitFileReads& reads, const std::string& path,
                                          std::optional<std::string_view> home) {
    std::optional<std::string> config = reads.text(path, kIgnoreFileLimit);
    if (!config) return std::nullopt;
    // `value` is a view into `config`, which dies on return; expandTilde builds a new string from
    // it before that.
    std::optional<std::string_view> value = findExcludesFile(*config);
    if (!value) return std::nullopt;
    return stringOrThrow(expandTilde(home, *value));
}

// `path` as seen from the working directory, where it is written relative
// to `from`.
std::string seenFrom(std::string_view from, std::string_view path) {
    // "/x/y" stays as it is, while "../x" seen from "repo" becomes a path below "repo", so it can
    // be opened without changing directory.
    if (path.starts_with('/')) return std::string(path);
    return childOf(from, path);
}

// Keeps unset (nullopt) apart from set but empty (an empty view). The view points into the process
// environment, so it holds only until that variable is changed.
std::optional<std::string_view> environmentValue(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string_view(value);
}

}  // namespace

bool hasGitDir(GitFileReads& reads, std::string_view dir) {
    constexpr size_t kPathBuffer = 512;
    // sizeof counts the terminating NUL, so "/.git" takes 6: a `dir` of 506 bytes still passes and
    // one of 507 is refused before anything is opened.
    if (dir.size() + sizeof "/.git" > kPathBuffer) return false;
    std::string path = dir.empty() ? std::string(".git") : std::string(dir) + "/.git";
    if (reads.opensAsDirectory(path)) return true;
    return reads.text(path, kGitFileLimit).has_value();
}

Error readRepoExcludes(IgnoreSet& set, std::string_view dir, std::string_view key, std::string_view rebase) {
    try {
        // `set.git_reads` must be non-null here; it is dereferenced without a test.
        GitFileReads& reads = *set.git_reads;
        std::string gitPath = childOf(dir, ".git");
        std::string excludes;
        if (reads.opensAsDirectory(gitPath)) {
            excludes = stringOrThrow(joinPath(gitPath, "info/exclude"));
        } else {
            std::optional<std::string> gitFile = reads.text(gitPath, kGitFileLimit);
            // No readable ".git" simply means no rules to add, so this and the later early returns
            // report success and leave the set as it was.
            if (!gitFile) return Error::None;
            std::string_view line = firstLine(*gitFile);
            constexpr std::string_view kGitdir = "gitdir: ";
            if (!line.starts_with(kGitdir)) return Error::None;
            std::string_view gitdir = trimSpaces(line.substr(kGitdir.size()));
            // Only a worktree's git directory names the common one; its info/exclude lives there.
            std::optional<std::string> commondir = reads.text(childOf(gitdir, "commondir"), kGitFileLimit);
            if (!commondir) return Error::None;
            std::string_view common = firstLine(*commondir);
            if (common.empty()) {
                excludes = "info/exclude";
            } else if (common.starts_with('.')) {
                // With gitdir "/r/.git/worktrees/w" and a commondir of "../..", this gives
                // "/r/.git/worktrees/w/../../info/exclude", which is the main repository's
                // /r/.git/info/exclude.
                excludes = stringOrThrow(joinPath(childOf(gitdir, common), "info/exclude"));
            } else {
                excludes = stringOrThrow(joinPath(common, "info/exclude"));
            }
        }
        std::optional<std::string> text = reads.text(excludes, kIgnoreFileLimit);
        if (!text || text->empty()) return Error::None;
        return parseIgnoreText(set, *text, key, rebase, true);
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
}

std::optional<std::string_view> findExcludesFile(std::string_view config) {
    constexpr std::string_view kKey = "excludesfile";
    while (true) {
        size_t lf = config.find('\n');
        std::string_view line = config.substr(0, lf);
        // `config` moves past this line before the line is judged, so a rejected line cannot be
        // read twice. `lf` keeps whether a line feed was found, which the end of the loop needs.
        config = lf == std::string_view::npos ? std::string_view() : config.substr(lf + 1);
        while (line.ends_with('\r')) line.remove_suffix(1);
        line = skipBlanks(line);
        // Only the start of the line is compared; a longer key such as "excludesfilex" drops out
        // below, because what follows the prefix must be '=' after optional blanks.
        if (line.size() >= kKey.size() && equalsIgnoreAsciiCase(line.substr(0, kKey.size()), kKey)) {
            line = skipBlanks(line.substr(kKey.size()));
            if (line.starts_with('=')) {
                std::string_view value = trimTrailingBlanks(skipBlanks(line.substr(1)));
                // Each quote is dropped on its own, and blanks inside it go too: `" /a/b "` gives
                // `/a/b`. The blank test has to come after this, or such padding would reject the
                // value.
                if (value.starts_with('"')) value = skipBlanks(value.substr(1));
                if (value.ends_with('"')) value = trimTrailingBlanks(value.substr(0, value.size() - 1));
                bool blankInside = value.find_first_of(" \t") != std::string_view::npos;
                // A rejected value does not end the search; a later line with a usable one still
                // counts.
                if (!value.empty() && !blankInside) return value;
            }
        }
        // Tested after the line is examined, so a last line without a line feed is read as well.
        if (lf == std::string_view::npos) return std::nullopt;
    }
}

Result<std::string> expandTilde(std::optional<std::string_view> home, std::string_view value) {
    try {
        if (!home) return std::string(value);
        std::string out;
        // Copies byte by byte and does not rescan what it inserts, so a '~' within `home` itself
        // is kept. With home "/h", "~/a" gives "/h/a".
        for (char c : value) {
            if (c == '~') {
                out.append(*home);
            } else {
                out.push_back(c);
            }
        }
        return out;
    } catch (const std::bad_alloc&) {
        return fail(Error::OutOfMemory);
    }
}

std::optional<std::string> gitDirOf(GitFileReads& reads, std::string_view top) {
    std::string dotGit = childOf(top, ".git");
    if (reads.opensAsDirectory(dotGit)) return dotGit;
    std::optional<std::string> gitFile = reads.text(dotGit, kGitFileLimit);
    if (!gitFile) return std::nullopt;
    std::string_view line = firstLine(*gitFile);
    constexpr std::string_view kGitdir = "gitdir: ";
    if (!line.starts_with(kGitdir)) return std::nullopt;
    std::string_view gitdir = trimSpaces(line.substr(kGitdir.size()));
    // An empty path would otherwise be resolved against `top` and pass for a git directory.
    if (gitdir.empty()) return std::nullopt;
    // For top "wt" and the line "gitdir: ../r/.git/worktrees/wt", the relative path is taken from
    // "wt", not from the working directory.
    return seenFrom(top, gitdir);
}

std::string commonDirOf(GitFileReads& reads, std::string_view git_dir) {
    std::optional<std::string> commondir = reads.text(childOf(git_dir, "commondir"), kGitFileLimit);
    // An ordinary repository has no "commondir" file and is its own common directory, so callers
    // need not ask whether they are in a worktree.
    if (!commondir || firstLine(*commondir).empty()) return std::string(git_dir);
    return seenFrom(git_dir, firstLine(*commondir));
}

Result<std::string> readGlobalExcludes(GitFileReads& reads, std::string_view top) {
    try {
        std::optional<std::string_view> home = environmentValue("HOME");
        std::optional<std::string_view> xdg = environmentValue("XDG_CONFIG_HOME");
        // An empty XDG_CONFIG_HOME is treated as unset, so that $HOME/.config gets its turn below.
        if (xdg && xdg->empty()) xdg.reset();

        // The repository's own setting overrides the user's, as in git.
        std::optional<std::string> named;
        // The config is shared between worktrees, hence the step through commonDirOf.
        if (std::optional<std::string> gitDir = gitDirOf(reads, top)) {
            named = excludesFileOf(reads, childOf(commonDirOf(reads, *gitDir), "config"), home);
        }
        // `named` is still empty both when a config cannot be read and when it has no usable
        // excludesfile line; either way the next source is tried. The order of these tests is the
        // precedence.
        if (!named && home) named = excludesFileOf(reads, childOf(*home, ".gitconfig"), home);
        std::optional<std::string> configHome;
        if (xdg) {
            configHome = std::string(*xdg);
        } else if (home) {
            configHome = childOf(*home, ".config");
        }
        if (!named && configHome) named = excludesFileOf(reads, childOf(*configHome, "git/config"), home);
        std::string excludes;
        if (named) {
            // Only a configured path is resolved against `top`; the default git/ignore is built
            // from the config home alone.
            excludes = seenFrom(top, *named);
        } else if (configHome) {
            excludes = childOf(*configHome, "git/ignore");
        } else {
            return std::string();
        }
        // A named excludes file that cannot be read means none: there is no
        // falling back to git/ignore then.
        return reads.text(excludes, kIgnoreFileLimit).value_or(std::string());
    } catch (const std::bad_alloc&) {
        return fail(Error::OutOfMemory);
    }
}

std::optional<std::vector<std::string>> readIndexPaths(GitFileReads& reads, std::string_view top) {
    // An index is read whole; one this large is no index of a source tree.
    constexpr size_t kIndexLimit = size_t{1} << 30;
    // The index is looked up here and not in the common directory, because each worktree has an
    // index of its own.
    const std::optional<std::string> gitDir = gitDirOf(reads, top);
    if (!gitDir) return std::nullopt;
    // The index alone is read afresh: it may be large, and it is read once.
    const std::optional<std::string> index = readTreeFile(stringOrThrow(joinPath(*gitDir, "index")), kIndexLimit);
    if (!index) return std::nullopt;
    // The object format belongs to the shared config. It decides where the parser finds an entry's
    // flags: 40 + 20 = 60 bytes in with SHA-1, 40 + 32 = 72 with SHA-256, so a wrong size would
    // misread the entries.
    const std::optional<std::string> config =
        reads.text(stringOrThrow(joinPath(commonDirOf(reads, *gitDir), "config")), kIgnoreFileLimit);
    return parseGitIndex(*index, gitHashBytes(config.value_or("")));
}

void appendRepoExcludeRules(GitFileReads& reads, std::vector<IgnoreRule>& rules, std::string_view top,
                            std::string_view base, bool skip_excludes_file, bool skip_info_exclude) {
    // Must stay ahead of the info/exclude rules, as the later rules win. An error from
    // readGlobalExcludes leaves as an exception here, before info/exclude is looked at.
    if (!skip_excludes_file) appendIgnoreRules(rules, stringOrThrow(readGlobalExcludes(reads, top)), base, {}, true);
    if (skip_info_exclude) return;
    if (std::optional<std::string> gitDir = gitDirOf(reads, top)) {
        // A ".git" file whose directory has no "commondir" still counts here, since commonDirOf
        // falls back to that directory; readRepoExcludes adds nothing in that case.
        const std::string exclude = stringOrThrow(joinPath(commonDirOf(reads, *gitDir), "info/exclude"));
        if (std::optional<std::string> text = reads.text(exclude, kIgnoreFileLimit)) {
            appendIgnoreRules(rules, *text, base, {}, true);
        }
    }
}

}  // namespace prask
