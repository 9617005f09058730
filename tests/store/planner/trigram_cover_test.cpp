// Cover clauses per pattern, and the bounds that keep huge or deep patterns
// cheap (the cover is then given up or cut, never wrong).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pattern/syntax/pattern_parser.h"
#include "store/planner/trigram_cover.h"

namespace prask::store {
namespace {

using Clauses = std::vector<std::vector<std::string>>;

// Parses the pattern, plans its cover and copies the clauses into plain vectors, so that tests can
// compare them by value and in order. A file must satisfy every clause, and it satisfies one by
// holding any of that clause's strings.
Clauses coverOf(std::string_view pattern, const CoverSettings& settings = kCoverOn) {
    Result<SyntaxTree> tree = parsePattern(pattern, ParseOptions{});
    EXPECT_TRUE(tree.has_value()) << pattern;
    // The failed expectation above is already recorded, so returning no clauses cannot let a case
    // that expects none pass.
    if (!tree) return {};
    Result<CoverPlan> plan = planTrigramCover(tree->root, settings);
    EXPECT_TRUE(plan.has_value()) << pattern;
    Clauses out;
    for (const CoverClause& clause : plan->clauses) out.emplace_back(clause.begin(), clause.end());
    return out;
}

// The last set varies fastest, in the order the clause is expected: "ab", "c", "de" give acd, ace,
// bcd, bce.
std::vector<std::string> product(std::string_view a, std::string_view b, std::string_view c) {
    std::vector<std::string> out;
    for (char x : a)
        for (char y : b)
            for (char z : c) out.push_back({x, y, z});
    return out;
}

TEST(TrigramCover, ClausesPerPattern) {
    struct Case {
        const char* pattern;
        Clauses clauses;
    };
    std::vector<std::string> digits;
    for (char d = '0'; d <= '9'; ++d) digits.push_back(std::string("a") + d + "b");
    // A clause must hold for every match. "foo|ba" has none because the "ba" branch is too short
    // for a trigram, and "(abcd)*" has none because it can match nothing. Five small classes in a
    // row give three overlapping windows of 4 * 4 * 4 = 64 strings each.
    const Case cases[] = {
        {"abc", {{"abc"}}},
        {"ab", {}},
        {"abc[xy]def", {{"abcxdef", "abcydef"}}},
        {"abc.*def", {{"abc"}, {"def"}}},
        {"a[0-9]b", {digits}},
        {"abc[^x]def", {{"abc"}, {"def"}}},
        {"(foo|bar)baz", {{"foobaz", "barbaz"}}},
        {"foo|ba", {}},
        {"foo|bar", {{"foo", "bar"}}},
        {"[a-d][e-h][i-l][m-p][q-t]",
         {product("abcd", "efgh", "ijkl"), product("efgh", "ijkl", "mnop"), product("ijkl", "mnop", "qrst")}},
        {"x?", {}},
        {"x*", {}},
        {"(abcd)+", {{"abcd"}}},
        {"(abcd)*", {}},
        {"abc\\b", {{"abc"}}},
    };
    for (const Case& c : cases) EXPECT_EQ(coverOf(c.pattern), c.clauses) << c.pattern;
}

TEST(TrigramCover, KeepsTheFirstSixteenClauses) {
    std::string pattern;
    // Twenty pieces, w100 to w119, are separated by gaps. Dropping the last four clauses just lets
    // more files through, so the cut stays correct.
    for (int i = 0; i < 20; ++i) pattern += "w" + std::to_string(100 + i) + ".*";
    const Clauses clauses = coverOf(pattern);
    ASSERT_EQ(clauses.size(), 16u);
    EXPECT_EQ(clauses.front(), std::vector<std::string>{"w100"});
    EXPECT_EQ(clauses.back(), std::vector<std::string>{"w115"});
}

TEST(TrigramCover, AllSettingsZeroGiveNoClauses) { EXPECT_EQ(coverOf("abcdef", CoverSettings{}), Clauses{}); }

// A group around a long literal: the piece is cut to its first bytes instead
// of copying ever longer prefixes.
TEST(TrigramCover, LongLiteralPieceIsCut) {
    std::string literal;
    for (int i = 0; literal.size() < 100'000; ++i) literal += "word" + std::to_string(i) + " ";
    const Clauses clauses = coverOf("(" + literal + ")");
    ASSERT_EQ(clauses.size(), 1u);
    ASSERT_EQ(clauses[0].size(), 1u);
    // A prefix is still a sound requirement, since a file holding the whole literal also holds its
    // first bytes.
    EXPECT_EQ(clauses[0][0], literal.substr(0, kCoverPieceCap));
}

// Deep alternations and repeats of shared subtrees end under the budget.
TEST(TrigramCover, DeepAndSharedPatternsStayBounded) {
    // The one-byte branch "q" rules out any clause for the whole alternation, so the expected
    // result is empty however many branches are examined.
    std::string alternation = "q";
    for (int i = 0; i < 4000; ++i) alternation += "|abc" + std::to_string(i);
    EXPECT_EQ(coverOf(alternation), Clauses{});
    // Written out, the nested repeats would be a million copies of "abcd", so the planner must not
    // expand them.
    const Clauses repeated = coverOf("(?:(?:(?:abcd){1000}){1000})x");
    EXPECT_LE(repeated.size(), 16u);
}

}  // namespace
}  // namespace prask::store
