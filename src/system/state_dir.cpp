#include "system/state_dir.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

#include "common/spin_lock.h"

namespace prask {
namespace {

constexpr int kMaxDepth = 40;
// Room for 40 times "../" and ".zode".
constinit char stateDirBuffer[125] = {};
constinit std::atomic<size_t> stateDirLength{0};
constinit SpinLock stateDirLock;

// Anything that opens counts, a directory or a plain file. O_NONBLOCK so that a
// FIFO of that name answers at once instead of waiting for a writer.
bool opens(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

}  // namespace

std::string searchStateDir() {
    std::string prefix;
    for (int depth = 0; depth <= kMaxDepth; ++depth) {
        if (opens(prefix + ".zode") || opens(prefix + ".git")) break;
        if (depth == kMaxDepth) prefix.clear();
        else prefix += "../";
    }
    return prefix + ".zode";
}

std::string_view findStateDir() {
    size_t length = stateDirLength.load(std::memory_order_acquire);
    if (length == 0) {
        std::lock_guard guard(stateDirLock);
        // Another thread may have published it while this one waited.
        length = stateDirLength.load(std::memory_order_acquire);
        if (length == 0) {
            std::string found = searchStateDir();
            length = found.size();
            std::memcpy(stateDirBuffer, found.data(), length);
            stateDirLength.store(length, std::memory_order_release);
        }
    }
    return std::string_view(stateDirBuffer, length);
}

}  // namespace prask
