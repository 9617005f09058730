#include "corpus/dir_reader.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/os_error.h"

namespace prask {
namespace {

// The record getdents64 writes; the kernel headers call it linux_dirent64.
struct RawEntry {
    uint64_t inode;
    int64_t offset;
    uint16_t length;
    uint8_t type;
    char name[];
};

EntryKind kindOfMode(mode_t mode) {
    if (S_ISDIR(mode)) return EntryKind::Directory;
    if (S_ISREG(mode)) return EntryKind::File;
    if (S_ISLNK(mode)) return EntryKind::SymLink;
    return EntryKind::Other;
}

}  // namespace

Result<std::optional<DirEntry>> DirReader::next() {
    for (;;) {
        if (at_ >= used_) {
            long got = ::syscall(SYS_getdents64, fd_, buffer_.data(), buffer_.size());
            if (got < 0) {
                if (errno == EINTR) continue;
                return fail(errorFromErrno(errno));
            }
            if (got == 0) return std::optional<DirEntry>{};
            used_ = static_cast<size_t>(got);
            at_ = 0;
        }
        const RawEntry* raw = reinterpret_cast<const RawEntry*>(buffer_.data() + at_);
        at_ += raw->length;
        std::string_view name(raw->name);
        if (name == "." || name == "..") continue;
        EntryKind kind;
        switch (raw->type) {
            case DT_DIR: kind = EntryKind::Directory; break;
            case DT_REG: kind = EntryKind::File; break;
            case DT_LNK: kind = EntryKind::SymLink; break;
            case DT_UNKNOWN: kind = entryKindAt(fd_, raw->name); break;
            default: kind = EntryKind::Other; break;
        }
        return std::optional<DirEntry>{DirEntry{name, kind}};
    }
}

EntryKind entryKindAt(int dirfd, const char* name) {
    struct stat status;
    // An entry that vanished since the listing is passed over as "other".
    if (::fstatat(dirfd, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::Other;
    return kindOfMode(status.st_mode);
}

Result<int> openDirectoryAt(int dirfd, const char* path, bool follow) {
    int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW);
    for (;;) {
        int fd = ::openat(dirfd, path, flags);
        if (fd >= 0) return fd;
        if (errno != EINTR) return fail(errorFromErrno(errno));
    }
}

}  // namespace prask
