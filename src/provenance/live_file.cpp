#include "provenance/live_file.h"

#include <emmintrin.h>
#include <fcntl.h>
#include <string.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "common/whole_file.h"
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

}  // namespace

LineIndexedFile::LineIndexedFile(std::string bytes) : bytes_(std::move(bytes)) {}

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
        const Error error = readWholeFileInto(spare_, AT_FDCWD, path.c_str(), SIZE_MAX, FileSource::Tree);
        if (error == Error::OutOfMemory) throw std::bad_alloc();
        if (error == Error::None) bytes_.emplace(std::move(spare_));
    }
    return bytes_ ? &*bytes_ : nullptr;
}

}  // namespace prask
