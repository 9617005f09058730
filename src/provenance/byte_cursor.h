// A bounded little-endian reader over a byte slice from outside. Every read
// checks the bytes left first, so a damaged count or length can never move it
// past the end. Arrays are handed out as views into the slice, not copied.
#pragma once

#include <bit>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

namespace prask {

static_assert(std::endian::native == std::endian::little, "file formats are read by memcpy on little-endian hosts");

// Integers stored in a byte buffer at any alignment (a file read whole), read in
// place: each element is loaded with memcpy, which compiles to a plain load.
// The buffer must outlive the view.
template <std::integral T>
class UnalignedArray {
public:
    UnalignedArray() = default;
    UnalignedArray(const char* data, size_t count) : data_(data), count_(count) {}

    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    // Where element i lies, for a prefetch.
    const char* address(size_t i) const { return data_ + i * sizeof(T); }
    T operator[](size_t i) const {
        T value;
        std::memcpy(&value, data_ + i * sizeof(T), sizeof(T));
        return value;
    }

private:
    const char* data_ = nullptr;
    size_t count_ = 0;
};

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

    // The next `count` integers in place, or nothing when fewer bytes remain.
    template <std::integral T>
    std::optional<UnalignedArray<T>> takeArray(uint64_t count) {
        if (count > remaining() / sizeof(T)) return std::nullopt;
        const char* data = bytes_.data() + position_;
        position_ += count * sizeof(T);
        return UnalignedArray<T>(data, count);
    }

private:
    std::string_view bytes_;
    size_t position_ = 0;
};

}  // namespace prask
