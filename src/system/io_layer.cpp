/*
 * Turns libc and Linux calls into methods that return owned values, with a failed call coming back
 * as an Error made from errno. The methods keep no state between calls, so one shared instance
 * serves callers that have no layer of their own. The socket pair is the exception to owned
 * values: connectUnixSocket hands out a bare descriptor that stays open until closeSocket gets it.
 */
#include "system/io_layer.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "common/monotonic_clock.h"
#include "common/os_error.h"

namespace prask {

Result<std::string> IoLayer::realPath(const char* path) {
    // Freed also when the copy runs out of memory.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path, nullptr), &std::free);
    if (resolved == nullptr) return fail(errorFromErrno(errno));
    return std::string(resolved.get());
}

Result<FileStatus> IoLayer::statPath(const char* path) {
    struct stat st;
    if (::stat(path, &st) != 0) return fail(errorFromErrno(errno));
    FileStatus status;
    status.size = static_cast<uint64_t>(st.st_size);
    // The seconds are widened to 64 bits before multiplying; 2 s and 5 ns give 2000000005.
    status.mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    status.ctime_ns = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    status.device = st.st_dev;
    status.inode = st.st_ino;
    status.is_directory = S_ISDIR(st.st_mode);
    status.is_regular = S_ISREG(st.st_mode);
    return status;
}

// isatty gives 0 for a bad descriptor too, so an error reads as "not a terminal".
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
    // readlink cuts a long target silently and adds no NUL. A full buffer may therefore be a cut
    // path and is refused; 4095 bytes is the longest accepted.
    if (static_cast<size_t>(n) == sizeof buffer) return fail(Error::NameTooLong);
    return std::string(buffer, static_cast<size_t>(n));
}

int64_t IoLayer::monotonicNs() { return static_cast<int64_t>(readMonotonicClock()); }

IoLayer& realIoLayer() {
    static IoLayer real;
    return real;
}

Result<int> IoLayer::connectUnixSocket(std::string_view path, int send_timeout_ms) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // An empty path would name the abstract socket "\0", not a file.
    if (path.empty()) return fail(Error::FileNotFound);
    // Must come before the memcpy, which would otherwise write past sun_path.
    if (path.size() > sizeof address.sun_path) return fail(Error::NameTooLong);
    std::memcpy(address.sun_path, path.data(), path.size());
    // A path of exactly 108 bytes goes without its NUL, which Linux accepts.
    socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() +
                                              (path.size() < sizeof address.sun_path ? 1 : 0));
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return fail(errorFromErrno(errno));
    // 1500 ms becomes 1 s and 500000 µs. A value of 0 means no time-out at all.
    timeval timeout{.tv_sec = send_timeout_ms / 1000, .tv_usec = (send_timeout_ms % 1000) * 1000};
    if (::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout) != 0 ||
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        // Taken before close, which may overwrite errno.
        Error error = errorFromErrno(errno);
        ::close(fd);
        return fail(error);
    }
    return fd;
}

void IoLayer::closeSocket(int fd) { ::close(fd); }

}  // namespace prask
