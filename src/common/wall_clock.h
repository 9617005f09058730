// The wall clock and file times in nanoseconds since the Unix epoch, held in
// 128 bits so that sums and comparisons never wrap.
#pragma once

#include <cstdint>
#include <optional>

namespace prask {

using WallNanos = __int128;

// CLOCK_REALTIME now.
WallNanos readWallClock();

// What stat tells of a file, following symbolic links. A time the file system
// does not keep is absent.
struct FileStamp {
    std::optional<WallNanos> modified;
    std::optional<WallNanos> changed;
    uint64_t size = 0;
    // Which file it is: a file put in another's place differs here even
    // when its times are old.
    uint64_t device = 0;
    uint64_t inode = 0;
    bool regular = false;
};

// The stamp of the file at `path` (relative to the working directory), or
// nothing when stat fails.
std::optional<FileStamp> statFileStamp(const char* path);

// The stamp of entry `name` of the directory open as `dirfd`; a symbolic link
// is followed only when `follow` is set.
std::optional<FileStamp> statFileStampAt(int dirfd, const char* name, bool follow);

// The stamp of the open file `fd`.
std::optional<FileStamp> statOpenFileStamp(int fd);

}  // namespace prask
