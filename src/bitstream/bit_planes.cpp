#include "bitstream/bit_planes.h"

#include <tmmintrin.h>

#include <initializer_list>

namespace prask {
namespace {

// Swaps, between rows a and b of a bit matrix held one row per register, the
// bits of a selected by mask << shift with the bits of b selected by mask.
// The 16-bit shifts may move bits across bytes; the mask drops them.
inline void exchange(__m128i& a, __m128i& b, int shift, __m128i mask) {
    __m128i t = _mm_and_si128(_mm_xor_si128(_mm_srli_epi16(a, shift), b), mask);
    b = _mm_xor_si128(b, t);
    a = _mm_xor_si128(a, _mm_slli_epi16(t, shift));
}

}  // namespace

void transposeToBitPlanes(BitPlanes& planes, const char* bytes) {
    // View the piece as sixteen groups of eight bytes. First gather byte j of
    // every group into row j (group g in byte g of the row); then every byte
    // lane holds an 8 x 8 bit matrix spread over the eight rows, and three
    // exchange stages transpose it, leaving bit k of byte 8g + j at bit j of
    // byte g of row k: row k is plane k.
    //
    // Gathering: each 16-byte load holds two groups; the shuffle pairs their
    // bytes j into 16-bit unit j, and an 8 x 8 transposition of 16-bit units
    // over the eight loads puts unit j of load q at unit q of row j.
    const __m128i pair_bytes = _mm_setr_epi8(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15);
    __m128i x[8];
    for (int q = 0; q < 8; ++q) {
        x[q] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * q)), pair_bytes);
    }
    __m128i a[8];
    for (int q = 0; q < 4; ++q) {
        a[2 * q] = _mm_unpacklo_epi16(x[2 * q], x[2 * q + 1]);
        a[2 * q + 1] = _mm_unpackhi_epi16(x[2 * q], x[2 * q + 1]);
    }
    // a[0] = units 0-3 of loads 0,1; a[1] = units 4-7 of loads 0,1; a[2], a[3]
    // the same for loads 2,3; and so on.
    __m128i b[8];
    b[0] = _mm_unpacklo_epi32(a[0], a[2]);  // units 0,1 of loads 0-3
    b[1] = _mm_unpackhi_epi32(a[0], a[2]);  // units 2,3
    b[2] = _mm_unpacklo_epi32(a[1], a[3]);  // units 4,5
    b[3] = _mm_unpackhi_epi32(a[1], a[3]);  // units 6,7
    b[4] = _mm_unpacklo_epi32(a[4], a[6]);  // the same for loads 4-7
    b[5] = _mm_unpackhi_epi32(a[4], a[6]);
    b[6] = _mm_unpacklo_epi32(a[5], a[7]);
    b[7] = _mm_unpackhi_epi32(a[5], a[7]);
    __m128i r[8];
    for (int q = 0; q < 4; ++q) {
        r[2 * q] = _mm_unpacklo_epi64(b[q], b[q + 4]);
        r[2 * q + 1] = _mm_unpackhi_epi64(b[q], b[q + 4]);
    }
    // Row j now holds byte j of group g at byte g. Transpose 4 x 4 blocks,
    // then 2 x 2 blocks, then single bits.
    const __m128i nibbles = _mm_set1_epi16(0x0F0F);
    const __m128i pairs = _mm_set1_epi16(0x3333);
    const __m128i singles = _mm_set1_epi8(0x55);
    for (int j = 0; j < 4; ++j) exchange(r[j], r[j + 4], 4, nibbles);
    for (int j : {0, 1, 4, 5}) exchange(r[j], r[j + 2], 2, pairs);
    for (int j : {0, 2, 4, 6}) exchange(r[j], r[j + 1], 1, singles);
    for (int k = 0; k < 8; ++k) planes[k] = r[k];
}

}  // namespace prask
