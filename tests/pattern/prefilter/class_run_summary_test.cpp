/*
 * Checks the analyses that reduce a syntax tree to simpler facts: whether it is a run of one class
 * and how long, and whether it stands for fixed literals. Each test parses small patterns with
 * parsed() and passes the tree's root to the function under test. A result that is not valid, or
 * is nullopt, means that the pattern does not have the wanted form.
 */
#include "pattern/prefilter/class_run_summary.h"

#include <gtest/gtest.h>

#include <string>

#include "pattern/prefilter/literal_extract.h"
#include "pattern/syntax/pattern_parser.h"

namespace prask {
namespace {

SyntaxTree parsed(std::string_view pattern, ParseOptions options = {}) {
    Result<SyntaxTree> tree = parsePattern(pattern, options);
    EXPECT_TRUE(tree.has_value()) << pattern;
    return tree ? std::move(*tree) : SyntaxTree{};
}

TEST(RunSummary, LooseAndExact) {
    struct Case {
        std::string_view pattern;
        bool loose_valid;
        uint32_t min_len;
        bool open_right;
        bool exact_valid;
        uint32_t min_count, max_count;
    };
    // Zeros after a false flag are fillers and are not compared. The optional pair before [a-z]
    // shows how the summaries differ: it gives lengths 1 or 3 but not 2, so there is a minimum
    // length but no exact count range.
    const Case cases[] = {
        {"[a-z]+", true, 1, true, true, 1, kUnboundedCount},
        {"\\w+x*", true, 1, false, false, 0, 0},
        {"[a-z][0-9]", false, 0, false, false, 0, 0},
        {"[a-z][a-z]", true, 2, true, true, 2, 2},
        {"(?:[a-z]{2})?[a-z]", true, 1, true, false, 0, 0},
        {"a|xy", false, 0, false, false, 0, 0},
        {"[a-z]+\\b", false, 0, false, false, 0, 0},
        {"^a", false, 0, false, false, 0, 0},
        {"a+?a+?", true, 2, true, true, 2, kUnboundedCount},
        {"a+?a+", true, 2, true, false, 0, 0},  // lazy and greedy repetition do not mix
    };
    for (const Case& c : cases) {
        SyntaxTree tree = parsed(c.pattern);
        RunSummary loose = summarizeRun(tree.root);
        EXPECT_EQ(loose.valid, c.loose_valid) << c.pattern;
        if (loose.valid) {
            EXPECT_TRUE(loose.has_class) << c.pattern;
            EXPECT_EQ(loose.min_len, c.min_len) << c.pattern;
            EXPECT_EQ(loose.open_right, c.open_right) << c.pattern;
        }
        ExactRunSummary exact = summarizeExactRun(tree.root);
        EXPECT_EQ(exact.valid, c.exact_valid) << c.pattern;
        if (exact.valid) {
            EXPECT_EQ(exact.min_count, c.min_count) << c.pattern;
            EXPECT_EQ(exact.max_count, c.max_count) << c.pattern;
        }
    }
    // An alternation with a starred side has no class to report.
    RunSummary star = summarizeRun(parsed("a|x*").root);
    EXPECT_TRUE(star.valid);
    EXPECT_FALSE(star.has_class);
    EXPECT_TRUE(star.open_left && star.open_right);

    // The é sits inside a repeated group within an alternation, so the search has to descend. The
    // second pattern shows that the unicode option alone is not enough.
    EXPECT_TRUE(hasCodePointClass(parsed("a|(?:b|é)+", {.unicode = true}).root));
    EXPECT_FALSE(hasCodePointClass(parsed("a|(?:b|c)+", {.unicode = true}).root));
}

TEST(LiteralExtract, NodesAndAlternations) {
    EXPECT_EQ(extractLiteral(parsed("[a]").root), "a");
    EXPECT_EQ(extractLiteral(parsed("[ab]").root), std::nullopt);
    EXPECT_EQ(extractLiteral(parsed("(a(bc))é", {.unicode = true}).root), "abc\xC3\xA9");
    EXPECT_EQ(extractLiteral(parsed("a*").root), std::nullopt);
    // Surrogates such as U+D800 have no valid UTF-8 encoding, so a single code point is not always
    // a literal.
    const CodePointRange surrogate[] = {{0xD800, 0xD800}};
    EXPECT_EQ(extractCodePointLiteral(surrogate), std::nullopt);
    const CodePointRange euro[] = {{0x20AC, 0x20AC}};
    EXPECT_EQ(extractCodePointLiteral(euro), "\xE2\x82\xAC");

    // Nested alternatives are flattened in pattern order, while one branch that is no literal
    // voids the whole list.
    EXPECT_EQ(exactAlternationLiterals(parsed("foo|(bar|b)").root), (std::vector<std::string>{"foo", "bar", "b"}));
    EXPECT_EQ(exactAlternationLiterals(parsed("foo|b.r").root), std::nullopt);
    // a{1000} three levels deep would be a billion bytes.
    EXPECT_EQ(exactAlternationLiterals(parsed("((a{1000}){1000}){1000}").root), std::nullopt);
    // Each branch is below the cap; together they are not.
    EXPECT_EQ(exactAlternationLiterals(parsed("(a{1000}){1000}|(b{1000}){1000}").root), std::nullopt);
    // One million bytes still fit, so the pair above fails on its sum of two million.
    EXPECT_EQ(exactAlternationLiterals(parsed("(a{1000}){1000}").root)->front().size(), 1000000u);
}

}  // namespace
}  // namespace prask
