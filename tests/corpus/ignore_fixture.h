// Shared fixture pieces for the ignore-engine tests: a controlled HOME and
// XDG_CONFIG_HOME, and two small walks over the working directory that apply
// an IgnoreSet the way the sequential walk and the parallel loader do.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "common/path.h"
#include "corpus/dir_matcher.h"
#include "corpus/ignore_eval.h"
#include "corpus/ignore_set.h"

namespace prask::test {

// Sets (or, with nullopt, unsets) one environment variable for its lifetime.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) previous_ = old;
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (previous_) {
            ::setenv(name_, previous_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> previous_;
};

struct ListedEntry {
    std::string name;
    bool is_dir = false;
    bool is_file = false;
};

// The entries of a directory by name, as the listing reports their kinds;
// links are not followed.
inline std::vector<ListedEntry> listDirectory(const std::string& dir) {
    std::vector<ListedEntry> entries;
    DIR* handle = ::opendir(dir.empty() ? "." : dir.c_str());
    if (handle == nullptr) return entries;
    while (dirent* entry = ::readdir(handle)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        entries.push_back({name, entry->d_type == DT_DIR, entry->d_type == DT_REG});
    }
    ::closedir(handle);
    std::sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.name < b.name; });
    return entries;
}

inline std::string childPath(const std::string& dir, const std::string& name) {
    return dir.empty() ? name : dir + "/" + name;
}

// The files a sequential walk of "." keeps: every directory's files are loaded
// into the set as it is entered, and each entry asks isPathIgnored. ".git"
// directories are never entered.
inline void walkWithSet(IgnoreSet& set, const std::string& dir, std::vector<std::string>& kept) {
    for (const ListedEntry& entry : listDirectory(dir)) {
        std::string path = childPath(dir, entry.name);
        if (entry.is_dir) {
            if (entry.name == ".git" || isPathIgnored(set, path, true, entry.name)) continue;
            if (loadDirIgnores(set, path, path) != Error::None) throw std::bad_alloc();
            walkWithSet(set, path, kept);
        } else if (entry.is_file && !isPathIgnored(set, path, false, entry.name)) {
            kept.push_back(path);
        }
    }
}

inline std::vector<std::string> walkWithSet(IgnoreSet& set) {
    std::vector<std::string> kept;
    walkWithSet(set, "", kept);
    std::sort(kept.begin(), kept.end());
    return kept;
}

// The files the parallel loader's evaluation keeps: the set is only read, and
// each directory holding ignore files gets a DirMatcher node.
inline void walkWithChain(const IgnoreSet& set, const std::string& dir, DirMatcherRef matcher,
                          std::vector<std::string>& kept) {
    std::vector<ListedEntry> entries = listDirectory(dir);
    NotedIgnoreFiles noted;
    for (const ListedEntry& entry : entries) {
        noted.git |= entry.name == ".git";
        noted.gitignore |= entry.is_file && entry.name == ".gitignore";
        noted.ignore |= entry.is_file && entry.name == ".ignore";
        noted.rgignore |= entry.is_file && entry.name == ".rgignore";
    }
    bool anyNoted = noted.git || noted.gitignore || noted.ignore || noted.rgignore;
    if (!set.options.skip_all_sources && anyNoted && !set.loaded_dirs.contains(stripDotSlash(dir))) {
        Result<DirMatcherRef> node = loadDirMatcher(set, matcher, dir.empty() ? "." : dir, dir, noted);
        if (!node) throw std::bad_alloc();
        matcher = *node;
    }
    // As the loader does: the repository base and the rule levels once for
    // the directory, then each entry.
    std::string prefix = dir.empty() ? std::string() : dir + "/";
    RepoBase repo = repoBaseForPath(set, matcher.get(), prefix);
    std::vector<RuleLevel> levels;
    collectRuleLevels(set, prefix, repo, levels);
    for (const ListedEntry& entry : entries) {
        if (!entry.is_dir && !entry.is_file) continue;
        if (entry.name == ".git") continue;
        std::string path = childPath(dir, entry.name);
        IgnoreVerdict verdict = matchRuleLevels(set, levels, path, entry.is_dir, 0);
        matchDirMatcherChain(matcher.get(), set.options.fold_case, 0, path, entry.is_dir, repo, verdict);
        if (verdict.ignored && verdict.matched) continue;
        bool hidden = entry.name[0] == '.';
        if (hidden && !set.options.show_hidden && !(verdict.matched && !verdict.ignored)) continue;
        if (entry.is_dir) {
            walkWithChain(set, path, matcher, kept);
        } else {
            kept.push_back(path);
        }
    }
}

inline std::vector<std::string> walkWithChain(const IgnoreSet& set) {
    std::vector<std::string> kept;
    walkWithChain(set, "", nullptr, kept);
    std::sort(kept.begin(), kept.end());
    return kept;
}

}  // namespace prask::test
