// What git tracks keeps a file its ignore rules would leave out: git lists a
// tracked file whatever the rules say, and enters an ignored folder that
// holds tracked files, where it lists those alone. The walks do the same.
//
// A repository's index is read the first time a rule leaves out something of
// that repository, once per walk, so a tree whose rules leave nothing out
// reads no index. The walk's threads share what was read.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace prask {

class GitFileReads;

// The regular files of one index, sorted, relative to the repository's top.
class TrackedIndex {
public:
    TrackedIndex() = default;
    explicit TrackedIndex(std::vector<std::string> paths);

    bool tracks(std::string_view path) const;
    // Whether a tracked file lies below the folder `dir` ("" the top).
    bool holdsBelow(std::string_view dir) const;

private:
    std::vector<std::string> paths_;
};

class TrackedFiles {
public:
    // The index of the repository whose top is `top` (a path from the working
    // directory, "" for it); empty when it cannot be read. Read once, its
    // config through `reads`. Throws std::bad_alloc.
    const TrackedIndex& indexOf(GitFileReads& reads, std::string_view top);

    // Records that the walk entered `dir` (without a leading "./"), which the
    // rules leave out, for the tracked files below it. Throws std::bad_alloc.
    void noteTrackedOnlyDir(std::string_view dir);

    // Whether `dir` is, or lies below, a folder entered that way.
    bool inTrackedOnlyDir(std::string_view dir) const;

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::string, std::unique_ptr<TrackedIndex>> indexes_;
    std::vector<std::string> dirs_;
    std::atomic<bool> any_dirs_{false};
};

}  // namespace prask
