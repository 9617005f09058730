// How a searching walk gets a file's bytes: a first chunk of at most 64 KiB
// decides most files (binary check, first-chunk probe) before anything else
// is read; the rest is read on into the same per-worker buffer, which grows
// for large files and is reused file after file.
//
// Files are read, never mapped: a mapped file that another process truncates
// while it is searched would raise SIGBUS, and reading large files into a
// buffer whose pages are already in place costs no more than mapping them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "common/error.h"
#include "common/unique_fd.h"

namespace prask::grep {

inline constexpr size_t kFirstChunkBytes = 65536;
inline constexpr size_t kScratchBytes = 4 * 1024 * 1024;
// A buffer grown past this for one large file is given back after it, so a
// worker does not hold the largest file's size for the rest of the walk.
inline constexpr size_t kKeptReadBytes = 64 * 1024 * 1024;

// One worker's read buffer: kScratchBytes at first, grown by half plus 128
// bytes at a time while a file does not fit. Grown in place where the
// allocator can (large blocks are remapped, not copied), so a large input
// needs its own size in memory, not half as much again for a copy.
class ReadBuffer {
public:
    ReadBuffer();

    char* data() { return bytes_.get(); }
    size_t capacity() const { return capacity_; }

    // Room for at least `capacity` bytes, keeping the bytes held; false when
    // memory runs out (the buffer is unchanged then).
    bool grow(size_t capacity);

    // Back to kScratchBytes when a file grew the buffer past kKeptReadBytes.
    void giveBackExcess();

private:
    struct Free {
        void operator()(char* bytes) const { std::free(bytes); }
    };
    std::unique_ptr<char, Free> bytes_;
    size_t capacity_ = 0;
};

// An open file to search: regular files end where a read comes back short;
// anything else (a pipe, a device) is read until it reports its end.
struct OpenedFile {
    UniqueFd fd;
    bool regular = false;
    uint64_t size = 0;  // of a regular file when opened: how far to grow at once
};

// Opens `path` relative to `dirfd` for reading, close-on-exec and without
// becoming the controlling terminal. The open does not wait (a FIFO without
// a writer opens at once and reads as empty); reads then block as usual.
// A name relative to a directory's descriptor (an entry of a walked
// directory, whose descriptor was opened without following links) is not
// followed when it is a symbolic link: ELOOP. A path relative to the
// working directory (AT_FDCWD: one the caller named) is opened as given.
// Errors follow errno (errorFromErrno).
Result<OpenedFile> openSearchedFile(int dirfd, const char* path);

struct FirstChunk {
    std::string_view bytes;  // at the start of the read buffer
    bool full = false;       // the chunk holds kFirstChunkBytes: more may follow
};

// Up to kFirstChunkBytes into the buffer. A failed read counts as the end.
FirstChunk readFirstChunk(const OpenedFile& file, ReadBuffer& buffer);

// The whole content: the chunk itself when it was not full, else the chunk
// and the rest read on into the buffer (grown as needed). Read errors end
// the content where they happen. When memory runs out (an endless pipe or
// device, a file larger than the memory allowed) the run ends with the
// out-of-memory lines and status 2: a file left unsearched must not look
// like a file without a match.
std::string_view readWholeFile(const OpenedFile& file, const FirstChunk& chunk, ReadBuffer& buffer);

}  // namespace prask::grep
