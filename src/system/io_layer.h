// The I/O layer: the system services the front end and the verbs reach through
// a handle rather than calling libc directly, so tests can stand in for them.
// The base class is the real system; a test derives and overrides.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/error.h"

namespace prask {

struct FileStatus {
    uint64_t size = 0;
    int64_t mtime_ns = 0;  // modification time, nanoseconds since the Unix epoch
    int64_t ctime_ns = 0;  // status-change time
    uint64_t device = 0;
    uint64_t inode = 0;
    bool is_directory = false;
    bool is_regular = false;
};

class IoLayer {
public:
    IoLayer() = default;
    virtual ~IoLayer() = default;
    IoLayer(const IoLayer&) = delete;
    IoLayer& operator=(const IoLayer&) = delete;

    virtual Result<std::string> realPath(const char* path);
    // stat(2), following symbolic links, relative to the working directory.
    virtual Result<FileStatus> statPath(const char* path);
    virtual bool isTerminal(int fd);
    // The host name as the kernel reports it (gethostname).
    virtual Result<std::string> hostName();
    // The path of the running executable.
    virtual Result<std::string> selfExePath();
    // Monotonic clock in nanoseconds.
    virtual int64_t monotonicNs();

    // A Unix stream socket connected to `path` (at most 108 bytes). The socket
    // carries a send time-out of `send_timeout_ms`, set before connecting: on a
    // Unix socket it also bounds a connect that waits for a listener whose
    // backlog is full. The caller closes it with closeSocket.
    virtual Result<int> connectUnixSocket(std::string_view path, int send_timeout_ms);
    virtual void closeSocket(int fd);
};

// The real system, for code that is handed no layer of its own.
IoLayer& realIoLayer();

}  // namespace prask
