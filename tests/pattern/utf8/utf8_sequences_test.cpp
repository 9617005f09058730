/*
 * Tests the splitting of a code point range into UTF-8 byte range sequences. Ranges are pushed
 * into an iterator and drained, and the result is compared with a plain encoder that works on one
 * code point at a time. The central check walks through a range and also counts the byte strings
 * that the sequences accept, so both missing and surplus strings show up. It runs on the whole
 * code space and on random ranges, next to small cases worked out by hand.
 */
#include "pattern/utf8/utf8_sequences.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace prask {
namespace {

// Pushes one range into a fresh iterator and collects sequences until the empty optional marks the
// end, keeping the order in which they come.
std::vector<Utf8Sequence> sequencesOf(uint32_t first, uint32_t last) {
    Utf8Sequences iterator;
    pushUtf8Range(iterator, first, last);
    std::vector<Utf8Sequence> out;
    while (auto sequence = nextUtf8Sequence(iterator)) out.push_back(*sequence);
    return out;
}

// The first length bytes are the encoding. The rest are zero and must not be compared.
struct Encoded {
    std::array<uint8_t, 4> bytes;
    size_t length;
};

// The plain encoder: the oracle.
Encoded encode(uint32_t cp) {
    // The cast is needed because a braced list refuses to narrow uint32_t to uint8_t.
    auto b = [](uint32_t v) { return static_cast<uint8_t>(v); };
    if (cp < 0x80) return {{b(cp)}, 1};
    // For 0xE9 the upper bits give 0xC0 | 3 = 0xC3 and the lower six give 0x80 | 0x29 = 0xA9.
    if (cp < 0x800) return {{b(0xC0 | (cp >> 6)), b(0x80 | (cp & 0x3F))}, 2};
    if (cp < 0x10000) return {{b(0xE0 | (cp >> 12)), b(0x80 | ((cp >> 6) & 0x3F)), b(0x80 | (cp & 0x3F))}, 3};
    return {{b(0xF0 | (cp >> 18)), b(0x80 | ((cp >> 12) & 0x3F)), b(0x80 | ((cp >> 6) & 0x3F)), b(0x80 | (cp & 0x3F))},
            4};
}

// Lengths must be equal, so a sequence does not accept a longer encoding by its prefix. After that
// each byte has to lie in the inclusive range of its position.
bool accepts(const Utf8Sequence& sequence, const Encoded& encoded) {
    if (encoded.length != sequence.length) return false;
    for (size_t i = 0; i < encoded.length; ++i) {
        if (encoded.bytes[i] < sequence.lo(i) || encoded.bytes[i] > sequence.hi(i)) return false;
    }
    return true;
}

bool isSurrogate(uint32_t cp) { return cp >= 0xD800 && cp <= 0xDFFF; }

// The sequences of [first, last] accept exactly the encodings of its scalar values: each value's encoding is
// accepted, in ascending order of sequences, and the sequences accept no more strings than there are values (so
// none twice, and nothing else: no surrogate, no overlong form).
void expectExactCover(uint32_t first, uint32_t last) {
    // Adds the range to the message of any failure below, without which a failure in a random
    // round could not be placed.
    SCOPED_TRACE(testing::Message() << std::hex << "range " << first << ".." << last);
    const auto sequences = sequencesOf(first, last);
    uint64_t accepted = 0;
    for (const auto& sequence : sequences) {
        ASSERT_GE(sequence.length, 1);
        ASSERT_LE(sequence.length, 4);
        uint64_t product = 1;
        for (size_t i = 0; i < sequence.length; ++i) {
            ASSERT_LE(sequence.lo(i), sequence.hi(i));
            // The positions vary independently, so the number of accepted strings is the product
            // of the widths. C2..DF with 80..BF gives 30 * 64 = 1,920, as many as there are code
            // points in 80..7FF.
            product *= sequence.hi(i) - sequence.lo(i) + 1u;
        }
        accepted += product;
        // ED A0..BF would be the lead of a surrogate.
        if (sequence.length == 3 && sequence.lo(0) <= 0xED && sequence.hi(0) >= 0xED) {
            EXPECT_LT(sequence.hi(1), 0xA0);
        }
    }
    uint64_t scalars = 0;
    // This index does not move back, so a value that belongs to an earlier sequence than the one
    // before it fails, and the walk stays linear.
    size_t at = 0;
    for (uint64_t cp = first; cp <= last; ++cp) {
        if (isSurrogate(static_cast<uint32_t>(cp))) continue;
        ++scalars;
        const auto bytes = encode(static_cast<uint32_t>(cp));
        while (at < sequences.size() && !accepts(sequences[at], bytes)) ++at;
        ASSERT_LT(at, sequences.size()) << "U+" << std::hex << cp << " is not accepted in order";
    }
    EXPECT_EQ(accepted, scalars);
}

TEST(Utf8Sequences, SmallRangesByHand) {
    auto one = sequencesOf(0x41, 0x41);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].length, 1);
    EXPECT_EQ(one[0].lo(0), 0x41);
    EXPECT_EQ(one[0].hi(0), 0x41);

    auto two = sequencesOf(0x80, 0x7FF);
    ASSERT_EQ(two.size(), 1u);
    EXPECT_EQ(two[0].length, 2);
    // The lead starts at C2 because C0 and C1 would give overlong forms of code points below 80.
    EXPECT_EQ((std::array{two[0].lo(0), two[0].hi(0), two[0].lo(1), two[0].hi(1)}),
              (std::array<uint8_t, 4>{0xC2, 0xDF, 0x80, 0xBF}));

    EXPECT_TRUE(sequencesOf(0xD800, 0xDFFF).empty());
    EXPECT_TRUE(sequencesOf(0xDA00, 0xDB00).empty());
}

