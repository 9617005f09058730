// The files an engine serves: id i of every list is file i.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/arena.h"
#include "common/error.h"
#include "common/wall_clock.h"
#include "store/crest/crest_record.h"

namespace prask::store {

struct ShardView;
class RootedOpener;

enum class ContentSource : uint8_t { Shard, Disk };

struct FileTable {
    // The searched bytes (after the byte-order-mark handling), never empty,
    // in `file_arenas`: stored copies too, so that nothing done to the shard
    // later changes what is searched.
    std::vector<std::string_view> contents;
    // The walked path, copied into `file_arenas`.
    std::vector<std::string_view> paths;
    std::vector<std::optional<uint64_t>> firstNul;
    // Lines of the searchable prefix (see ContentScan::lines).
    std::vector<uint32_t> lineCounts;
    // The files' crest profiles, taken while their bytes were in cache, or
    // none when the list could not be allocated; openStoreAt moves them into
    // EngineState::crests.
    std::vector<CrestRecord> crests;
    std::vector<ContentSource> sources;
    // What stat said of the file just before it was read (an empty stamp
    // when it could not say): a walk finding another size, device or inode
    // has the file read again.
    std::vector<FileStamp> stamps;
    uint64_t totalBytes = 0;
    uint64_t totalLines = 0;
    // Every file-owned byte, on huge pages: one arena per reader thread, the
    // paths in the first.
    std::vector<std::unique_ptr<Arena>> file_arenas;

    size_t size() const { return contents.size(); }
};

// The offset of the first 0x00 byte (the loader finds it in its one pass
// with the line count: ContentScan).
std::optional<uint64_t> findFirstNul(std::string_view bytes);

// The table of the walked files, in walk order: each from the shard when it
// serves a fresh copy, else read from disk (regular files only). Unreadable
// and empty files are left out; files are opened through `opener`, so no
// link below a root is followed. Files are read by `readers` threads, the
// calling one included (0: one per processor and per 64 files, at most 16);
// the table is the same for any count. `prefix`: where the working directory
// lies below the shard's tree (canonicalStorePath). OutOfMemory is the only
// error.
Result<FileTable> loadFileTable(std::span<const std::string> walked, const ShardView& shard,
                                const RootedOpener& opener, unsigned readers,
                                std::optional<std::string_view> prefix = std::nullopt);

}  // namespace prask::store
