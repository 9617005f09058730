// What the index knows of a file re-read since the store was opened: it
// overrides the file table's entry for the same path.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/wall_clock.h"
#include "store/crest/crest_record.h"

namespace prask::store {

// Why a record hides its path.
enum class Removal : uint8_t {
    None,        // live
    Gone,        // the walk no longer finds the path
    Empty,       // nothing to search after the byte-order-mark handling
    Unreadable,  // not a regular file, or it cannot be opened or read
};

struct FileRecord {
    // The searched bytes (after the byte-order-mark handling); empty when removed.
    std::string content;
    std::optional<uint64_t> firstNul;
    // The profile of `content`: the re-read files are outside the postings,
    // so this alone lets the sieve drop one before it is searched. All zero
    // when removed.
    CrestRecord crest;
    // The file is gone or unreadable: it hides the file table's entry.
    bool removed = false;
    Removal removal = Removal::None;
    // The file as it was read (or found unreadable): a later walk that finds
    // another size, device or inode, or newer times, has it read again.
    FileStamp stamp;
};

// Lets a lookup by string_view find a std::string key without a copy.
struct PathHash {
    using is_transparent = void;
    size_t operator()(std::string_view path) const { return std::hash<std::string_view>{}(path); }
};

// Keyed by the path as the walk spells it.
using FileRecordMap = std::unordered_map<std::string, FileRecord, PathHash, std::equal_to<>>;

}  // namespace prask::store
