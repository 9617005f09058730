// Bit planes of a 128-byte piece: plane k holds bit k of every byte, byte i of
// the piece at bit i (bits 0..63 in the low 64-bit half).
#pragma once

#include <emmintrin.h>

namespace prask {

// A plain array: std::array would drop the vector type's attributes.
struct BitPlanes {
    __m128i plane[8];
    __m128i& operator[](int k) { return plane[k]; }
    const __m128i& operator[](int k) const { return plane[k]; }
};

// Turns 128 readable bytes into their eight planes.
void transposeToBitPlanes(BitPlanes& planes, const char* bytes);

}  // namespace prask