TEST(Utf8Sequences, CutAtTheLengthLimitsFirst) {
    // Each sequence covers code points of one encoded length, and the lengths only grow.
    const auto sequences = sequencesOf(0x70, 0x10010);
    // The range touches all four encoded lengths, so fewer than four sequences cannot cover it.
    ASSERT_GE(sequences.size(), 4u);
    EXPECT_EQ(sequences[0].length, 1);
    EXPECT_EQ(sequences[0].lo(0), 0x70);
    EXPECT_EQ(sequences[0].hi(0), 0x7F);
    EXPECT_EQ(sequences[1].length, 2);
    EXPECT_EQ(sequences.back().length, 4);
    EXPECT_TRUE(std::is_sorted(sequences.begin(), sequences.end(),
                               [](const auto& a, const auto& b) { return a.length < b.length; }));
    expectExactCover(0x70, 0x10010);
}

TEST(Utf8Sequences, EveryScalarValue) { expectExactCover(0, 0x10FFFF); }

TEST(Utf8Sequences, RandomRangesAgainstTheEncoder) {
    // Ends drawn near the places where encodings change (length limits, the surrogate gap, continuation byte
    // boundaries) and uniformly; ranges kept short enough that the brute-force walk stays cheap.
    const uint32_t edges[] = {0x0,    0x7F,   0x80,    0x7FF,   0x800,   0xFFF,    0x1000,  0xD7FF,
                              0xD800, 0xDFFF, 0xE000,  0xFFFF,  0x10000, 0x3FFFF,  0x40000, 0xFFFFF,
                              0x100000, 0x10FFFF};
    // The fixed seed makes each run draw the same ranges, so a failure can be repeated.
    std::mt19937 rng(20240916);
    auto pick = [&]() -> uint32_t {
        switch (rng() % 3) {
            case 0: {
                const uint32_t edge = edges[rng() % std::size(edges)];
                // Moves the edge by -64 to +64. Signed 64-bit arithmetic keeps 0 - 64 negative for
                // the clamp, where uint32_t would wrap to a huge value.
                const int64_t shifted = static_cast<int64_t>(edge) + static_cast<int64_t>(rng() % 129) - 64;
                return static_cast<uint32_t>(std::clamp<int64_t>(shifted, 0, 0x10FFFF));
            }
            case 1:
                return rng() % 0x110000;
            default:
                return rng() % 0x10000;
        }
    };
    for (int i = 0; i < 400; ++i) {
        uint32_t a = pick();
        uint32_t b = (rng() % 2) ? pick() : a + rng() % 5000;
        // a + 4,999 can pass the last code point, so the end is cut back before the two are put in
        // order.
        b = std::min<uint32_t>(b, 0x10FFFF);
        if (a > b) std::swap(a, b);
        // Most ranges stay short; some cross a four-byte alignment block (0x40000).
        const uint32_t cap = (i % 10 == 0) ? 0x90000 : 200000;
        // A range that is too long gets a new end fewer than cap code points above a.
        if (b - a > cap) b = a + static_cast<uint32_t>(rng() % cap);
        expectExactCover(a, b);
        // A fatal assertion in the helper leaves just the helper, so the loop has to ask for it to
        // avoid hundreds of follow-up failures.
        if (HasFatalFailure()) return;
    }
}

TEST(Utf8Sequences, ClipsAboveTheLastCodePointAndRestarts) {
    const auto clipped = sequencesOf(0x10FFF0, 0x200000);
    const auto plain = sequencesOf(0x10FFF0, 0x10FFFF);
    ASSERT_EQ(clipped.size(), plain.size());
    // Clipping must give the same byte ranges as the range that ends at 10FFFF, not merely as
    // many.
    for (size_t i = 0; i < plain.size(); ++i) EXPECT_EQ(clipped[i].ranges, plain[i].ranges);
    EXPECT_TRUE(sequencesOf(0x110000, 0x120000).empty());
    // A reversed range yields nothing and is not swapped.
    EXPECT_TRUE(sequencesOf(5, 4).empty());

    // A drained iterator can be used again: a new push after the end starts it afresh, with
    // nothing left over from the first range.
    Utf8Sequences iterator;
    pushUtf8Range(iterator, 0x41, 0x41);
    ASSERT_TRUE(nextUtf8Sequence(iterator));
    EXPECT_FALSE(nextUtf8Sequence(iterator));
    pushUtf8Range(iterator, 0xE9, 0xE9);
    auto again = nextUtf8Sequence(iterator);
    ASSERT_TRUE(again);
    EXPECT_TRUE(accepts(*again, encode(0xE9)));
    EXPECT_EQ(encode(0xE9).bytes[0], 0xC3);
    EXPECT_FALSE(nextUtf8Sequence(iterator));
}

}  // namespace
}  // namespace prask
