/*
 * Reads files through raw descriptors and repeats reads that a signal interrupted. The path-based
 * readers end in readWholeFileInto, which opens the file, checks its type and size and fills the
 * buffer until a read reports the end. readAt stands apart and works on a descriptor its caller
 * keeps open.
 */
#include "common/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

#include "common/os_error.h"

namespace prask {
namespace {

// Closes on each way out of the reader. The error code is computed before this destructor runs, so
// close cannot disturb the errno it came from.
struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
};

}  // namespace

Result<std::string> readWholeFile(const char* path, size_t limit, FileSource source) {
    return readWholeFileAt(AT_FDCWD, path, limit, source);
}

Result<std::string> readWholeFileAt(int dirfd, const char* path, size_t limit, FileSource source) {
    std::string buffer;
    if (Error error = readWholeFileInto(buffer, dirfd, path, limit, source); error != Error::None) return fail(error);
    return buffer;
}

Error readWholeFileInto(std::string& buffer, int dirfd, const char* path, size_t limit, FileSource source) {
    int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY;
    if (source != FileSource::Named) flags |= O_NONBLOCK;
    if (source == FileSource::TreeEntry) flags |= O_NOFOLLOW;
    int fd = ::openat(dirfd, path, flags);
    if (fd < 0) return errorFromErrno(errno);
    FdCloser closer{fd};
    struct stat status;
    if (::fstat(fd, &status) != 0) return errorFromErrno(errno);
    // Judged on the open descriptor, not the path, so the file checked is the file read.
    if (source != FileSource::Named) {
        if (S_ISDIR(status.st_mode)) return Error::IsDir;
        if (!S_ISREG(status.st_mode)) return Error::Unsupported;
    }
    if (S_ISREG(status.st_mode) && static_cast<uint64_t>(status.st_size) >= limit) return Error::StreamTooLong;
    // Grown without zeroing: every byte kept is one the read wrote.
    const auto growTo = [&](size_t size) { buffer.resize_and_overwrite(size, [](char*, size_t n) { return n; }); };
    try {
        // Sized from the status when it is known; pipes and pseudo-files grow.
        bool sized = S_ISREG(status.st_mode) && status.st_size > 0;
        // The extra byte lets the end be found without growing: a 100-byte file gets 101 bytes,
        // the first read can leave one free, and the next returns 0.
        size_t want = sized ? static_cast<size_t>(status.st_size) + 1 : 4096;
        growTo(std::min(want, limit));
        size_t used = 0;
        for (;;) {
            if (used == buffer.size()) {
                // A full buffer of limit bytes is already too long, even if the file ends right
                // here.
                if (buffer.size() >= limit) return Error::StreamTooLong;
                growTo(std::min(buffer.size() * 2, limit));
            }
            ssize_t n = ::read(fd, buffer.data() + used, buffer.size() - used);
            if (n < 0) {
                if (errno == EINTR) continue;
                return errorFromErrno(errno);
            }
            if (n == 0) break;
            used += static_cast<size_t>(n);
        }
        buffer.resize(used);
        return Error::None;
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
}

std::optional<size_t> readAt(int fd, char* to, uint64_t offset, size_t length) {
    size_t done = 0;
    while (done < length) {
        const ssize_t got = ::pread(fd, to + done, length - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    return done;
}

}  // namespace prask
