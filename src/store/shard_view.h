// The content shard: a prebuilt copy of the tree's files that a sibling tool
// writes into the state directory ("content.shard"). Read-only here.
//
// Layout, little-endian: "FRIMSHD2", build time (i64 ns), N (u32, not 0),
// P (u32), C (u64), N+1 content offsets (u64, first 0, last C, non-decreasing),
// the path block (P bytes, N non-empty NUL-separated paths), the content block
// (C bytes), a 32-byte trailer. The file is exactly that long.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/mapped_file.h"
#include "common/wall_clock.h"
#include "store/path_index.h"

namespace prask::store {

inline constexpr size_t kShardHeaderSize = 40;
inline constexpr size_t kShardTrailerSize = 32;

// The accepted shard; `present` false and everything empty when there is none.
struct ShardView {
    WallNanos buildTime = 0;
    MappedFile mapping;
    // Copied out of the mapping once checked, so that a mapping rewritten in
    // place cannot move a range outside the content block.
    std::vector<uint64_t> offsets;
    std::string_view contentBlob;
    std::vector<std::string_view> pathList;  // into the mapping
    PathIndex index;
    bool present = false;

    // File i's stored bytes.
    std::string_view contentOf(uint32_t i) const {
        return contentBlob.substr(offsets[i], offsets[i + 1] - offsets[i]);
    }
};

// The checks of a shard's bytes, in order: size at least 32, magic, N not 0,
// size exactly header + offsets + P + C + trailer (computed without wrapping),
// offset 0 is 0, offset N is C, offsets non-decreasing and none above C, N
// non-empty paths, build time not later than `now`. Views refer into `bytes`
// (the offsets are a copy); nothing when a check fails or memory runs out.
struct ShardLayout {
    WallNanos buildTime = 0;
    std::vector<uint64_t> offsets;
    std::string_view contentBlob;
    std::vector<std::string_view> pathList;
};
std::optional<ShardLayout> checkShard(std::string_view bytes, WallNanos now);

// The shard at `path` (a regular file) mapped, checked and indexed, or an
// empty view when it is missing, fails a check or cannot be indexed.
ShardView openShard(const char* path);

// The non-empty pieces between NUL bytes, in order, as views into `bytes`.
Result<std::vector<std::string_view>> splitNulSeparated(std::string_view bytes);

}  // namespace prask::store
