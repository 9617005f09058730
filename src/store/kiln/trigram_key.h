// The trigram key of three consecutive bytes: a 24-bit value, b0 the most
// significant, so keys sort as their byte strings do.
#pragma once

#include <cstdint>

namespace prask::store {

inline uint32_t trigramKey(const uint8_t* bytes) {
    return uint32_t{bytes[0]} << 16 | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]};
}

}  // namespace prask::store
