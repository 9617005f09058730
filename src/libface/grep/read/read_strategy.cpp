#include "libface/grep/read/read_strategy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>

#include "common/os_error.h"
#include "front/run_end.h"

namespace prask::grep {
namespace {

// One read, retried when a signal interrupts it; below 0 on failure.
ssize_t readRetrying(int fd, char* to, size_t length) {
    for (;;) {
        ssize_t got = ::read(fd, to, length);
        if (got >= 0 || errno != EINTR) return got;
    }
}

struct Filled {
    size_t length = 0;
    bool ended = false;  // the file reported its end (or a read failed)
};

// Reads into [at, end) of `base` until it is full or the file ends.
Filled fill(const OpenedFile& file, char* base, size_t at, size_t end) {
    while (at < end) {
        const size_t asked = end - at;
        const ssize_t got = readRetrying(file.fd.get(), base + at, asked);
        if (got <= 0) return {at, true};
        at += static_cast<size_t>(got);
        // A regular file comes back short only at its end; a pipe may
        // deliver its input in pieces.
        if (file.regular && static_cast<size_t>(got) < asked) return {at, true};
    }
    return {at, false};
}

size_t saturatingGrowth(size_t capacity) {
    constexpr size_t kMax = std::numeric_limits<size_t>::max();
    const size_t step = capacity / 2 + 128;
    return capacity > kMax - step ? kMax : capacity + step;
}

}  // namespace

ReadBuffer::ReadBuffer() : bytes_(static_cast<char*>(std::malloc(kScratchBytes))), capacity_(kScratchBytes) {
    if (!bytes_) throw std::bad_alloc();
}

bool ReadBuffer::grow(size_t capacity) {
    if (capacity <= capacity_) return true;
    char* grown = static_cast<char*>(std::realloc(bytes_.get(), capacity));
    if (grown == nullptr) return false;
    (void)bytes_.release();
    bytes_.reset(grown);
    capacity_ = capacity;
    return true;
}

void ReadBuffer::giveBackExcess() {
    if (capacity_ <= kKeptReadBytes) return;
    std::unique_ptr<char, Free> smaller(static_cast<char*>(std::malloc(kScratchBytes)));
    if (!smaller) return;
    bytes_ = std::move(smaller);
    capacity_ = kScratchBytes;
}

Result<OpenedFile> openSearchedFile(int dirfd, const char* path) {
    // Without O_NONBLOCK, opening a FIFO waits for a writer: a file swapped
    // for one between the listing and the open would stop the worker.
    // A walked entry swapped for a link since it was listed must not lead
    // out of the tree; a path the caller named may be a link it chose.
    const int nofollow = dirfd == AT_FDCWD ? 0 : O_NOFOLLOW;
    const int fd = ::openat(dirfd, path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | nofollow);
    if (fd < 0) return fail(errorFromErrno(errno));
    OpenedFile file{UniqueFd(fd), false, 0};
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        file.regular = true;
        file.size = static_cast<uint64_t>(status.st_size);
    }
    return file;
}

FirstChunk readFirstChunk(const OpenedFile& file, ReadBuffer& buffer) {
    const size_t size = std::min(buffer.capacity(), kFirstChunkBytes);
    const Filled filled = fill(file, buffer.data(), 0, size);
    return {{buffer.data(), filled.length}, filled.length == size};
}

std::string_view readWholeFile(const OpenedFile& file, const FirstChunk& chunk, ReadBuffer& buffer) {
    if (!chunk.full) return chunk.bytes;
    Filled filled = fill(file, buffer.data(), chunk.bytes.size(), buffer.capacity());
    while (!filled.ended) {
        // The buffer is full. Most files end exactly here or well before the
        // next growth, so one small read decides whether to grow at all.
        char step[kFirstChunkBytes];
        const ssize_t got = readRetrying(file.fd.get(), step, sizeof step);
        if (got <= 0) break;
        size_t wanted = saturatingGrowth(buffer.capacity());
        if (file.regular && file.size < std::numeric_limits<size_t>::max() - kFirstChunkBytes)
            wanted = std::max(wanted, static_cast<size_t>(file.size) + kFirstChunkBytes);
        if (!buffer.grow(wanted)) failOutOfMemory();
        std::memcpy(buffer.data() + filled.length, step, static_cast<size_t>(got));
        filled.length += static_cast<size_t>(got);
        if (file.regular && static_cast<size_t>(got) < sizeof step) break;
        filled = fill(file, buffer.data(), filled.length, buffer.capacity());
    }
    return std::string_view(buffer.data(), filled.length);
}

}  // namespace prask::grep
