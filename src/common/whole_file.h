// Reading a small file whole, with a size limit, relative to the working
// directory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "common/error.h"

namespace prask {

enum class FileSource : uint8_t {
    // A file found in a scanned tree (an ignore file, a ".git" file, a git
    // configuration file): it may be a FIFO or a link to a device, so it is
    // opened without blocking and read only when it is a regular file
    // (anything else is Unsupported; a directory is IsDir).
    Tree,
    // A file named in the listing of a walked directory: as Tree, and a
    // symbolic link is not followed (it fails with SymLinkLoop), so a link
    // counts for nothing, as everywhere else in a walk.
    TreeEntry,
    // A file a user named: opened normally, so a pipe ("<(...)") reads too.
    Named,
};

// The whole content, or the error of the open or the read (errorFromErrno).
// A file whose size reaches `limit` bytes fails with StreamTooLong.
Result<std::string> readWholeFile(const char* path, size_t limit, FileSource source);

// The same, with `path` relative to the directory `dirfd`.
Result<std::string> readWholeFileAt(int dirfd, const char* path, size_t limit, FileSource source);

// The same into `buffer`, whose memory is reused: a caller reading many files
// one after another keeps one buffer instead of a fresh allocation per file.
// On failure the buffer's content is unspecified.
Error readWholeFileInto(std::string& buffer, int dirfd, const char* path, size_t limit, FileSource source);

// Reads [offset, offset + length) of the open file into `to`, retrying
// interrupted and partial reads: the bytes read, fewer only where the file
// ends first; nothing on a read error.
std::optional<size_t> readAt(int fd, char* to, uint64_t offset, size_t length);

}  // namespace prask
