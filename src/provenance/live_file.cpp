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

#include "common/os_error.h"
#include "common/unique_fd.h"
#include "common/whole_file.h"
#include "corpus/tree_file.h"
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

// Opens a regular file without blocking, so that a FIFO or a device is never
// waited on; also gives the size its status lists. Not open when the file
// cannot be opened or is not a regular file; `shortage` tells an open that
// failed for want of descriptors.
UniqueFd openRegular(const char* path, size_t& listed, Error& shortage) {
    UniqueFd fd(::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd) {
        if (const Error error = errorFromErrno(errno); isDescriptorShortage(error)) shortage = error;
        return fd;
    }
    struct stat status{};
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) return UniqueFd();
    listed = static_cast<size_t>(status.st_size);
    return fd;
}

// Reads the file from its start into `buffer`, at most `limit` + 1 bytes, so
// that the whole file is there exactly when the buffer holds at most `limit`.
// A short read that reaches the size the status gave has met the end of the
// file, so no further read is made to see it; one that falls short of it
// goes on. False when the file cannot be read. Throws std::bad_alloc.
bool readHead(int fd, std::pmr::string& buffer, size_t listed, size_t limit) {
    // Grown without zeroing: every byte kept is one the read wrote.
    const auto growTo = [&](size_t size) { buffer.resize_and_overwrite(size, [](char*, size_t n) { return n; }); };
    // One byte more than the status says, so that a file that has not grown
    // since is read in one call.
    growTo(std::min(listed, limit) + 1);
    size_t used = 0;
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data() + used, buffer.size() - used);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;
        used += static_cast<size_t>(got);
        if (used < buffer.size()) {
            if (used >= listed) break;
            continue;
        }
        if (used > limit) break;
        growTo(std::min(buffer.size() * 2, limit + 1));
    }
    buffer.resize(used);
    return true;
}

