// A set of byte values as 256 bits: byte b is bit b % 64 of word b / 64.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace prask {

struct ByteSet {
    std::array<uint64_t, 4> words{};

    constexpr bool contains(uint8_t b) const { return (words[b >> 6] >> (b & 63)) & 1; }
    constexpr void insert(uint8_t b) { words[b >> 6] |= uint64_t{1} << (b & 63); }
    constexpr void erase(uint8_t b) { words[b >> 6] &= ~(uint64_t{1} << (b & 63)); }
    constexpr void insertRange(uint8_t lo, uint8_t hi) {
        for (unsigned b = lo; b <= hi; ++b) insert(static_cast<uint8_t>(b));
    }
    constexpr void unite(const ByteSet& other) {
        for (size_t w = 0; w < 4; ++w) words[w] |= other.words[w];
    }
    friend constexpr ByteSet unionOf(ByteSet a, const ByteSet& b) {
        a.unite(b);
        return a;
    }
    constexpr int count() const {
        return std::popcount(words[0]) + std::popcount(words[1]) + std::popcount(words[2]) +
               std::popcount(words[3]);
    }
    constexpr bool empty() const { return (words[0] | words[1] | words[2] | words[3]) == 0; }
    friend constexpr bool operator==(const ByteSet&, const ByteSet&) = default;
};

// The ASCII word bytes [0-9A-Za-z_], which the byte-level word looks read.
inline constexpr ByteSet kAsciiWordBytes = [] {
    ByteSet set;
    set.insertRange('0', '9');
    set.insertRange('A', 'Z');
    set.insertRange('a', 'z');
    set.insert('_');
    return set;
}();

inline constexpr ByteSet kNewlineByte = [] {
    ByteSet set;
    set.insert('\n');
    return set;
}();

// Calls visit(first, last) for each maximal run of member bytes, ascending,
// until it returns false.
template <typename Visit>
constexpr void forEachByteRun(const ByteSet& set, Visit visit) {
    for (unsigned b = 0; b < 256;) {
        if (!set.contains(static_cast<uint8_t>(b))) {
            ++b;
            continue;
        }
        unsigned first = b;
        while (b < 256 && set.contains(static_cast<uint8_t>(b))) ++b;
        if (!visit(static_cast<uint8_t>(first), static_cast<uint8_t>(b - 1))) return;
    }
}

}  // namespace prask
