#include "provenance/shelf_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "common/page_memory.h"
#include "common/spin_lock.h"
#include "common/unique_fd.h"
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

ShelfBytes::ShelfBytes(std::string_view bytes) {
    allocate(bytes.size());
    if (!bytes.empty()) std::memcpy(block_, bytes.data(), bytes.size());
    size_ = bytes.size();
}

ShelfBytes::ShelfBytes(ShelfBytes&& other) noexcept
    : block_(std::exchange(other.block_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

ShelfBytes& ShelfBytes::operator=(ShelfBytes&& other) noexcept {
    if (this != &other) {
        release();
        block_ = std::exchange(other.block_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

ShelfBytes::~ShelfBytes() { release(); }

// Page memory: a large shelf lands in 2 MiB pages, one fault each, instead of
// a fault per 4 KiB page of fresh heap.
void ShelfBytes::allocate(size_t capacity) {
    if (capacity == 0) return;
    block_ = static_cast<char*>(pageMemory()->allocate(capacity, alignof(std::max_align_t)));
    capacity_ = capacity;
}

void ShelfBytes::release() {
    if (block_ != nullptr) pageMemory()->deallocate(block_, capacity_, alignof(std::max_align_t));
    block_ = nullptr;
    size_ = 0;
    capacity_ = 0;
}

Result<ShelfBytes> readShelfFile(const char* path) {
    const UniqueFd fd(::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return fail(Error::FileNotFound);
    struct stat status{};
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) return fail(Error::FileNotFound);
    if (static_cast<uint64_t>(status.st_size) >= kShelfSizeLimit) return fail(Error::StreamTooLong);
    ShelfBytes bytes;
    const auto capacity = static_cast<size_t>(status.st_size);
    bytes.allocate(capacity);
    while (bytes.size_ < capacity) {
        const ssize_t got = ::read(fd.get(), bytes.block_ + bytes.size_, capacity - bytes.size_);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return fail(Error::FileNotFound);
        if (got == 0) break;  // cut short since the fstat
        bytes.size_ += static_cast<size_t>(got);
    }
    return bytes;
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
