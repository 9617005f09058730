// The content shard: a prebuilt copy of the tree's files that a sibling tool
// writes into the state directory ("content.shard"). Read-only here.
//
// Layout, little-endian: "FRIMSHD2", build time (i64 ns), N (u32, not 0),
// P (u32), C (u64), N+1 content offsets (u64, first 0, last C, non-decreasing),
// the path block (P bytes, N non-empty NUL-separated paths), the content block
// (C bytes), a 32-byte trailer. The file is exactly that long.
//
// The shard is read, never mapped: another process may truncate or rewrite it
// at any time, and a mapping would then raise SIGBUS or show other bytes. The
// offsets and paths are copied once checked; a stored copy is read on demand
// and counts only while the file is still as it was when opened.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/unique_fd.h"
#include "common/wall_clock.h"
#include "store/state/path_index.h"

namespace prask::store {

inline constexpr size_t kShardHeaderSize = 40;
inline constexpr size_t kShardTrailerSize = 32;

// What a shard's first 32 bytes claim, once they fit the file's size.
struct ShardHeader {
    WallNanos build_time = 0;
    uint32_t count = 0;
    uint32_t pathBytes = 0;
    uint64_t contentBytes = 0;

    uint64_t offsetsStart() const { return 32; }
    uint64_t pathStart() const { return kShardHeaderSize + 8 * uint64_t{count}; }
    uint64_t contentStart() const { return pathStart() + pathBytes; }
};

// The checks that cost nothing, on the first 32 bytes of a file of
// `fileSize` bytes: size at least 32, magic, N not 0, size exactly header +
// offsets + P + C + trailer (summed without wrapping), P large enough for N
// non-empty paths and their separators, build time not later than `now`.
std::optional<ShardHeader> checkShardHeader(std::string_view first, uint64_t fileSize, WallNanos now);

// A checked shard's tables: the offsets (offset 0 is 0, offset N is C,
// non-decreasing, none above C) and the N paths (views into the path block).
struct ShardLayout {
    WallNanos build_time = 0;
    std::vector<uint64_t> offsets;
    std::vector<std::string_view> path_list;
    uint64_t contentStart = 0;
};
std::optional<ShardLayout> checkShardTables(const ShardHeader& header, std::span<const uint64_t> offsets,
                                            std::string_view path_block);

// Every check over a whole shard held in memory; the paths are views into
// `bytes`, the content block is bytes[contentStart, contentStart + C).
std::optional<ShardLayout> checkShard(std::string_view bytes, WallNanos now);

// Where a file's stored copy lies in the content block.
struct StoredCopy {
    uint64_t offset = 0;
    uint64_t size = 0;
};

// The accepted shard; `present` false and everything empty when there is none.
struct ShardView {
    WallNanos build_time = 0;
    UniqueFd file;
    // The file when opened: a read counts only while it still looks so.
    FileStamp stamp;
    uint64_t contentStart = 0;
    std::vector<uint64_t> offsets;
    std::vector<char> path_block;
    std::vector<std::string_view> path_list;  // into path_block
    PathIndex index;
    bool present = false;

    StoredCopy copyOf(uint32_t i) const { return {offsets[i], offsets[i + 1] - offsets[i]}; }
};

// The shard at `path` (a regular file) checked and indexed, or an empty view
// when it is missing, fails a check or cannot be indexed. The cheap checks
// come first and the path block is counted in small pieces, so a file that
// merely claims a huge table is refused without reading or allocating it.
ShardView openShard(const char* path);
// The same over an open file, with the wall clock's `now` given.
ShardView openShardFile(UniqueFd file, WallNanos now);

// Reads `copy` into `into` (copy.size bytes). False when the read comes up
// short or fails, or the shard is no longer the file it was when opened (its
// size, times or identity changed): the caller reads the file from disk then.
bool readStoredCopy(const ShardView& shard, StoredCopy copy, char* into);

// The non-empty pieces between NUL bytes, in order, as views into `bytes`.
Result<std::vector<std::string_view>> splitNulSeparated(std::string_view bytes);

}  // namespace prask::store
