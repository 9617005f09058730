#include "provenance/live_file.h"

#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "common/whole_file.h"
#include "search/substring.h"

namespace prask {

LineIndexedFile::LineIndexedFile(std::string bytes) : bytes_(std::move(bytes)) {
    const char* data = bytes_.data();
    const size_t size = bytes_.size();
    for (const char* at = data; (at = static_cast<const char*>(std::memchr(at, '\n', size - (at - data))));) {
        line_feeds_.push_back(static_cast<uint64_t>(at - data));
        ++at;
    }
}

PhraseCheck LineIndexedFile::check(std::string_view phrase, uint64_t context) const {
    const uint64_t size = bytes_.size();
    if (phrase.size() > size) return {};
    const Position found = findSubstring(bytes_, 0, phrase);
    if (!found) return {};
    const uint64_t p = *found;
    const auto feeds = line_feeds_.begin();
    const auto count = static_cast<uint64_t>(line_feeds_.size());

    PhraseCheck check;
    check.verified = true;
    check.file_bytes = bytes_;
    const auto above = static_cast<uint64_t>(std::lower_bound(feeds, line_feeds_.end(), p) - feeds);
    check.line = above + 1;
    // The line `context` lines above starts after the feed that ends the one before it.
    check.context_start = above > context ? line_feeds_[above - context - 1] + 1 : 0;

    const uint64_t q = std::min(p + phrase.size(), size);
    auto next = static_cast<uint64_t>(std::lower_bound(feeds, line_feeds_.end(), q) - feeds);
    uint64_t end = next < count ? line_feeds_[next] : size;
    for (uint64_t i = 0; i < context && end + 1 < size; ++i) {
        ++next;
        end = next < count ? line_feeds_[next] : size;
    }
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
