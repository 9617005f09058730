#include "provenance/shelf_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <new>

#include "common/spin_lock.h"
#include "front/diagnostics.h"
#include "front/run_end.h"
#include "front/state_dir.h"
#include "front/stdout_layer.h"

namespace prask {
namespace {

constexpr std::string_view kShelfName = "codex.shelf";

// Filled once and never freed: process-wide state stays trivially destructible,
// and the string lives until exit (reachable, so no leak is reported).
constinit std::atomic<const std::string*> cachedShelfPath{nullptr};
constinit SpinLock shelfPathLock;

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

Result<std::string> readRegularFile(const char* path) {
    FileDescriptor fd(::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) return fail(Error::FileNotFound);
    struct stat status{};
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) return fail(Error::FileNotFound);
    if (static_cast<uint64_t>(status.st_size) >= kShelfSizeLimit) return fail(Error::StreamTooLong);
    std::string bytes;
    // The size is a hint only: the file may grow or shrink while it is read.
    bytes.resize(static_cast<size_t>(status.st_size) + 1);
    size_t used = 0;
    for (;;) {
        if (used == bytes.size()) {
            if (bytes.size() >= kShelfSizeLimit) return fail(Error::StreamTooLong);
            bytes.resize(std::min<size_t>(bytes.size() * 2, kShelfSizeLimit));
        }
        const ssize_t got = ::read(fd.get(), bytes.data() + used, bytes.size() - used);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            return fail(Error::FileNotFound);
        }
        used += static_cast<size_t>(got);
    }
    bytes.resize(used);
    return bytes;
}

}  // namespace

std::string shelfPathFor(const char* zode_dir, std::string_view state_dir) {
    std::string_view dir = zode_dir == nullptr ? std::string_view() : std::string_view(zode_dir);
    while (!dir.empty() && dir.back() == '/') dir.remove_suffix(1);
    if (dir.empty()) dir = state_dir;
    std::string path(dir);
    path += '/';
    path += kShelfName;
    return path;
}

std::string_view codexShelfPath() {
    const std::string* path = cachedShelfPath.load(std::memory_order_acquire);
    if (path == nullptr) {
        std::lock_guard guard(shelfPathLock);
        path = cachedShelfPath.load(std::memory_order_acquire);
        if (path == nullptr) {
            path = new std::string(shelfPathFor(std::getenv("ZODE_DIR"), findStateDir()));
            cachedShelfPath.store(path, std::memory_order_release);
        }
    }
    return *path;
}

Result<std::string> readShelfFile(const char* path) {
    try {
        return readRegularFile(path);
    } catch (const std::bad_alloc&) {
        return fail(Error::FileNotFound);
    }
}

void failCodexShelf(Error error, std::string_view path) {
    const bool missing = error == Error::FileNotFound;
    flushStdout();
    emitDiagnostic({missing ? "no" : "corrupt", " codex shelf at ", path,
                    " \xE2\x80\x94 run `kinset index --shelf` (or `zode codex build`) to ", missing ? "build" : "rebuild",
                    " it\n"});
    exitProcess(2);
}

}  // namespace prask
