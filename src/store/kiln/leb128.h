// Unsigned LEB128: 7 value bits a byte, least significant group first, the
// high bit set on every byte but the last. The form of every count, key and
// id delta in the trigram postings and the kiln's runs.
#pragma once

#include <cstdint>
#include <vector>

namespace prask::store {

inline void appendLeb128(std::vector<uint8_t>& out, uint32_t value) {
    while (value >= 0x80) {
        out.push_back(static_cast<uint8_t>(value | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<uint8_t>(value));
}

inline uint64_t leb128Length(uint32_t value) {
    uint64_t length = 1;
    while (value >= 0x80) {
        value >>= 7;
        ++length;
    }
    return length;
}

// Reads one varint the kiln wrote (trusted bytes: no checks).
inline uint32_t readLeb128(const uint8_t*& at) {
    uint32_t value = 0;
    for (int shift = 0;; shift += 7) {
        const uint8_t byte = *at++;
        value |= uint32_t{byte & 0x7Fu} << shift;
        if ((byte & 0x80) == 0) return value;
    }
}

}  // namespace prask::store
