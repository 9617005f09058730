// The reference simulator is the oracle of the engine tests, so it gets its
// own checks on hand-made programs whose answers are known.
#include "support/reference_nfa.h"

#include <gtest/gtest.h>

#include <random>

#include "support/nfa_sketch.h"

namespace prask::test {
namespace {

TEST(ReferenceNfa, AnswersKnownCases) {
    struct Case {
        const char* pattern;
        const char* text;
        bool multi_line;
        bool matches;
    };
    const Case cases[] = {
        {"abc", "xxabcxx", false, true},
        {"^abc", "xabc", false, false},
        {"^abc", "x\nabc", false, false},
        {"^abc", "x\nabc", true, true},
        {"xa$", "xa\nb", false, false},
        {"xa$", "xa\nb", true, true},
        {"\\Aabc", "x\nabc", true, false},
        {"b\\z", "ab\n", true, false},
        {"\\bfoo\\b", "a foo.", false, true},
        {"\\bfoo\\b", "afoo", false, false},
        {"\\Boo", "foo", false, true},
        {"\\<b", "ab b", false, true},
        {"a\\>", "ab", false, false},
        {"", "", false, true},
        {"^$", "a\n\nb", true, true},
        {"^$", "a\nb", true, false},
        {"(a|b)*c{2,3}", "ababcc", false, true},
        {"[^a-z]", "abc", false, false},
    };
    for (const Case& c : cases) {
        const NfaProgram program = sketchNfa(c.pattern);
        EXPECT_EQ(referenceMatches(program, c.text, {.multi_line = c.multi_line}), c.matches)
            << c.pattern << " over " << c.text;
    }
}

TEST(ReferenceNfa, FinalNewlineBeginsNoLine) {
    const NfaProgram empty_line = sketchNfa("^$");
    EXPECT_TRUE(referenceMatches(empty_line, "a\n", {.multi_line = true}));
    EXPECT_FALSE(referenceMatches(empty_line, "a\n", {.multi_line = true, .final_newline_ends_text = true}));
    EXPECT_TRUE(referenceMatches(empty_line, "a\n\n", {.multi_line = true, .final_newline_ends_text = true}));
}

TEST(ReferenceNfa, FindsLeftmostFirstSpans) {
    struct Case {
        const char* pattern;
        const char* text;
        std::optional<ReferenceSpan> span;
    };
    const Case cases[] = {
        {"a+", "baaa", ReferenceSpan{1, 4}},
        {"a+?", "baaa", ReferenceSpan{1, 2}},
        {"a|ab", "ab", ReferenceSpan{0, 1}},
        {"ab|a", "ab", ReferenceSpan{0, 2}},
        {"b*", "ab", ReferenceSpan{0, 0}},
        {"x", "ab", std::nullopt},
        {"(a*)*b", "aab", ReferenceSpan{0, 3}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(referenceFind(sketchNfa(c.pattern), c.text), c.span) << c.pattern << " over " << c.text;
    }
}

TEST(ReferenceNfa, ReadsCharactersAsUtf8InUnicodeMode) {
    // U+00E9 is a letter; 0xE9 alone is not valid UTF-8.
    const ReferenceCharContext decoded = referenceCharContext("\xC3\xA9x", 2, true);
    EXPECT_TRUE(decoded.word_before);
    EXPECT_TRUE(decoded.before_valid);
    const ReferenceCharContext stray = referenceCharContext("\xA9x", 1, true);
    EXPECT_FALSE(stray.word_before);
    EXPECT_FALSE(stray.before_valid);
    const ReferenceCharContext bytes = referenceCharContext("\xC3\xA9x", 2, false);
    EXPECT_FALSE(bytes.word_before);
    EXPECT_TRUE(bytes.before_valid);
    // \b sees a non-word character before; \h (bit 0 set, depends on the
    // side before) fails there.
    EXPECT_TRUE(referenceMatches(sketchNfa("\\bx"), "\xA9x", {.unicode_word = true}));
    EXPECT_FALSE(referenceMatches(sketchNfa("\\hx"), "\xA9x", {.unicode_word = true}));
    EXPECT_TRUE(referenceMatches(sketchNfa("\\hx"), "\xA9x", {.unicode_word = false}));
}

TEST(ReferenceNfa, FindAgreesWithTheSetSimulation) {
    std::mt19937_64 rng(20);
    for (int round = 0; round < 3000; ++round) {
        const NfaProgram program = randomNfa(rng, {.states = 10, .text_looks = true});
        const std::string text = randomSample(rng, "ab_ \n", 12);
        const ReferenceContext context{.multi_line = (round & 1) != 0, .anchored = (round & 2) != 0};
        EXPECT_EQ(referenceFind(program, text, context).has_value(), referenceMatches(program, text, context))
            << "round " << round;
    }
}

}  // namespace
}  // namespace prask::test
