#include "corpus/document_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "common/os_error.h"
#include "common/unique_fd.h"
#include "corpus/tree_file.h"
#include "corpus/unread_entries.h"

namespace prask {
namespace {

// Reads until `size` bytes arrived, the file ended or a read failed; returns
// how many arrived. A read that ends exactly at `enough` bytes, short of
// `size`, is taken as the file's end.
size_t readUpTo(int fd, char* into, size_t size, size_t enough = SIZE_MAX) {
    size_t got = 0;
    while (got < size) {
        ssize_t n = ::read(fd, into + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
        if (got == enough) break;
    }
    return got;
}

// Files up to this size are read whole before the binary test.
constexpr size_t kWholeReadLimit = 64 * 1024;

// Room for `size` bytes in a reused buffer, within its capacity where that
// suffices (memory reserved and not yet used costs nothing until read into).
// Else a larger one replaces it, neither copied nor zeroed: its fresh pages
// are touched first by the read.
char* roomFor(std::pmr::string& buffer, size_t size) {
    if (buffer.size() < size && buffer.capacity() >= size) {
        buffer.resize_and_overwrite(size, [](char*, size_t n) { return n; });
    } else if (buffer.size() < size) {
        std::pmr::string larger(buffer.get_allocator());
        larger.resize_and_overwrite(std::max(size, 2 * buffer.size()), [](char*, size_t n) { return n; });
        buffer.swap(larger);
    }
    return buffer.data();
}

bool holdsNul(const char* bytes, size_t size) { return std::memchr(bytes, 0, size) != nullptr; }

// Files whose size the system does not report (pseudo-files): read to the end.
std::optional<std::string_view> readUnsizedBody(int fd, Arena& arena) {
    constexpr size_t kPiece = 65536;
    std::string buffer;
    for (;;) {
        size_t at = buffer.size();
        buffer.resize(at + kPiece);
        ssize_t n = ::read(fd, buffer.data() + at, kPiece);
        if (n < 0 && errno == EINTR) {
            buffer.resize(at);
            continue;
        }
        if (n < 0) return std::nullopt;
        buffer.resize(at + static_cast<size_t>(n));
        if (n == 0) break;
        if (buffer.size() >= kMaxDocumentSize) return std::nullopt;
    }
    if (buffer.empty() || holdsNul(buffer.data(), std::min(buffer.size(), kBinaryProbeSize))) return std::nullopt;
    return arena.copy(buffer);
}

// The body of the open regular file `fd` whose size is `size`.
std::optional<std::string_view> readOpenBody(int fd, size_t size, Arena& arena, char (&probe)[kBinaryProbeSize]) {
    if (size >= kMaxDocumentSize) return std::nullopt;
    if (size == 0) return readUnsizedBody(fd, arena);

    // The binary test runs on a probe first, so a binary file costs no arena
    // space; a text file's body is then read straight into its final place.
    size_t probed = readUpTo(fd, probe, std::min(size, kBinaryProbeSize));
    if (probed == 0 || holdsNul(probe, probed)) return std::nullopt;
    char* body = arena.allocateBytes(size);
    std::memcpy(body, probe, probed);
    size_t got = probed;
    if (probed == std::min(size, kBinaryProbeSize)) got += readUpTo(fd, body + probed, size - probed);
    return std::string_view(body, got);
}

// Opens `name` of `dirfd` for reading a body; a shortage of descriptors met
// is noted. O_NOFOLLOW: a name listed as a file but swapped for a link is
// refused; O_NONBLOCK: one swapped for a FIFO does not wait for a writer.
UniqueFd openBody(int dirfd, const char* name) {
    UniqueFd file(::openat(dirfd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file) {
        const Error error = errorFromErrno(errno);
        noteDescriptorShortage(error);
        noteUnreadableBody(error);
    }
    return file;
}

// Opens `name` of `dirfd` for reading a body and returns its size; nullopt
// when it cannot be opened or queried or is no regular file.
std::optional<size_t> openDocument(int dirfd, const char* name, UniqueFd& file) {
    file = openBody(dirfd, name);
    if (!file) return std::nullopt;
    struct stat status;
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    return static_cast<size_t>(status.st_size);
}

}  // namespace

std::optional<std::string_view> readDocumentBody(int dirfd, const char* name, Arena& arena,
                                                 char (&probe)[kBinaryProbeSize]) {
    UniqueFd file;
    std::optional<size_t> size = openDocument(dirfd, name, file);
    if (!size) return std::nullopt;
    return readOpenBody(file.get(), *size, arena, probe);
}

PlacedBody readDocumentInPlace(int dirfd, const char* name, size_t size, char* place, Arena& arena,
                               char (&probe)[kBinaryProbeSize]) {
    // Small files are read whole into place and tested there: one read
    // instead of two. Larger ones are probed first, as readDocumentBody does,
    // so that a large binary file costs neither its reading nor the pages of
    // its place.
    UniqueFd file;
    std::optional<size_t> now = openDocument(dirfd, name, file);
    if (!now) return {};
    if (*now != size || size == 0) {
        std::optional<std::string_view> body = readOpenBody(file.get(), *now, arena, probe);
        return body ? PlacedBody{.moved = *body} : PlacedBody{};
    }
    if (size <= kWholeReadLimit) {
        size_t got = readUpTo(file.get(), place, size);
        if (got == 0 || holdsNul(place, std::min(got, kBinaryProbeSize))) return {};
        return {.in_place = got, .moved = {}};
    }
    size_t probed = readUpTo(file.get(), probe, kBinaryProbeSize);
    if (probed == 0 || holdsNul(probe, probed)) return {};
    std::memcpy(place, probe, probed);
    size_t got = probed;
    if (probed == kBinaryProbeSize) got += readUpTo(file.get(), place + probed, size - probed);
    return {.in_place = got, .moved = {}};
}

std::optional<std::string_view> readDocumentInto(int dirfd, const char* name, size_t listed, std::pmr::string& buffer) {
    if (listed != 0 && listed < kMaxDocumentSize) {
        UniqueFd file = openBody(dirfd, name);
        if (!file) return std::nullopt;
        // No size query: a read that ends at the listed length is the file's
        // end. Small files are read whole and tested then, larger ones probed
        // first, so a large binary file is not read whole. A file of another
        // length now, or swapped for anything but a regular file, reads short
        // or long and is opened again and queried.
        char* const room = roomFor(buffer, listed + 1);
        size_t got;
        if (listed <= kWholeReadLimit) {
            got = readUpTo(file.get(), room, listed + 1, listed);
            if (got == listed && holdsNul(room, std::min(listed, kBinaryProbeSize))) return std::nullopt;
        } else {
            got = readUpTo(file.get(), room, kBinaryProbeSize);
            if (got == kBinaryProbeSize && holdsNul(room, got)) return std::nullopt;
            if (got == kBinaryProbeSize) got += readUpTo(file.get(), room + got, listed - got + 1, listed - got);
        }
        if (got == listed) return std::string_view(room, listed);
    }
    UniqueFd file;
    std::optional<size_t> size = openDocument(dirfd, name, file);
    if (!size || *size >= kMaxDocumentSize) return std::nullopt;
    if (*size == 0) {
        std::optional<std::string_view> body;
        Arena scratch;
        body = readUnsizedBody(file.get(), scratch);
        if (!body) return std::nullopt;
        buffer.assign(*body);
        return std::string_view(buffer);
    }
    char* const room = roomFor(buffer, *size);
    const size_t first = *size <= kWholeReadLimit ? *size : kBinaryProbeSize;
    size_t got = readUpTo(file.get(), room, first);
    if (got == 0 || holdsNul(room, std::min(got, kBinaryProbeSize))) return std::nullopt;
    if (got == first) got += readUpTo(file.get(), room + got, *size - got);
    return std::string_view(room, got);
}

std::optional<std::string_view> rereadDocumentInto(int dirfd, const char* name, size_t length, std::pmr::string& buffer) {
    UniqueFd file = openBody(dirfd, name);
    if (!file) return std::nullopt;
    // A byte more than the length: a read of a regular file stops short only
    // at its end, so one read mostly tells a file that grew, and a short one
    // is followed up.
    char* const room = roomFor(buffer, length + 1);
    const size_t got = readUpTo(file.get(), room, length + 1, length);
    if (got != length) return std::nullopt;
    return std::string_view(room, length);
}

}  // namespace prask
