// A file's first NUL and its line count in one pass over its bytes, fed in
// order and in pieces of any size, so that a reader can scan each piece while
// it is still in cache.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace prask::store {

class ContentScan {
public:
    // The bytes that follow those fed before. Once a NUL is found the rest
    // changes nothing, and feeding it costs nothing.
    void feed(std::string_view bytes);

    // True once the first NUL is known: later bytes need not be fed.
    bool done() const { return first_nul_.has_value(); }

    // The offset of the first 0x00 byte.
    std::optional<uint64_t> firstNul() const { return first_nul_; }

    // Lines of the searchable prefix: all bytes without a 0x00 byte, else up
    // to the last multiple of 65,536 at or below the first one. LF bytes, plus
    // one for an unterminated last line; saturates at the u32 maximum.
    uint32_t lines() const;

private:
    uint64_t fed_ = 0;
    uint64_t lfs_ = 0;
    // The byte before the next one; an LF before the start, so that an empty
    // prefix ends no line.
    char last_ = '\n';
    // lfs_ and last_ where the current 64 KiB block began: a NUL in the block
    // cuts the prefix there.
    uint64_t block_lfs_ = 0;
    char block_last_ = '\n';
    std::optional<uint64_t> first_nul_;
};

// The scan of whole bytes.
ContentScan scanContent(std::string_view bytes);

}  // namespace prask::store
