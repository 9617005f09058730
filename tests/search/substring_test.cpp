#include "search/substring.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/byte_tables.h"
#include "pattern/prefilter/byte_pair_plan.h"
#include "search/exact_buffer.h"

namespace prask {
namespace {

using test::ExactBuffer;
using test::randomText;

Position oracleFind(std::string_view haystack, uint64_t start, std::string_view needle) {
    if (start > haystack.size()) return std::nullopt;
    size_t at = haystack.find(needle, start);
    return at == std::string_view::npos ? Position() : Position(at);
}

// Haystack lengths around the 16- and 64-byte blocks of each needle length.
std::vector<size_t> lengthsAround(size_t n) {
    std::vector<size_t> lengths = {0, 1, 2, n, n + 1};
    for (size_t base : {n + 15, n + 63, n + 64 + 15, n + 127}) {
        for (size_t d : {0, 1, 2}) lengths.push_back(base - 1 + d);
    }
    lengths.push_back(200);
    return lengths;
}

TEST(FindSubstring, AgreesWithFindForEveryPlantedPosition) {
    std::mt19937_64 rng(7);
    for (size_t n : {1, 2, 3, 4, 15, 16, 17, 33, 64}) {
        for (size_t length : lengthsAround(n)) {
            // A small alphabet makes probe bytes hit often, so verification works.
            std::string needle = randomText(rng, n, "ab");
            ExactBuffer exact_needle(needle);
            for (size_t at = 0; at + n <= length || at == 0; ++at) {
                std::string text = randomText(rng, length, "abc");
                if (at + n <= length) text.replace(at, n, needle);
                ExactBuffer haystack(text);
                for (uint64_t start : {uint64_t{0}, uint64_t{at}, uint64_t{at + 1}, uint64_t{length}}) {
                    ASSERT_EQ(findSubstring(haystack.view(), start, exact_needle.view()),
                              oracleFind(text, start, needle))
                        << "n=" << n << " length=" << length << " at=" << at << " start=" << start;
                }
                if (at + n > length) break;
            }
        }
    }
}

TEST(FindSubstring, AnyPlanFindsTheSameAsFind) {
    std::mt19937_64 rng(11);
    for (int round = 0; round < 3000; ++round) {
        size_t n = 2 + rng() % 40;
        std::string needle = randomText(rng, n, "abc");
        std::string text = randomText(rng, rng() % 400, round % 2 ? "abc" : "abcdefgh");
        if (!text.empty() && rng() % 2) {
            size_t at = rng() % text.size();
            text.replace(at, std::min(n, text.size() - at), needle);
        }
        BytePair plan{rng() % n, 0, (rng() % 2) == 0};
        do plan.pos2 = rng() % n; while (plan.pos2 == plan.pos1);
        ExactBuffer haystack(text);
        uint64_t start = text.empty() ? 0 : rng() % (text.size() + 1);
        ASSERT_EQ(findSubstringWithPair(haystack.view(), start, needle, plan), oracleFind(text, start, needle))
            << "needle=" << needle << " text=" << text << " start=" << start;
    }
}

TEST(FindSubstring, RareByteThatTurnsCommonSwitchesToThePairStep) {
    // 'Q' is rare by the table but fills this haystack; the needle sits at the end.
    std::string needle = "Qxyz";
    std::string text(5000, 'Q');
    text += needle;
    BytePair plan = defaultBytePair(needle);
    ASSERT_TRUE(plan.first_is_rare);
    EXPECT_EQ(findSubstringWithPair(text, 0, needle, plan), Position(5000));
    EXPECT_EQ(findSubstring(text, 0, needle), Position(5000));
}

TEST(FindSubstring, EveryNeedleByteIsVerified) {
    for (size_t n : {2, 3, 4, 5, 8, 13, 16, 17, 31, 33}) {
        std::string needle;
        for (size_t i = 0; i < n; ++i) needle += static_cast<char>('a' + i % 26);
        for (size_t changed = 0; changed < n; ++changed) {
            std::string text = std::string(70, '.') + needle + std::string(70, '.');
            text[70 + changed] = '#';
            ExactBuffer haystack(text);
            EXPECT_EQ(findSubstring(haystack.view(), 0, needle), std::nullopt) << n << " " << changed;
        }
    }
}

TEST(FindSubstring, EdgeCases) {
    EXPECT_EQ(findSubstring("abc", 0, ""), Position(0));
    EXPECT_EQ(findSubstring("abc", 3, ""), Position(3));
    EXPECT_EQ(findSubstring("abc", 4, ""), std::nullopt);
    EXPECT_EQ(findSubstring("abc", 3, "c"), std::nullopt);
    EXPECT_EQ(findSubstring("abc", 2, "bc"), std::nullopt);
    EXPECT_EQ(findSubstring("", 0, "a"), std::nullopt);
    // A needle that is a slice of the haystack is found at its own place.
    std::string text(300, 'z');
    text.replace(250, 4, "zzzz");
    std::string_view haystack = text;
    EXPECT_EQ(findSubstring(haystack, 250, haystack.substr(250, 20)), Position(250));
}

TEST(FindByte, AgreesWithFind) {
    std::mt19937_64 rng(3);
    for (size_t length = 0; length < 200; ++length) {
        std::string text = randomText(rng, length, "abcdefghij");
        ExactBuffer haystack(text);
        for (uint64_t start = 0; start <= length + 1; start += 7) {
            size_t at = start > length ? std::string::npos : text.find('j', start);
            Position want = at == std::string::npos ? Position() : Position(at);
            ASSERT_EQ(findByte(haystack.view(), start, 'j'), want);
            ASSERT_EQ(findSubstring(haystack.view(), start, "j"), want);
        }
    }
}

TEST(PickRareBytePair, ChoosesRareOffsets) {
    PairChoice ab = pickRareBytePair("ab");
    EXPECT_EQ(ab.pos1, 1u);  // 'b' is less frequent than 'a'
    EXPECT_EQ(ab.pos2, 0u);
    PairChoice same = pickRareBytePair("eeeeeeee");
    EXPECT_NE(same.pos1, same.pos2);
    PairChoice one = pickRareBytePair("x");
    EXPECT_EQ(one.pos1, 0u);
    EXPECT_EQ(one.pos2, 0u);
    EXPECT_EQ(one.score, INT32_MAX);
    // The two rarest bytes of a longer needle, rarer one first.
    PairChoice word = pickRareBytePair("the_quick_brown_fox");
    EXPECT_EQ(word.pos1, 4u);  // 'q'
    EXPECT_EQ(word.pos2, 8u);  // 'k'
}

TEST(ByteTables, RankIsTheLogOfTheFrequency) {
    EXPECT_EQ(kByteRankTable[0x00], 0);
    EXPECT_EQ(kByteRankTable[0x81], 16);
    EXPECT_EQ(kByteRankTable[' '], 216);
    EXPECT_EQ(kByteFrequencyTable[' '], 11576);
    EXPECT_EQ(kByteClassTable[' '], 0);
    EXPECT_EQ(kByteClassTable['e'], 1);
    EXPECT_EQ(kByteClassTable['\n'], 21);
    EXPECT_EQ(kByteClassTable[0xFF], 31);
    EXPECT_EQ(kPairAdjustTable[0][27][27], 96);   // digit, digit
    EXPECT_EQ(kPairAdjustTable[0][0][23], -128);  // space, comma
}

Position oracleNoCase(std::string_view haystack, uint64_t start, std::string_view needle) {
    if (start > haystack.size()) return std::nullopt;
    for (uint64_t p = start; p + needle.size() <= haystack.size(); ++p) {
        bool equal = true;
        for (size_t i = 0; i < needle.size() && equal; ++i) {
            uint8_t h = static_cast<uint8_t>(haystack[p + i]);
            if (h >= 'A' && h <= 'Z') h += 32;
            equal = h == static_cast<uint8_t>(needle[i]);
        }
        if (equal) return p;
    }
    return std::nullopt;
}

TEST(FindSubstringNoCase, AgreesWithALoweringOracle) {
    std::mt19937_64 rng(5);
    for (int round = 0; round < 3000; ++round) {
        size_t n = rng() % 20;
        std::string needle = randomText(rng, n, "ab@`[{");
        std::string text = randomText(rng, rng() % 300, "aAbB@`[{");
        ExactBuffer haystack(text);
        uint64_t start = rng() % (text.size() + 2);
        ASSERT_EQ(findSubstringNoCase(haystack.view(), start, needle), oracleNoCase(text, start, needle))
            << needle << " in " << text << " from " << start;
    }
    EXPECT_EQ(findSubstringNoCase("xxABcxaBC", 0, "abc"), Position(2));
    EXPECT_EQ(findSubstringNoCase("`", 0, "@"), std::nullopt);
    EXPECT_EQ(findSubstringNoCase("{", 0, "["), std::nullopt);
}

// Counts of a byte beside std::count, over lengths around the 16-byte blocks
// and the 255-block lanes, with the byte at the ends, everywhere and nowhere.
TEST(CountByte, AgreesWithCountingEachByte) {
    std::string text;
    uint32_t state = 7;
    for (int i = 0; i < 16 * 255 * 2 + 40; ++i) {
        state = state * 1103515245 + 12345;
        text.push_back((state >> 16) % 5 == 0 ? '\n' : static_cast<char>(state >> 24));
    }
    for (const size_t size : {size_t{0}, size_t{1}, size_t{15}, size_t{16}, size_t{17}, size_t{16 * 255},
                              size_t{16 * 255 + 1}, size_t{16 * 255 * 2 + 33}}) {
        for (const size_t from : {size_t{0}, size_t{3}}) {
            if (from > size) continue;
            const std::string_view part = std::string_view(text).substr(from, size - from);
            for (const uint8_t byte : {uint8_t{'\n'}, uint8_t{0xff}, uint8_t{'q'}}) {
                const auto counted = std::count(part.begin(), part.end(), static_cast<char>(byte));
                EXPECT_EQ(countByte(part, byte), static_cast<uint64_t>(counted)) << size << " " << from << " " << int{byte};
            }
        }
    }
    const std::string all(5000, '\xff');
    EXPECT_EQ(countByte(all, 0xff), 5000u);
}

// The line around every offset, the end included, of texts with and without
// a final line feed and with empty lines.
TEST(LineBounds, StartAndEndOfTheLineAroundEveryOffset) {
    for (std::string_view text : {"", "\n", "a", "ab\ncd", "ab\ncd\n", "\n\nx\n\n", "one\ntwo\nthree"}) {
        for (uint64_t offset = 0; offset <= text.size(); ++offset) {
            const size_t before = offset == 0 ? std::string_view::npos : text.rfind('\n', offset - 1);
            EXPECT_EQ(lineStartOf(text, offset), before == std::string_view::npos ? 0 : before + 1) << text << offset;
            EXPECT_EQ(lineEndOf(text, offset), std::min(text.find('\n', offset), text.size())) << text << offset;
        }
    }
}

}  // namespace
}  // namespace prask
