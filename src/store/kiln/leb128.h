// Unsigned LEB128: 7 value bits a byte, least significant group first, the
// high bit set on every byte but the last. The form of every count, key and
// id delta in the trigram postings and the kiln's runs.
#pragma once

#include <cstdint>

namespace prask::store {

// At most 5 bytes for a u32: writers size their room by it.
inline constexpr uint64_t kLeb128Max = 5;

// Writes the varint at `out`; returns the byte after it.
inline uint8_t* writeLeb128(uint8_t* out, uint32_t value) {
    while (value >= 0x80) {
        *out++ = static_cast<uint8_t>(value | 0x80);
        value >>= 7;
    }
    *out++ = static_cast<uint8_t>(value);
    return out;
}

// The bytes writeLeb128 takes for the value, without branches: list deltas
// vary in length from one to the next.
inline uint32_t leb128Length(uint32_t value) {
    return 1 + (value >= 1u << 7) + (value >= 1u << 14) + (value >= 1u << 21) + (value >= 1u << 28);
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
