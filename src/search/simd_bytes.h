// 128-bit SIMD helpers shared by the byte searchers: equality masks over 16 and
// 64 bytes, one bit per byte in ascending order. SSE2 only.
#pragma once

#include <emmintrin.h>

#include <cstdint>

namespace prask::simd {

inline __m128i load16(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

inline __m128i broadcast(uint8_t b) { return _mm_set1_epi8(static_cast<char>(b)); }

inline uint32_t eqMask16(const char* p, __m128i byte) {
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(load16(p), byte)));
}

inline uint64_t eqMask64(const char* p, __m128i byte) {
    uint64_t m0 = eqMask16(p, byte);
    uint64_t m1 = eqMask16(p + 16, byte);
    uint64_t m2 = eqMask16(p + 32, byte);
    uint64_t m3 = eqMask16(p + 48, byte);
    return m0 | (m1 << 16) | (m2 << 32) | (m3 << 48);
}

// Byte mask of a 16-byte vector (bit k set when byte k has its top bit set).
inline uint32_t movemask(__m128i v) { return static_cast<uint32_t>(_mm_movemask_epi8(v)); }

}  // namespace prask::simd
