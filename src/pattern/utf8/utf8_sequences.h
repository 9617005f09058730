// The UTF-8 sequences of a code point range: the shared step of the NFA construction and of the UTF-8 expansion of
// the code-point DFA, which both turn code point ranges into byte automata.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace prask {

// Up to four byte ranges, position by position. A byte string of `length` bytes whose i-th byte lies in
// [lo(i), hi(i)] is the UTF-8 encoding of a code point of the source range, and every scalar value of the range is
// encoded by exactly one such string of exactly one sequence.
struct Utf8Sequence {
    std::array<uint8_t, 8> ranges{};  // lo0, hi0, lo1, hi1, ...
    uint8_t length = 0;               // 1 to 4

    constexpr uint8_t lo(size_t i) const { return ranges[2 * i]; }
    constexpr uint8_t hi(size_t i) const { return ranges[2 * i + 1]; }
};

// Iterator state: the pending ranges, a stack. Sixteen entries are plenty for any range within
// U+0000..U+10FFFF: the lower piece of every cut is worked on first, so the stack holds at most one upper piece
// per kind of cut (surrogate gap, length limit, and the two ends at each of three alignment levels).
struct Utf8Sequences {
    struct Pending {
        uint32_t first;
        uint32_t last;
    };
    uint64_t count = 0;
    std::array<Pending, 16> stack{};
};

// Writes the UTF-8 bytes of a scalar value; returns their count.
size_t encodeUtf8(uint32_t cp, uint8_t out[4]);

// Starts (or restarts) the iterator with one more range; the part above U+10FFFF is clipped off, and a range that
// holds nothing (first > last) yields nothing.
void pushUtf8Range(Utf8Sequences& sequences, uint32_t first, uint32_t last);

// The next sequence, in ascending code point order; none once the stack is empty. Surrogates are never encoded.
std::optional<Utf8Sequence> nextUtf8Sequence(Utf8Sequences& sequences);

}  // namespace prask
