// The small files of git's the ignore engine reads (.gitignore, info/exclude,
// configs, ".git" itself), each read once for a set of rules: every root of a
// run looks through the same repository top, config and excludes, and a
// nested repository's files name the same user config again.
#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace prask {

class IoLayer;

class GitFileReads {
public:
    // With `io`, a path below the working directory's real path is the same
    // file as its relative spelling, and is read once under either.
    explicit GitFileReads(IoLayer* io = nullptr) : io_(io) {}

    // readTreeFile's answer for the path, from the first time it was asked.
    // Throws std::bad_alloc.
    std::optional<std::string> text(std::string_view path, size_t limit);

    // Whether the path opens as a directory, from the first time it was asked.
    // Throws std::bad_alloc.
    bool opensAsDirectory(std::string_view path);

private:
    std::string keyOf(std::string_view path);

    IoLayer* io_;
    std::optional<std::string> cwd_;  // the working directory's real path, once asked
    std::mutex mutex_;
    std::unordered_map<std::string, std::optional<std::string>> texts_;
    std::unordered_map<std::string, bool> dirs_;
};

}  // namespace prask
