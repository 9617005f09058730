// The growing output buffer of the in-process decoders, which never holds
// more than one byte past the decoded-size bound: that byte is how a decoder
// learns the content is larger than the bound.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>

namespace prask::grep {

class DecodeBuffer {
public:
    // `expected`: a first guess of the decoded size (the buffer grows as needed).
    DecodeBuffer(size_t limit, size_t expected) : cap_(limit < SIZE_MAX ? limit + 1 : limit) {
        bytes_.resize(std::clamp<size_t>(expected, kMinGrowth, cap_));
    }

    // Free room after the decoded bytes (grown when full), at most `most`
    // bytes; empty once the bytes are past the bound.
    std::span<uint8_t> room(size_t most) {
        if (used_ == bytes_.size()) {
            if (used_ >= cap_) return {};
            size_t grown = used_ + std::max(used_, kMinGrowth);
            bytes_.resize(std::min(grown < used_ ? cap_ : grown, cap_));
        }
        return {reinterpret_cast<uint8_t*>(bytes_.data()) + used_, std::min(bytes_.size() - used_, most)};
    }
    void commit(size_t count) { used_ += count; }
    bool pastLimit() const { return used_ >= cap_ && cap_ != SIZE_MAX; }

    std::string take() {
        bytes_.resize(used_);
        return std::move(bytes_);
    }

private:
    static constexpr size_t kMinGrowth = 65536;
    std::string bytes_;
    size_t used_ = 0;
    size_t cap_;
};

}  // namespace prask::grep
