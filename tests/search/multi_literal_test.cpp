/*
 * Checks the literal searchers against a plain find loop. Random literal sets and texts go to
 * findAnyLiteral, to Teddy where it can be built and to the literal set's prefilter, and each
 * result must equal the loop's leftmost offset. Fixed cases then pin down the choice of searcher,
 * the size limits and the offsets at the ends of a text. The string_views passed in point at
 * strings the tests own, so those strings must stay put while the views are used.
 */
#include "search/multi_literal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "pattern/prefilter/byte_pair_plan.h"
#include "pattern/prefilter/literal_set.h"
#include "pattern/prefilter/teddy_build.h"
#include "search/exact_buffer.h"

namespace prask {
namespace {

using test::ExactBuffer;
using test::randomText;

// Searches for each literal by itself and keeps the smallest offset, so the order of the literals
// has no effect. A start past the end finds nothing, not even an empty literal.
Position naiveLeftmost(std::string_view haystack, uint64_t start, const std::vector<std::string_view>& literals) {
    Position best;
    for (std::string_view literal : literals) {
        if (start > haystack.size()) break;
        size_t at = haystack.find(literal, start);
        if (at != std::string_view::npos && (!best || at < *best)) best = at;
    }
    return best;
}

// The views point into strings, so a copy of this struct would still view the strings of the
// original.
struct Literals {
    std::vector<std::string> strings;
    std::vector<std::string_view> views;
};

// Lengths run from min_length to 20: with min_length 2 the draw is 2 + (0..18). min_length has to
// stay below 21, or the modulus is zero or wraps.
Literals randomLiterals(std::mt19937_64& rng, size_t count, size_t min_length, std::string_view alphabet) {
    Literals out;
    for (size_t i = 0; i < count; ++i) {
        out.strings.push_back(randomText(rng, min_length + rng() % (21 - min_length), alphabet));
    }
    // Views are taken only after the last push_back, because a growing vector moves its strings,
    // and short ones keep their bytes inside the string object.
    for (const std::string& s : out.strings) out.views.push_back(s);
    return out;
}

TEST(MultiLiteral, EverySearcherAgreesWithANaiveLeftmostSearch) {
    std::mt19937_64 rng(17);
    for (int round = 0; round < 4000; ++round) {
        // Two or three letters make overlapping hits and repeated literals common; eight letters
        // make them rare.
        std::string_view alphabet = round % 3 == 0 ? "ab" : round % 3 == 1 ? "abc" : "abcdefgh";
        // 1 to 70 literals, so that rounds fall on both sides of the 64 that Teddy accepts.
        size_t count = 1 + rng() % 70;
        size_t min_length = round % 2 ? 1 : 2;
        Literals literals = randomLiterals(rng, count, min_length, alphabet);
        std::string text = randomText(rng, rng() % 301, alphabet);
        // Plant a literal now and then so that long ones are found too.
        if (!text.empty() && rng() % 2) {
            const std::string& planted = literals.strings[rng() % count];
            size_t at = rng() % text.size();
            // The literal goes in whole even near the end: with 10 bytes of text, at 8 and a
            // 5-byte literal, 2 bytes are replaced and the text grows to 13.
            text.replace(at, std::min(planted.size(), text.size() - at), planted);
        }
        ExactBuffer haystack(text);
        // Ranges from 0 to one past the end, and is drawn after planting because that can lengthen
        // the text.
        uint64_t start = rng() % (text.size() + 2);
        Position want = naiveLeftmost(text, start, literals.views);
        ASSERT_EQ(findAnyLiteral(haystack.view(), start, literals.views), want) << "round " << round;

        std::optional<TeddySet> teddy = buildTeddy(literals.views);
        bool all_long = std::ranges::all_of(literals.views, [](std::string_view l) { return l.size() >= 2; });
        ASSERT_EQ(teddy.has_value(), count <= 64 && all_long);
        if (teddy) {
            ASSERT_EQ(findTeddy(*teddy, haystack.view(), start), want) << "round " << round;
            // Groups are counted in eights, rounded up: 8 literals give 1, 9 give 2 and 64 give 8.
            ASSERT_EQ(teddy->group_count, (count - 1) / 8 + 1);
        }

        Result<LiteralSet> set = buildLiteralSet(literals.views, true, true);
        ASSERT_TRUE(set.has_value());
        // The order of the tests matters: a single literal of two bytes or more also builds a
        // Teddy set, yet must be reported as SingleNeedle.
        LiteralSetKind kind = count == 1  ? LiteralSetKind::SingleNeedle
                              : count > 64 ? LiteralSetKind::AhoCorasick
                              : teddy      ? LiteralSetKind::Teddy
                                           : LiteralSetKind::FewLiterals;
        ASSERT_EQ(set->kind(), kind);
        // This search takes no start offset, so the expected value is worked out again from 0.
        ASSERT_EQ(findPrefilterHit(*set, haystack.view()), naiveLeftmost(text, 0, literals.views))
            << "round " << round;
    }
}

TEST(MultiLiteral, TeddyDeclinesTooManyOrTooShortLiterals) {
    // All 65 are the same string, so repeats count towards the limit of 64.
    std::vector<std::string> strings(65, "ab");
    std::vector<std::string_view> views(strings.begin(), strings.end());
    EXPECT_FALSE(buildTeddy(views).has_value());
    EXPECT_TRUE(buildTeddy(std::span(views).first(64)).has_value());
    std::vector<std::string_view> with_short = {"abc", "d", "ef"};
    EXPECT_FALSE(buildTeddy(with_short).has_value());
}

TEST(MultiLiteral, EdgeCases) {
    std::vector<std::string_view> prefix = {"abcd", "ab"};
    EXPECT_EQ(findAnyLiteral("xxabcd", 0, prefix), Position(2));
    // A later-ending literal that starts earlier: the walk goes on to best + longest.
    std::vector<std::string> many;
    // Seventy fillers push the set past 64 literals and so to Aho-Corasick; none of them occurs in
    // the text searched.
    for (int i = 0; i < 70; ++i) many.push_back("zz" + std::to_string(i) + "zz");
    many.push_back("abcde");
    many.push_back("bcd");
    std::vector<std::string_view> many_views(many.begin(), many.end());
    Result<LiteralSet> ac = buildLiteralSet(many_views, true, true);
    ASSERT_EQ(ac->kind(), LiteralSetKind::AhoCorasick);
    // "bcd" ends first, at offset 4, but "abcde" starts at 0 against 1 and has to win.
    EXPECT_EQ(findPrefilterHit(*ac, "abcde"), Position(0));
    EXPECT_EQ(findPrefilterHit(*ac, ""), std::nullopt);
    // An empty literal anywhere is found at the start offset.
    std::vector<std::string_view> with_empty = {"xy", "ab", "", "cd"};
    EXPECT_EQ(findAnyLiteral("zzzz", 2, with_empty), Position(2));
    EXPECT_EQ(findAnyLiteral("zzzz", 5, with_empty), std::nullopt);
    many_views.push_back("");
    ac = buildLiteralSet(many_views, true, true);
    EXPECT_EQ(findPrefilterHit(*ac, ""), Position(0));
    // One one-byte literal among eight: per-literal search, still leftmost.
    std::vector<std::string_view> eight = {"aa", "bb", "cc", "dd", "ee", "ff", "gg", "h"};
    EXPECT_EQ(findAnyLiteral("xxggxh", 0, eight), Position(2));
    // Teddy finds a literal in the last 16 bytes, never one running past the end.
    std::vector<std::string_view> pair = {"needle", "pin"};
    std::optional<TeddySet> teddy = buildTeddy(pair);
    std::string text = std::string(40, '.') + "needle";
    EXPECT_EQ(findTeddy(*teddy, text, 0), Position(40));
    // The view ends after "needl" while the final 'e' still lies in memory behind it, so a search
    // that read on would wrongly report 40.
    EXPECT_EQ(findTeddy(*teddy, std::string_view(text).substr(0, text.size() - 1), 0), std::nullopt);
}

TEST(LiteralSet, LimitsAndKinds) {
    std::vector<std::string_view> foo_bar = {"foo", "bar"};
    EXPECT_EQ(buildLiteralSet(foo_bar, false, true)->kind(), LiteralSetKind::Teddy);
    EXPECT_FALSE(buildLiteralSet(foo_bar, false, true)->confirm);
    std::vector<std::string_view> short_one = {"a", "bc"};
    EXPECT_EQ(buildLiteralSet(short_one, true, true)->kind(), LiteralSetKind::FewLiterals);

    std::vector<std::string> strings;
    // One literal over the limit; the first 8192 of them are accepted below.
    for (int i = 0; i < 8193; ++i) strings.push_back("w" + std::to_string(i));
    std::vector<std::string_view> views(strings.begin(), strings.end());
    EXPECT_EQ(buildLiteralSet(views, true, true).error(), Error::TooManyLiterals);
    EXPECT_EQ(buildLiteralSet(std::span(views).first(8192), true, true)->kind(), LiteralSetKind::AhoCorasick);

    // 65 literals are far below the count limit, so it is their 1,053,000 bytes that get refused.
    std::vector<std::string> big(65, std::string(16200, 'x'));
    std::vector<std::string_view> big_views(big.begin(), big.end());
    EXPECT_EQ(buildLiteralSet(big_views, true, true).error(), Error::LiteralBytesExceeded);
}

TEST(LiteralSet, SingleNeedlePlan) {
    std::vector<std::string_view> one = {"x"};
    EXPECT_FALSE(std::get<SingleNeedle>(buildLiteralSet(one, true, true)->searcher).has_pair);
    std::vector<std::string_view> word = {"needle"};
    // Held by value, because the set it is taken from is a temporary that ends with this
    // statement.
    const SingleNeedle single = std::get<SingleNeedle>(buildLiteralSet(word, true, true)->searcher);
    EXPECT_TRUE(single.has_pair);
    EXPECT_EQ(single.pair, defaultBytePair("needle"));
    // With the last argument false, even a six-byte needle gets no byte pair.
    EXPECT_FALSE(std::get<SingleNeedle>(buildLiteralSet(word, true, false)->searcher).has_pair);
}

}  // namespace
}  // namespace prask
