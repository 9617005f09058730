#include "provenance/live_file.h"

#include <emmintrin.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "common/unique_fd.h"
#include "search/substring.h"

namespace prask {

namespace {

// Line feeds in [from, to), sixteen bytes at a time.
uint64_t countLineFeeds(const char* from, const char* to) {
    uint64_t count = 0;
    const __m128i feed = _mm_set1_epi8('\n');
    while (to - from >= 16) {
        // Per-byte counters of up to 255 blocks, then summed by SAD.
        const size_t blocks = std::min<size_t>(static_cast<size_t>(to - from) / 16, 255);
        __m128i lanes = _mm_setzero_si128();
        for (size_t i = 0; i < blocks; ++i, from += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(bytes, feed));
        }
        const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
        count += static_cast<uint64_t>(_mm_cvtsi128_si64(sums)) +
                 static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
    }
    for (; from < to; ++from) count += *from == '\n';
    return count;
}

// Reads a regular file whole into `buffer`. Opened without blocking and
// refused unless regular, so that a FIFO or a device is never waited on. A
// short read that reaches the size the status gave has met the end of the
// file, so no further read is made to see it; one that falls short of it
// (reads stop near 2 GiB) goes on. False when the file cannot be read.
// Throws std::bad_alloc.
bool readLiveFile(std::pmr::string& buffer, const char* path) {
    const UniqueFd fd(::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd) return false;
    struct stat status{};
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    // Grown without zeroing: every byte kept is one the read wrote.
    const auto growTo = [&](size_t size) { buffer.resize_and_overwrite(size, [](char*, size_t n) { return n; }); };
    // One byte more than the status says, so that a file that has not grown
    // since is read in one call.
    const auto listed = static_cast<size_t>(status.st_size);
    growTo(listed + 1);
    size_t used = 0;
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer.data() + used, buffer.size() - used);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;
        used += static_cast<size_t>(got);
        if (used < buffer.size()) {
            if (used >= listed) break;
            continue;
        }
        growTo(buffer.size() * 2);
    }
    buffer.resize(used);
    return true;
}

}  // namespace

LineIndexedFile::LineIndexedFile(std::pmr::string bytes) : bytes_(std::move(bytes)) {}

PhraseCheck LineIndexedFile::check(std::string_view phrase, uint64_t context) const {
    const uint64_t size = bytes_.size();
    if (phrase.size() > size) return {};
    const Position found = findSubstring(bytes_, 0, phrase);
    if (!found) return {};
    const uint64_t p = *found;
    const char* data = bytes_.data();

    if (p < counted_to_) counted_to_ = feeds_before_ = 0;
    feeds_before_ += countLineFeeds(data + counted_to_, data + p);
    counted_to_ = p;

    PhraseCheck check;
    check.verified = true;
    check.file_bytes = bytes_;
    check.line = feeds_before_ + 1;
    // Back over `context` + 1 line feeds: the line `context` lines above
    // starts after the last of them, or at 0 when fewer lie above.
    uint64_t start = p;
    for (uint64_t seen = 0; seen <= context; ++seen) {
        const void* feed = start == 0 ? nullptr : ::memrchr(data, '\n', start);
        if (feed == nullptr) {
            start = 0;
            break;
        }
        start = static_cast<uint64_t>(static_cast<const char*>(feed) - data);
        if (seen == context) ++start;
    }
    check.context_start = start;

    // The line feed at or after q, then `context` more while any byte follows.
    const auto feedFrom = [&](uint64_t at) -> uint64_t {
        const void* feed = at >= size ? nullptr : std::memchr(data + at, '\n', size - at);
        return feed == nullptr ? size : static_cast<uint64_t>(static_cast<const char*>(feed) - data);
    };
    uint64_t end = feedFrom(std::min(p + phrase.size(), size));
    for (uint64_t i = 0; i < context && end + 1 < size; ++i) end = feedFrom(end + 1);
    check.context_end = end;
    return check;
}

const LineIndexedFile* LiveFiles::open(size_t file, const std::string& path) {
    if (current_ != file) {
        current_ = file;
        if (bytes_) spare_ = std::move(*bytes_).takeBytes();
        bytes_.reset();
        if (!reserved_) {
            // Exactly a huge page: the string asks for one byte more than it holds.
            constexpr size_t kFirstBuffer = (size_t{2} << 20) - 1;
            spare_.reserve(kFirstBuffer);
            reserved_ = true;
        }
        if (readLiveFile(spare_, path.c_str())) bytes_.emplace(std::move(spare_));
    }
    return bytes_ ? &*bytes_ : nullptr;
}

}  // namespace prask
