/*
 * Wraps the POSIX calls for paths, file status, terminals, host name and clock, turning a failed
 * call that can report one into a Result carrying the error made from errno. The methods here keep
 * no state between calls.
 */
#include "front/io_layer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>

#include "common/os_error.h"

namespace prask {

Result<std::string> IoLayer::realPath(const char* path) {
    char* resolved = ::realpath(path, nullptr);
    if (resolved == nullptr) return fail(errorFromErrno(errno));
    // Given a null buffer, realpath allocates the result with malloc, so it is copied and then
    // released with free.
    std::string result(resolved);
    std::free(resolved);
    return result;
}

Result<FileStatus> IoLayer::statPath(const char* path) {
    struct stat st;
    // stat follows symbolic links, so the status describes the target.
    if (::stat(path, &st) != 0) return fail(errorFromErrno(errno));
    FileStatus status;
    status.size = static_cast<uint64_t>(st.st_size);
    // Widened to 64 bits before the multiplication, which would overflow 32.
    status.mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    status.ctime_ns = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    status.device = st.st_dev;
    status.inode = st.st_ino;
    status.is_directory = S_ISDIR(st.st_mode);
    status.is_regular = S_ISREG(st.st_mode);
    return status;
}

bool IoLayer::isTerminal(int fd) { return ::isatty(fd) == 1; }

Result<std::string> IoLayer::hostName() {
    // HOST_NAME_MAX is 64; one more byte keeps a full-length name terminated.
    char buffer[65] = {};
    if (::gethostname(buffer, sizeof buffer - 1) != 0) return fail(errorFromErrno(errno));
    return std::string(buffer);
}

Result<std::string> IoLayer::selfExePath() {
    char buffer[4096];
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    if (n < 0) return fail(errorFromErrno(errno));
    // readlink cuts a long path silently and adds no NUL, so a completely full buffer is treated
    // as a cut one.
    if (static_cast<size_t>(n) == sizeof buffer) return fail(Error::NameTooLong);
    return std::string(buffer, static_cast<size_t>(n));
}

int64_t IoLayer::monotonicNs() {
    timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

}  // namespace prask
