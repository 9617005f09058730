// Byte buffers of exactly the requested size on the heap, so that AddressSanitizer
// reports any read past the end (std::string keeps slack and a terminator).
#pragma once

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <string_view>

namespace prask::test {

class ExactBuffer {
public:
    explicit ExactBuffer(std::string_view bytes)
        : data_(std::make_unique<char[]>(bytes.size())), size_(bytes.size()) {
        if (size_ != 0) std::memcpy(data_.get(), bytes.data(), size_);
    }
    std::string_view view() const { return {data_.get(), size_}; }
    char* data() { return data_.get(); }

private:
    std::unique_ptr<char[]> data_;
    size_t size_;
};

// Random bytes drawn from `alphabet`.
inline std::string randomText(std::mt19937_64& rng, size_t size, std::string_view alphabet) {
    std::string text(size, '\0');
    std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
    for (char& c : text) c = alphabet[pick(rng)];
    return text;
}

}  // namespace prask::test
