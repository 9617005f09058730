// The open-addressing table that finds a path among the shard's paths, and the
// lookup of a file's stored copy.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/wall_clock.h"

namespace prask::store {

struct ShardView;

// Slots hold positions in a path list the index does not own; kEmptySlot marks
// a free slot. The slot count is a power of two at least twice the path count
// (and at least 8), so a probe ends at a free slot after a few steps.
struct PathIndex {
    static constexpr uint32_t kEmptySlot = 0xFFFF'FFFF;

    std::vector<uint32_t> slots;
    uint64_t mask = 0;

    uint64_t slotCount() const { return slots.size(); }
    // The first position inserted whose path equals `path`.
    std::optional<uint32_t> find(std::span<const std::string_view> paths, std::string_view path) const;
};

// Positions inserted in list order. OutOfMemory is the only error.
Result<PathIndex> buildPathIndex(std::span<const std::string_view> paths);

// The store's form of a path relative to the working directory (no leading
// "./"): the path below the tree root, written into `buffer` when it needs the
// tree prefix (where the working directory lies below the tree root). Nothing
// when the prefix is unknown (the working directory is not at or below the
// tree root) or the result does not fit.
std::optional<std::string_view> canonicalStorePath(std::span<char, 4096> buffer, std::string_view path,
                                                   std::optional<std::string_view> prefix);

// How far file times may lag the wall clock: they come from the kernel's
// coarse clock, which advances once a tick (its resolution), and on virtual
// machines a late tick leaves it behind by more than one (6 ms seen with 4 ms
// ticks). Four ticks and at least 100 ms: a file changed that shortly before
// a shard's build is only read from disk.
WallNanos fileClockMargin();

// Whether a file of this stamp was certainly last changed before a shard built
// at `build_time`. A file written just after the build can carry times up to
// `clockLag` before it, so both times must be more than that earlier. When
// both fall on whole seconds the file system may keep only seconds (the true
// time is up to a second later), so a second more is required. A missing time
// is never fresh.
bool isStoredCopyFresh(const FileStamp& stamp, WallNanos build_time, WallNanos clockLag);

// The stored copy of the regular file at `path`, when the shard holds one
// under its store path, the file is fresh by isStoredCopyFresh, and the copy
// is as long as the file (the shard keeps no device or inode, so the length
// is the one other sign of a change). Nothing otherwise. The bytes are read
// with readStoredCopy. `prefix` as for canonicalStorePath.
struct StoredCopy;
std::optional<StoredCopy> lookupStoredContent(const ShardView& shard, std::string_view path, const FileStamp& stamp,
                                              std::optional<std::string_view> prefix);

}  // namespace prask::store