// Reads [offset, offset + length) into `buffer`, which then holds exactly
// those bytes; false on a read error or when the file ends first (it changed
// under the check). Throws std::bad_alloc.
bool readSpan(int fd, std::pmr::string& buffer, uint64_t offset, size_t length) {
    buffer.resize_and_overwrite(length, [](char*, size_t n) { return n; });
    return readAt(fd, buffer.data(), offset, length) == length;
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

LiveFiles::LiveFiles(size_t piece_bytes) : piece_bytes_(std::max<size_t>(piece_bytes, 1)) {}

void LiveFiles::open(size_t file, const std::string& path) {
    current_ = file;
    if (bytes_) spare_ = std::move(*bytes_).takeBytes();
    bytes_.reset();
    pieces_fd_.reset();
    if (!reserved_) {
        // Exactly 2 MiB: the string asks for one byte more than it holds.
        constexpr size_t kFirstBuffer = (size_t{2} << 20) - 1;
        spare_.reserve(std::min(kFirstBuffer, piece_bytes_));
        reserved_ = true;
    }
    size_t listed = 0;
    shortage_ = Error::None;
    UniqueFd fd = openRegular(path.c_str(), listed, shortage_);
    if (!fd || !readHead(fd.get(), spare_, listed, piece_bytes_)) return;
    if (spare_.size() <= piece_bytes_) bytes_.emplace(std::move(spare_));
    else pieces_fd_ = std::move(fd);
}

PhraseCheck LiveFiles::check(size_t file, const std::string& path, std::string_view phrase, uint64_t context) {
    if (current_ != file) open(file, path);
    if (bytes_) return bytes_->check(phrase, context);
    if (pieces_fd_) return checkInPieces(phrase, context);
    PhraseCheck unread;
    unread.shortage = shortage_;
    return unread;
}

// The file from its start, a piece at a time, each searched with the last
// phrase length - 1 bytes of the one before in front: an occurrence not found
// by then starts in those bytes or later, so the first one found is the
// file's first. Then the context lines are found by reading around it, and
// only their span is held. The file may change between the reads: a read
// that falls short of what an earlier one saw leaves the phrase unverified.
PhraseCheck LiveFiles::checkInPieces(std::string_view phrase, uint64_t context) {
    const int fd = pieces_fd_.get();
    // Lines are short: the context is looked for in smaller reads.
    const size_t chunk = std::min<size_t>(piece_bytes_, 64 << 10);
    std::pmr::string& window = spare_;
    const size_t keep = phrase.empty() ? 0 : phrase.size() - 1;
    uint64_t offset = 0;  // of window[0] in the file
    uint64_t feeds = 0;   // line feeds before `offset`
    window.clear();
    uint64_t p = 0;
    uint64_t line = 0;
    for (;;) {
        const size_t held = window.size();
        window.resize_and_overwrite(held + piece_bytes_, [](char*, size_t n) { return n; });
        const std::optional<size_t> got = readAt(fd, window.data() + held, offset + held, piece_bytes_);
        if (!got) return {};
        window.resize(held + *got);
        if (const Position found = findSubstring(window, 0, phrase)) {
            p = offset + *found;
            line = feeds + countLineFeeds(window.data(), window.data() + *found) + 1;
            break;
        }
        if (*got < piece_bytes_) return {};  // the end of the file
        const size_t drop = window.size() > keep ? window.size() - keep : 0;
        feeds += countLineFeeds(window.data(), window.data() + drop);
        offset += drop;
        window.erase(0, drop);
    }

    // Back over `context` + 1 line feeds, a chunk at a time: the line
    // `context` lines above starts after the last of them, or at 0.
    // Line feeds to pass: `context` + 1 (no text holds UINT64_MAX of them).
    const uint64_t feeds_around = context == UINT64_MAX ? context : context + 1;
    uint64_t start = 0;
    uint64_t feeds_left = feeds_around;
    for (uint64_t before = p; before > 0 && start == 0;) {
        const uint64_t from = before > chunk ? before - chunk : 0;
        if (!readSpan(fd, window, from, static_cast<size_t>(before - from))) return {};
        for (size_t end = window.size(); end > 0;) {
            const void* feed = ::memrchr(window.data(), '\n', end);
            if (feed == nullptr) break;
            end = static_cast<size_t>(static_cast<const char*>(feed) - window.data());
            if (--feeds_left == 0) {
                start = from + end + 1;
                break;
            }
        }
        before = from;
    }

    // Forwards over the line feed at or after the phrase's end and `context`
    // more, a chunk at a time; the span ends at the last of them, or at the
    // end of the file when fewer follow, except that a line feed that is the
    // file's last byte ends it.
    uint64_t end = 0;
    uint64_t feeds_wanted = feeds_around;
    std::optional<uint64_t> last_feed;
    for (uint64_t at = p + phrase.size();;) {
        window.resize_and_overwrite(chunk, [](char*, size_t n) { return n; });
        const std::optional<size_t> got = readAt(fd, window.data(), at, chunk);
        if (!got) return {};
        const char* const data = window.data();
        for (const char* from = data; from < data + *got && feeds_wanted > 0;) {
            const void* feed = std::memchr(from, '\n', static_cast<size_t>(data + *got - from));
            if (feed == nullptr) break;
            from = static_cast<const char*>(feed) + 1;
            last_feed = at + static_cast<uint64_t>(from - 1 - data);
            --feeds_wanted;
        }
        if (feeds_wanted == 0) {
            end = *last_feed;
            break;
        }
        at += *got;
        if (*got < chunk) {
            end = last_feed && *last_feed + 1 == at ? *last_feed : at;
            break;
        }
    }
    if (end < p + phrase.size()) return {};  // the file shrank under the check

    if (!readSpan(fd, window, start, static_cast<size_t>(end - start))) return {};
    PhraseCheck check;
    check.verified = true;
    check.file_bytes = window;
    check.line = line;
    check.context_start = 0;
    check.context_end = window.size();
    return check;
}

}  // namespace prask
