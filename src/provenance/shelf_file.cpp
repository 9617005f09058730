#include "provenance/shelf_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <cstdlib>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "common/page_memory.h"
#include "common/processor_count.h"
#include "common/spin_lock.h"
#include "common/unique_fd.h"
#include "common/whole_file.h"
#include "system/parallel_tasks.h"
#include "system/state_dir.h"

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

// Huge pages: the threads that read a large shelf each fault in the pages of
// their own pieces, one fault per 2 MiB instead of one per 4 KiB of heap.
void ShelfBytes::allocate(size_t capacity) {
    if (capacity == 0) return;
    block_ = static_cast<char*>(hugePageMemory()->allocate(capacity, alignof(std::max_align_t)));
    capacity_ = capacity;
}

void ShelfBytes::release() {
    if (block_ != nullptr) hugePageMemory()->deallocate(block_, capacity_, alignof(std::max_align_t));
    block_ = nullptr;
    size_ = 0;
    capacity_ = 0;
}

namespace {

// Pieces read by one task: whole pages, so that no two threads fault in the
// same page.
constexpr size_t kReadPieceBytes = size_t{4} << 20;

}  // namespace

Result<ShelfBytes> readShelfFile(const char* path) {
    const UniqueFd fd(::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return fail(Error::FileNotFound);
    struct stat status{};
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) return fail(Error::FileNotFound);
    if (static_cast<uint64_t>(status.st_size) >= kShelfSizeLimit) return fail(Error::StreamTooLong);
    ShelfBytes bytes;
    const auto capacity = static_cast<size_t>(status.st_size);
    const size_t pieces = (capacity + kReadPieceBytes - 1) / kReadPieceBytes;
    // Per piece: the bytes read, or SIZE_MAX for a read error.
    std::vector<size_t> got;
    try {
        bytes.allocate(capacity);
        got.resize(pieces, 0);
        runParallelTasks(pieces, processorCount(8), [&](size_t piece) {
            const uint64_t offset = uint64_t{piece} * kReadPieceBytes;
            const size_t length = std::min(kReadPieceBytes, capacity - offset);
            got[piece] = readAt(fd.get(), bytes.block_ + offset, offset, length).value_or(SIZE_MAX);
        });
    } catch (const std::bad_alloc&) {
        return fail(Error::OutOfMemory);
    }
    // A file that shrank keeps what was read up to its first short piece.
    for (size_t piece = 0; piece < pieces; ++piece) {
        if (got[piece] == SIZE_MAX) return fail(Error::FileNotFound);
        bytes.size_ += got[piece];
        if (got[piece] < std::min(kReadPieceBytes, capacity - piece * kReadPieceBytes)) break;
    }
    return bytes;
}

std::optional<int64_t> peekShelfBuildTime(std::string_view file) {
    constexpr std::string_view kMagic = "SHLF";
    constexpr size_t kBuildTimeAt = 8;
    if (file.size() < kBuildTimeAt + sizeof(int64_t) || !file.starts_with(kMagic)) return std::nullopt;
    int64_t build_time = 0;
    std::memcpy(&build_time, file.data() + kBuildTimeAt, sizeof build_time);
    return build_time;
}

}  // namespace prask
