// Re-finding attributed phrases in the current bytes of their files. The file
// of the last phrase is kept, since the phrases of a pasted text mostly come
// from one file in runs; a file too large to hold is searched in pieces.
#pragma once

#include <cstdint>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"
#include "common/page_memory.h"
#include "common/unique_fd.h"

namespace prask {

// Where a phrase stands in its live file. Unverified checks carry nothing.
struct PhraseCheck {
    uint64_t line = 0;           // 1-based line of the first occurrence
    uint64_t context_start = 0;  // half-open span of the context lines in `file_bytes`
    uint64_t context_end = 0;
    std::string_view file_bytes;
    bool verified = false;
    // Set when the file could not be opened for want of file descriptors:
    // that says nothing of the file, so the phrase is neither located nor
    // drifted.
    Error shortage = Error::None;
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

// Files up to this size are read whole and kept for the phrases after; a
// larger one is searched in pieces of this size, so that verifying a short
// phrase in a huge file costs a piece of memory, not the file.
inline constexpr size_t kLiveFilePieceBytes = size_t{4} << 20;

// The live files of the phrases' shelf files, one at a time.
class LiveFiles {
public:
    // `piece_bytes` (at least 1) is kLiveFilePieceBytes but in tests.
    explicit LiveFiles(size_t piece_bytes = kLiveFilePieceBytes);

    // The check of the phrase's first occurrence in the file at `path`
    // (opened relative to the working directory unless absolute), as
    // LineIndexedFile::check gives it; unverified when the file cannot be
    // read or is not a regular file (a FIFO is refused without waiting);
    // with `shortage` set when it could not be opened for want of descriptors.
    // `file` names the shelf file: a file read whole is kept while the
    // requests name it. The check's bytes stay valid until the next call.
    // Throws std::bad_alloc.
    PhraseCheck check(size_t file, const std::string& path, std::string_view phrase, uint64_t context);

private:
    void open(size_t file, const std::string& path);
    PhraseCheck checkInPieces(std::string_view phrase, uint64_t context);

    const size_t piece_bytes_;
    std::optional<size_t> current_;
    Error shortage_ = Error::None;          // of opening the current file
    std::optional<LineIndexedFile> bytes_;  // the current file, read whole
    UniqueFd pieces_fd_;                    // or the current file, searched in pieces
    // The last buffer, reused for the next file or piece. It starts as one
    // huge page (2 MiB), where a heap buffer growing to the largest file
    // would fault in every 4 KiB page on its way.
    std::pmr::string spare_{hugePageMemory()};
    bool reserved_ = false;
};

}  // namespace prask
