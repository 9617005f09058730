#include "provenance/shelf_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <utility>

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

ShelfBytes::ShelfBytes(ShelfBytes&& other) noexcept
    : mapped_(std::exchange(other.mapped_, nullptr)),
      mapped_size_(std::exchange(other.mapped_size_, 0)),
      owned_(std::move(other.owned_)) {}

ShelfBytes& ShelfBytes::operator=(ShelfBytes&& other) noexcept {
    if (this != &other) {
        release();
        mapped_ = std::exchange(other.mapped_, nullptr);
        mapped_size_ = std::exchange(other.mapped_size_, 0);
        owned_ = std::move(other.owned_);
    }
    return *this;
}

ShelfBytes::~ShelfBytes() { release(); }

void ShelfBytes::release() {
    if (mapped_ != nullptr) ::munmap(mapped_, mapped_size_);
    mapped_ = nullptr;
    mapped_size_ = 0;
}

Result<ShelfBytes> readShelfFile(const char* path) {
    const UniqueFd fd(::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return fail(Error::FileNotFound);
    struct stat status{};
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) return fail(Error::FileNotFound);
    if (static_cast<uint64_t>(status.st_size) >= kShelfSizeLimit) return fail(Error::StreamTooLong);
    ShelfBytes bytes;
    if (status.st_size == 0) return bytes;  // nothing to map
    const auto size = static_cast<size_t>(status.st_size);
    // Populated at once: every page is hashed right away, and one call costs
    // less than a fault per page.
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd.get(), 0);
    if (mapped == MAP_FAILED) return fail(Error::FileNotFound);
    bytes.mapped_ = mapped;
    bytes.mapped_size_ = size;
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
