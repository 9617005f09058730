#include "corpus/dir_reader.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <linux/openat2.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <climits>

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

namespace {

// Pieces of openDirectoryBelow end at a '/' and stay under the limit that
// the system puts on one path (PATH_MAX, its NUL included).
constexpr size_t kPieceLimit = 4000;

// One piece of openDirectoryBelow: no component may be a symbolic link, and
// none may climb out through "..".
Result<int> openPieceBelow(int base, const char* piece) {
    struct open_how how = {};
    how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    // EAGAIN: a rename elsewhere raced the resolution. Retried a few times,
    // then the component-wise open below answers, so renames cannot hold the
    // walk in a loop.
    for (int again = 0; again < 8;) {
        long fd = ::syscall(SYS_openat2, base, piece, &how, sizeof how);
        if (fd >= 0) return static_cast<int>(fd);
        if (errno == EINTR) continue;
        if (errno == EAGAIN) {
            ++again;
            continue;
        }
        // Some container sandboxes refuse a system call they do not know with
        // EPERM instead of ENOSYS; the open below then gives the real answer.
        if (errno != ENOSYS && errno != EPERM) return fail(errorFromErrno(errno));
        break;
    }
    // Without openat2: component by component, refusing a link at each.
    char component[NAME_MAX + 1];
    std::string_view rest(piece);
    int at = base;
    for (;;) {
        size_t slash = std::min(rest.find('/'), rest.size());
        if (slash > NAME_MAX) {
            if (at != base) ::close(at);
            return fail(Error::NameTooLong);
        }
        std::memcpy(component, rest.data(), slash);
        component[slash] = '\0';
        Result<int> next = openDirectoryAt(at, component, false);
        if (at != base) ::close(at);
        if (!next || slash == rest.size()) return next;
        at = *next;
        rest.remove_prefix(slash + 1);
    }
}

}  // namespace

Result<int> openDirectoryBelow(int base, std::string_view path) {
    if (path.empty()) return openPieceBelow(base, ".");
    char piece[kPieceLimit + 1];
    int at = base;
    while (!path.empty()) {
        size_t length = path.size();
        if (length > kPieceLimit) {
            // A name is at most NAME_MAX bytes, so a '/' lies within reach.
            length = path.rfind('/', kPieceLimit);
            if (length == std::string_view::npos || length == 0) {
                if (at != base) ::close(at);
                return fail(Error::NameTooLong);
            }
        }
        std::memcpy(piece, path.data(), length);
        piece[length] = '\0';
        path.remove_prefix(std::min(path.size(), length + 1));
        Result<int> next = openPieceBelow(at, piece);
        if (at != base) ::close(at);
        if (!next) return next;
        at = *next;
    }
    return at;
}

bool DirOpener::release() {
    const bool kept = !kept_.empty();
    kept_.clear();
    path_.clear();
    return kept;
}

bool DirOpener::releaseAllButLast() {
    // The last open returned kept_.back() (or the base, keeping nothing).
    if (kept_.size() < 2 || kept_.back().length != path_.size()) return false;
    kept_.erase(kept_.begin(), kept_.end() - 1);
    return true;
}

Result<int> DirOpener::open(int base, std::string_view path) {
    if (base != base_) {
        kept_.clear();
        path_.clear();
        base_ = base;
    }
    // Keep what opens a common ancestor of the last path and this one.
    size_t common = 0;
    while (common < path.size() && common < path_.size() && path[common] == path_[common]) ++common;
    auto ancestor = [&](const Kept& kept) {
        return kept.length <= common && (kept.length == path.size() || path[kept.length] == '/') &&
               (kept.length == path_.size() || path_[kept.length] == '/');
    };
    while (!kept_.empty() && !ancestor(kept_.back())) kept_.pop_back();
    path_.assign(path);
    if (path.empty()) return base;
    if (!kept_.empty() && kept_.back().length == path.size()) return kept_.back().fd.get();

    // Down from the nearest kept ancestor, name by name. Of the levels passed,
    // those whose distance to the target is a power of two are kept.
    size_t at = kept_.empty() ? 0 : kept_.back().length + 1;
    size_t depth = kept_.empty() ? 0 : kept_.back().depth;
    const size_t target = depth + static_cast<size_t>(std::count(path.begin() + static_cast<ptrdiff_t>(at), path.end(), '/')) + 1;
    int from = kept_.empty() ? base : kept_.back().fd.get();
    UniqueFd passing;  // a level passed and not kept
    for (;;) {
        size_t end = std::min(path.find('/', at), path.size());
        Result<int> next = openPieceBelow(from, std::string(path.substr(at, end - at)).c_str());
        if (!next) return next;
        UniqueFd opened(*next);
        ++depth;
        const size_t distance = target - depth;
        if (distance == 0 || (distance & (distance - 1)) == 0) {
            kept_.push_back({end, depth, std::move(opened)});
            from = kept_.back().fd.get();
            passing = UniqueFd();
        } else {
            passing = std::move(opened);
            from = passing.get();
        }
        if (end == path.size()) break;
        at = end + 1;
    }
    // Thin the ladder: an entry whose outer neighbour is within twice its
    // inner neighbour's distance from the target adds little.
    for (size_t i = kept_.size() - 1; i-- > 1;) {
        if (target - kept_[i - 1].depth <= 2 * (target - kept_[i + 1].depth) + 1) kept_.erase(kept_.begin() + static_cast<ptrdiff_t>(i));
    }
    if (kept_.size() > kKept) kept_.erase(kept_.begin(), kept_.end() - static_cast<ptrdiff_t>(kKept));
    return kept_.back().fd.get();
}

}  // namespace prask
