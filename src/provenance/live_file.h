// Re-finding attributed phrases in the current bytes of their files. The file
// of the last phrase is kept, since the phrases of a pasted text mostly come
// from one file in runs.
#pragma once

#include <cstdint>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>

#include "common/page_memory.h"

namespace prask {

// Where a phrase stands in its live file. Unverified checks carry nothing.
struct PhraseCheck {
    uint64_t line = 0;           // 1-based line of the first occurrence
    uint64_t context_start = 0;  // half-open span of the context lines in `file_bytes`
    uint64_t context_end = 0;
    std::string_view file_bytes;
    bool verified = false;
};

// A file's bytes, with its line feeds counted only as far as a phrase needs:
// most files are read for one phrase, whose line lies anywhere in them.
class LineIndexedFile {
public:
    explicit LineIndexedFile(std::pmr::string bytes);

    std::string_view bytes() const { return bytes_; }

    // Gives the bytes' buffer back, for the next file to be read into.
    std::pmr::string takeBytes() && { return std::move(bytes_); }

    // The check of the phrase's first occurrence, with `context` lines around
    // the lines it touches; unverified when the file does not hold it.
    PhraseCheck check(std::string_view phrase, uint64_t context) const;

private:
    // The line feeds before `counted_to_`, so that the phrases of one file,
    // which mostly come in text order, are counted from the last one on.
    // Only a cache: a check reads the same either way.
    mutable uint64_t counted_to_ = 0;
    mutable uint64_t feeds_before_ = 0;
    std::pmr::string bytes_;
};

// The live file of the phrases' shelf files, one at a time.
class LiveFiles {
public:
    // The file at `path` (opened relative to the working directory unless
    // absolute), read whole when it is not the one kept; nullptr when it
    // cannot be read or is not a regular file (a FIFO is refused without
    // waiting). `file` names the shelf file, to tell repeated requests apart.
    // Throws std::bad_alloc.
    const LineIndexedFile* open(size_t file, const std::string& path);

private:
    std::optional<size_t> current_;
    std::optional<LineIndexedFile> bytes_;
    // The last buffer, reused for the next file. It starts as one huge page
    // of page memory: one fault, where a heap buffer growing to the largest
    // file would fault in every 4 KiB page on its way.
    std::pmr::string spare_{pageMemory()};
    bool reserved_ = false;
};

}  // namespace prask
