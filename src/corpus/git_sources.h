// What the ignore engine reads of git's own files: whether a directory is a
// repository, where its info/exclude lives (also through the ".git" file of a
// worktree), and the global excludes file named in git's configuration.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "corpus/git_file_reads.h"
#include "corpus/ignore_rule.h"

namespace prask {

struct IgnoreSet;

// Whether `dir` (empty: the working directory) holds a ".git" directory, or a
// ".git" regular file of fewer than 4096 bytes (its content is not read).
// A path of 512 bytes or more is never a repository.
bool hasGitDir(GitFileReads& reads, std::string_view dir);

// Follows the ".git" of `dir` to its info/exclude and adds those rules to the
// level `key` as git rules. A ".git" file counts when its first line is
// "gitdir: <path>" and that directory has a "commondir" file (a worktree).
// `rebase` is the path from `dir` down to the level's directory, for a
// repository above it (parseIgnoreLine). Error: OutOfMemory.
Error readRepoExcludes(IgnoreSet& set, std::string_view dir, std::string_view key, std::string_view rebase = {});

// The value of the first "excludesfile = <value>" line of a git configuration
// text (any letter case, no section looked at; quotes around the value are
// dropped; a value with a blank inside gives nothing), as a view into it.
std::optional<std::string_view> findExcludesFile(std::string_view config);

// `value` with every '~' replaced by `home`; unchanged without a home.
// Error: OutOfMemory.
Result<std::string> expandTilde(std::optional<std::string_view> home, std::string_view value);

// The text of git's excludes file for the repository whose top is `top`
// ("" the working directory): the excludesfile of the repository's own
// config, else of $HOME/.gitconfig, else of <config home>/git/config, else
// <config home>/git/ignore, where the config home is XDG_CONFIG_HOME (when set
// and not empty), else $HOME/.config. A relative excludesfile is taken from
// the top, as git takes it. Empty when there is none or it cannot be read.
// Error: OutOfMemory.
Result<std::string> readGlobalExcludes(GitFileReads& reads, std::string_view top = {});

// The rules a repository's own excludes give its files, appended to `rules`
// as git rules based at `base`: those of its excludes file (readGlobalExcludes)
// unless `skip_excludes_file`, then those of its info/exclude, which win
// over them, unless `skip_info_exclude`. Throws std::bad_alloc.
void appendRepoExcludeRules(GitFileReads& reads, std::vector<IgnoreRule>& rules, std::string_view top,
                            std::string_view base, bool skip_excludes_file = false, bool skip_info_exclude = false);

// The git directory of the repository whose top is `top`: its ".git" when that
// is a directory, else the one its ".git" file names ("gitdir: <path>", a
// relative path taken from the top); nullopt when neither. Throws
// std::bad_alloc.
std::optional<std::string> gitDirOf(GitFileReads& reads, std::string_view top);

// The paths of the regular files the index of the repository whose top is
// `top` tracks (parseGitIndex); nullopt when it has none that can be read.
// Throws std::bad_alloc.
std::optional<std::vector<std::string>> readIndexPaths(GitFileReads& reads, std::string_view top);

// Where a git directory keeps what its worktrees share (the config,
// info/exclude): the directory its "commondir" file names (relative to it
// unless absolute), else itself. Throws std::bad_alloc.
std::string commonDirOf(GitFileReads& reads, std::string_view git_dir);

}  // namespace prask
