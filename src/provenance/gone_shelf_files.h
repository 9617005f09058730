// The shelf's files that are gone from disk, told mostly from the listings
// the change count's walk makes anyway: a shelf file whose directory the walk
// listed whole is there exactly when the listing named it. Only a file whose
// directory no listing covers (outside the roots, below a skipped, ignored or
// hidden folder, reached through a link, spelled unlike the walk's paths) is
// looked at on its own, with lstat.
//
// A file counts as gone when lstat of its path fails with "no such file" or
// "not a directory"; other failures (permissions, a name too long) leave it
// counted as there. The listings stand in for lstat only where they must
// agree with it: a directory listed to its end, searchable (some entry's
// status was read through it), and a path short enough to look up.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace prask {

class GoneShelfFiles {
public:
    // A directory that shelf files lie directly in.
    struct Dir {
        uint32_t id = 0;
    };

    // `stored`: the shelf's paths, which must outlive this; each is seen
    // from the working directory as resolveShelfPath(path, root_prefix)
    // spells it. Throws std::bad_alloc.
    GoneShelfFiles(std::span<const std::string_view> stored, std::string_view root_prefix);
    GoneShelfFiles(const GoneShelfFiles&) = delete;
    GoneShelfFiles& operator=(const GoneShelfFiles&) = delete;

    // The directory spelled `dir` as the walk spells the directories it lists
    // ("." the working directory, "/" the file system root, no "./" or
    // trailing '/'), when shelf files lie directly in it; else null.
    const Dir* find(std::string_view dir) const;

    // A listing of `dir` named `name`. Any thread.
    void saw(const Dir& dir, std::string_view name);

    // A listing of `dir` ran to its end, and an entry's status was read
    // through the directory. Any thread.
    void listedWhole(const Dir& dir) { listed_[dir.id].store(true, std::memory_order_relaxed); }

    // How many of the shelf's files are gone: those a whole listing left
    // out, and those no listing covers that lstat does not find. Call after
    // every thread that marks has been joined. Throws std::bad_alloc.
    uint64_t count() const;

private:
    std::span<const std::string_view> stored_;
    std::string prefix_;
    std::vector<std::string_view> names_;  // per path: its name, when a listing can vouch for it
    std::vector<int32_t> dir_of_;          // per path: its Dir's id, or -1 when lstat looks
    // Open addressing by (directory, name), linear probing: 0 is empty,
    // else a path's index + 1. At most half full.
    std::vector<uint32_t> table_;
    std::unordered_map<std::string_view, Dir> dirs_;  // keyed by the stored paths' directory part
    std::unique_ptr<std::atomic<bool>[]> seen_;    // per path
    std::unique_ptr<std::atomic<bool>[]> listed_;  // per Dir
};

// The count by lstat alone, for when no walk ran. Throws std::bad_alloc.
uint64_t countGoneShelfFiles(std::span<const std::string_view> stored, std::string_view root_prefix);

}  // namespace prask
