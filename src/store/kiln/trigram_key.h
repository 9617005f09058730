// The trigram key of three consecutive bytes: a 24-bit value, b0 the most
// significant, so keys sort as their byte strings do.
#pragma once

#include <cstdint>

namespace prask::store {

inline uint32_t trigramKey(const uint8_t* bytes) {
    return uint32_t{bytes[0]} << 16 | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]};
}

// The key of the window one byte further on, from the key before it: a scan
// rolls its keys along instead of reading three bytes at every offset.
inline uint32_t nextTrigramKey(uint32_t key, uint8_t next) { return (key << 8 | next) & 0xFFFFFF; }

}  // namespace prask::store
