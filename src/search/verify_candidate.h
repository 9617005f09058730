// Candidate verification shared by the literal searchers: whether the bytes at
// `candidate` equal the needle. Inline, so that the searchers' block loops make
// no calls and keep their vectors in registers.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "search/simd_bytes.h"

namespace prask {

// The candidate must have needle.size() readable bytes. A needle lying in the
// haystack at exactly this place matches without comparing. Every needle byte
// is covered: 16-byte pieces above 16 bytes, four (overlapping) 4-byte words
// from 4 to 16 bytes, bytes 0, n - 1 and n / 2 below 4.
inline bool verifyCandidate(const char* candidate, std::string_view needle) {
    const char* n_ptr = needle.data();
    size_t n = needle.size();
    if (candidate == n_ptr) return true;
    auto equal16 = [](const char* a, const char* b) {
        return simd::movemask(_mm_cmpeq_epi8(simd::load16(a), simd::load16(b))) == 0xFFFF;
    };
    auto load32 = [](const char* p) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    };
    if (n > 16) {
        size_t pieces = (n - 1) / 16;
        for (size_t i = 0; i < pieces; ++i) {
            if (!equal16(candidate + 16 * i, n_ptr + 16 * i)) return false;
        }
        return equal16(candidate + n - 16, n_ptr + n - 16);
    }
    if (n >= 4) {
        size_t m = (n / 2) & 12;
        return load32(candidate) == load32(n_ptr) && load32(candidate + n - 4) == load32(n_ptr + n - 4) &&
               load32(candidate + m) == load32(n_ptr + m) && load32(candidate + n - 4 - m) == load32(n_ptr + n - 4 - m);
    }
    if (n == 0) return true;
    return candidate[0] == n_ptr[0] && candidate[n - 1] == n_ptr[n - 1] && candidate[n / 2] == n_ptr[n / 2];
}

}  // namespace prask
