/*
 * Reads a file into arena memory while its size may be changing. readFileBounded takes the size
 * from regularSize, fills a buffer through readUpTo and probes for growth with one more byte. The
 * reads share one descriptor, so each goes on where the last stopped.
 */
#include "store/state/disk_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/unique_fd.h"

namespace prask::store {
namespace {

// Reads until `want` bytes are in or the file ends; the count read, or
// nothing on a read error.
std::optional<size_t> readUpTo(int fd, char* buffer, size_t want) {
    size_t got = 0;
    while (got < want) {
        ssize_t n = ::read(fd, buffer + got, want - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    return got;
}

std::optional<size_t> regularSize(int fd) {
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    return static_cast<size_t>(status.st_size);
}

}  // namespace

std::optional<std::string_view> readFileBounded(const RootedOpener& opener, std::string_view path, Arena& arena) {
    const UniqueFd fd = opener.open(path);
    if (!fd) return std::nullopt;
    std::optional<size_t> size = regularSize(fd.get());
    if (!size) return std::nullopt;
    // An empty file is a successful result with an empty view, distinct from the nullopt of a
    // failure.
    if (*size == 0) return std::string_view();
    char* data = arena.allocateBytes(*size);
    std::optional<size_t> got = readUpTo(fd.get(), data, *size);
    if (!got) return std::nullopt;
    // The file shrank after the stat: the bytes that were there are returned, not an error.
    if (*got < *size) return std::string_view(data, *got);
    // Full: one byte more tells whether the file grew since the stat.
    char extra;
    std::optional<size_t> more = readUpTo(fd.get(), &extra, 1);
    if (!more) return std::nullopt;
    if (*more == 0) return std::string_view(data, *size);
    std::optional<size_t> grown = regularSize(fd.get());
    if (!grown || *grown <= *size) return std::string_view(data, *size);
    char* larger = arena.allocateBytes(*grown);
    std::memcpy(larger, data, *size);
    larger[*size] = extra;
    // The probe byte already took index *size. With 100 bytes grown to 150, at most 49 more are
    // read, from index 101 on; if the file ends sooner, the view is shorter.
    std::optional<size_t> rest = readUpTo(fd.get(), larger + *size + 1, *grown - *size - 1);
    if (!rest) return std::nullopt;
    return std::string_view(larger, *size + 1 + *rest);
}

}  // namespace prask::store
