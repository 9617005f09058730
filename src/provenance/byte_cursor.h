// A bounded little-endian reader over a byte slice from outside. Every read
// checks the bytes left first, so a damaged count or length can never move it
// past the end.
#pragma once

#include <bit>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

namespace prask {

static_assert(std::endian::native == std::endian::little, "file formats are read by memcpy on little-endian hosts");

class ByteCursor {
public:
    explicit ByteCursor(std::string_view bytes) : bytes_(bytes) {}

    size_t position() const { return position_; }
    size_t remaining() const { return bytes_.size() - position_; }

    template <std::integral T>
    std::optional<T> read() {
        if (remaining() < sizeof(T)) return std::nullopt;
        T value;
        std::memcpy(&value, bytes_.data() + position_, sizeof(T));
        position_ += sizeof(T);
        return value;
    }

    // The next `length` bytes, or nothing when fewer remain.
    std::optional<std::string_view> take(size_t length) {
        if (remaining() < length) return std::nullopt;
        std::string_view out = bytes_.substr(position_, length);
        position_ += length;
        return out;
    }

private:
    std::string_view bytes_;
    size_t position_ = 0;
};

}  // namespace prask
