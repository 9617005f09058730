#include "provenance/canonical_codes.h"

#include <gtest/gtest.h>

#include <map>

namespace prask {
namespace {

// Lengths by symbol; every other symbol absent.
Result<CanonicalCodes> codesFor(const std::map<unsigned, uint8_t>& lengths) {
    std::array<uint8_t, kCodexSymbols> all{};
    for (auto [symbol, length] : lengths) all[symbol] = length;
    return buildCanonicalCodes(all);
}

TEST(CanonicalCodes, AssignedInLengthThenSymbolOrder) {
    struct Case {
        std::map<unsigned, uint8_t> lengths;
        std::map<unsigned, uint64_t> codes;
    };
    const Case cases[] = {
        {{{7, 5}}, {{7, 0}}},                                      // a lone symbol: any length, code 0
        {{{0, 1}, {256, 1}}, {{0, 0}, {256, 1}}},                  // two of length 1
        {{{4, 2}, {1, 1}, {9, 2}}, {{1, 0b0}, {4, 0b10}, {9, 0b11}}},  // lengths 1, 2, 2
        {{{30, 2}, {3, 2}, {200, 2}, {10, 2}}, {{3, 0}, {10, 1}, {30, 2}, {200, 3}}},  // equal lengths by symbol
    };
    for (const Case& c : cases) {
        const Result<CanonicalCodes> codes = codesFor(c.lengths);
        ASSERT_TRUE(codes.has_value());
        for (auto [symbol, code] : c.codes) {
            EXPECT_EQ(codes->codes[symbol], code) << symbol;
            EXPECT_EQ(codes->code_lengths[symbol], c.lengths.at(symbol));
        }
    }
}

TEST(CanonicalCodes, DeepAndWideCompleteCodes) {
    // Lengths 1, 2, ..., 62, 63, 63: complete, with a 63-bit all-ones code.
    std::map<unsigned, uint8_t> deep;
    for (unsigned s = 0; s < 63; ++s) deep[s] = static_cast<uint8_t>(s + 1);
    deep[63] = 63;
    const Result<CanonicalCodes> codes = codesFor(deep);
    ASSERT_TRUE(codes.has_value());
    EXPECT_EQ(codes->codes[0], 0u);
    EXPECT_EQ(codes->codes[62], (uint64_t{1} << 63) - 2);
    EXPECT_EQ(codes->codes[63], (uint64_t{1} << 63) - 1);

    // All 257 symbols: 255 of length 8 and 2 of length 9.
    std::array<uint8_t, kCodexSymbols> wide;
    wide.fill(8);
    wide[255] = wide[256] = 9;
    const Result<CanonicalCodes> all = buildCanonicalCodes(wide);
    ASSERT_TRUE(all.has_value());
    EXPECT_EQ(all->codes[254], 254u);
    EXPECT_EQ(all->codes[255], 510u);
    EXPECT_EQ(all->codes[256], 511u);
}

TEST(CanonicalCodes, IncompleteOverfullAndOverlongAreCorrupt) {
    const std::map<unsigned, uint8_t> cases[] = {
        {},                                          // no symbol
        {{1, 1}, {2, 1}, {3, 1}},                    // over-full
        {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}},  // six halves: the 64-bit sum would wrap to exactly 2^63
        {{1, 1}, {2, 2}},                            // incomplete
        {{1, 64}},                                   // longer than 63 bits, even alone
        {{1, 1}, {2, 64}},
    };
    for (const auto& lengths : cases) EXPECT_EQ(codesFor(lengths), fail(Error::Corrupt)) << lengths.size();
}

}  // namespace
}  // namespace prask
