/*
 * Reads the real-time clock and file stamps as 128-bit nanosecond counts. The stat entry points
 * differ in the directory, name and flags they pass on; one statx call behind them fills the
 * stamp.
 */
#include "common/wall_clock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>

namespace prask {
namespace {

// Widened before the multiplication: a 64-bit tv_sec times a billion could overflow.
WallNanos toNanos(const statx_timestamp& t) {
    return static_cast<WallNanos>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

std::optional<FileStamp> statxStamp(int dirfd, const char* name, int flags) {
    struct statx status{};
    const unsigned mask = STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_CTIME | STATX_INO;
    if (::statx(dirfd, name, flags, mask, &status) != 0) return std::nullopt;
    FileStamp stamp;
    // The mask tells which fields the kernel filled. Without its bit a time stays absent instead
    // of reading as 1970.
    if (status.stx_mask & STATX_MTIME) stamp.modified = toNanos(status.stx_mtime);
    if (status.stx_mask & STATX_CTIME) stamp.changed = toNanos(status.stx_ctime);
    stamp.size = status.stx_size;
    stamp.device = makedev(status.stx_dev_major, status.stx_dev_minor);
    stamp.inode = status.stx_ino;
    // An unreported type counts as not regular.
    stamp.regular = (status.stx_mask & STATX_TYPE) && S_ISREG(status.stx_mode);
    return stamp;
}

}  // namespace

WallNanos readWallClock() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<WallNanos>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

std::optional<FileStamp> statFileStamp(const char* path) { return statFileStampAt(AT_FDCWD, path, true); }

std::optional<FileStamp> statFileStampAt(int dirfd, const char* name, bool follow) {
    return statxStamp(dirfd, name, follow ? 0 : AT_SYMLINK_NOFOLLOW);
}

std::optional<FileStamp> statOpenFileStamp(int fd) { return statxStamp(fd, "", AT_EMPTY_PATH); }

}  // namespace prask
