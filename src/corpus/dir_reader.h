// Listing one open directory, entry by entry, through a buffer: a small one of
// its own, or a larger one the caller lends (fewer system calls per directory).
//
// Entries come out in the file system's order, "." and ".." left out. Their
// kind is the listing's own report; where the listing cannot tell
// (DT_UNKNOWN, which some file systems always report), the entry is looked up
// with fstatat without following a symbolic link, so a walk never passes over
// a directory or a file just because of where it lives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/unique_fd.h"

namespace prask {

enum class EntryKind : uint8_t { Directory, File, SymLink, Other };

struct DirEntry {
    std::string_view name;  // NUL-terminated in the reader's buffer; valid until the next call
    EntryKind kind;
};

class DirReader {
public:
    static constexpr size_t kBufferSize = 2048;

    // Reads from `fd`, which stays owned by the caller, through the reader's
    // own buffer or through `buffer` (8-byte aligned), which must outlive it.
    explicit DirReader(int fd) : fd_(fd) { buffer_ = own_; }
    DirReader(int fd, std::span<char> buffer) : fd_(fd), buffer_(buffer) {}
    DirReader(const DirReader&) = delete;
    DirReader& operator=(const DirReader&) = delete;

    // The next entry; nullopt when the directory is exhausted; the error of a
    // failed listing.
    Result<std::optional<DirEntry>> next();

    int fd() const { return fd_; }

private:
    int fd_;
    size_t used_ = 0;
    size_t at_ = 0;
    std::span<char> buffer_;
    alignas(8) char own_[kBufferSize];
};

// The kind of entry `name` of directory `dirfd` as fstatat sees it, not
// following a symbolic link; Other when it cannot be queried. What the reader
// falls back on when the listing reports DT_UNKNOWN.
EntryKind entryKindAt(int dirfd, const char* name);

// Opens a directory for listing, close-on-exec. `follow` decides whether a
// symbolic link in the last component is followed (walk roots) or refused
// (directories met inside a walk, so a swapped-in link cannot lead out).
Result<int> openDirectoryAt(int dirfd, const char* path, bool follow);

// Opens directory `path` below the directory `base` for listing, following no
// symbolic link in any of its components, so a directory swapped for a link
// while a walk runs cannot lead out of the tree. The path may be of any
// length: it is opened in pieces shorter than the system's path limit,
// holding at most two descriptors at a time. An empty path opens `base`
// itself again.
Result<int> openDirectoryBelow(int base, std::string_view path);

// Opens directories below a base directory as openDirectoryBelow does, one
// component at a time, and keeps a few of the descriptors it opened on the
// way: about one per power of two of distance above the last directory
// opened. The next directory, when it is near the last one (a child, a
// sibling, the parent, or a few levels up), is then opened from the nearest
// kept ancestor, so a walk over a deep tree costs about one lookup per
// directory rather than one per level of each. At most kKept descriptors are
// held, whatever the depth.
class DirOpener {
public:
    static constexpr size_t kKept = 8;

    // Directory `path` ('/'-separated names, no empty one) below `base`; the
    // empty path gives `base` itself. The descriptor belongs to the opener
    // (or is `base`) and stays valid until the next call.
    Result<int> open(int base, std::string_view path);

    // Closes every descriptor the opener keeps (a walk short of descriptors
    // gives back its own before it opens again); the next open starts from
    // its base. Whether it kept any.
    bool release();

    // The same for all but the descriptor the last open returned, which
    // stays valid. Whether it closed any.
    bool releaseAllButLast();

private:
    struct Kept {
        size_t length;  // of the prefix of path_ it opens
        size_t depth;   // components in that prefix
        UniqueFd fd;
    };

    int base_ = -1;
    std::string path_;        // the path last opened, or being opened
    std::vector<Kept> kept_;  // ascending, each a prefix of path_
};

}  // namespace prask
