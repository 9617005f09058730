// The crest's byte classes and lanes, shared by the file profile and the
// query side. Lanes 0-14 are the fifteen base classes counted in bytes;
// 15-29 the same classes widened by every byte 0x80-0xFF, in bytes; 30-44 the
// widened classes counted in characters (continuation bytes count 0); 45-47
// the code points of "Nd", "L" and "White_Space".
#pragma once

#include <array>
#include <cstdint>

namespace prask::store {

inline constexpr int kCrestLanes = 48;
inline constexpr int kCrestBaseClasses = 15;
inline constexpr int kCrestByteLanes = 45;
inline constexpr int kLaneDigit = 45;
inline constexpr int kLaneLetter = 46;
inline constexpr int kLaneSpace = 47;

// Whether byte b is in base class k (0-14).
constexpr bool inBaseClass(uint8_t b, int k) {
    const bool digit = b >= 0x30 && b <= 0x39;
    const bool upper = b >= 0x41 && b <= 0x5A;
    const bool lower = b >= 0x61 && b <= 0x7A;
    switch (k) {
        case 0: return digit;
        case 1: return digit || (b >= 0x41 && b <= 0x46) || (b >= 0x61 && b <= 0x66);
        case 2: return upper;
        case 3: return lower;
        case 4: return upper || lower;
        case 5: return digit || upper || lower || b == 0x5F;
        case 6: return (b >= 0x09 && b <= 0x0D) || b == 0x20;
        case 7:
            return (b >= 0x21 && b <= 0x2F) || (b >= 0x3A && b <= 0x40) || (b >= 0x5B && b <= 0x5E) || b == 0x60 ||
                   (b >= 0x7B && b <= 0x7E);
        case 8: return b == 0x20;
        case 9: return b == 0x2E;
        case 10: return b == 0x22 || b == 0x27;
        case 11: return b == 0x28;
        case 12: return b == 0x2F || b == 0x5C;
        case 13: return b == 0x5F;
        case 14: return b == 0x3A || b == 0x3D;
        default: return false;
    }
}

// Per byte, bit k: in base class k; bit 15 + k: that or 0x80-0xFF; bit 30 + k:
// that or a lead byte 0xC0-0xFF (on the query side a byte stands for a
// character of lanes 30-44 only when it starts one).
constexpr std::array<uint64_t, 256> makeCrestClassTable() {
    std::array<uint64_t, 256> table{};
    for (int b = 0; b < 256; ++b) {
        uint64_t mask = 0;
        for (int k = 0; k < kCrestBaseClasses; ++k) {
            const bool in = inBaseClass(static_cast<uint8_t>(b), k);
            if (in) mask |= uint64_t{1} << k;
            if (in || b >= 0x80) mask |= uint64_t{1} << (15 + k);
            if (in || b >= 0xC0) mask |= uint64_t{1} << (30 + k);
        }
        table[b] = mask;
    }
    return table;
}

inline constexpr std::array<uint64_t, 256> kCrestClassTable = makeCrestClassTable();

}  // namespace prask::store
