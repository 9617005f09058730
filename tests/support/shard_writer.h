// A stand-in writer of content shards for the store's tests and the probe:
// nothing in prask writes one.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace prask::test {

struct ShardEntry {
    std::string path;   // as stored: relative to the tree root
    std::string bytes;  // the file's bytes as stored
};

// The shard's bytes: header, offsets, the paths each followed by one NUL,
// the contents, and a zero trailer.
std::string shardBytes(std::span<const ShardEntry> entries, int64_t build_time);

// Writes `bytes` to a temporary file beside `path` and renames it into place,
// so a reader sees the old file or the new one, never a part. False on failure
// (the temporary file is removed).
bool replaceFile(const std::string& path, const std::string& bytes);

}  // namespace prask::test
