// The engine's differential net: generated patterns (ASCII and Unicode, with
// and without case folding and whole word) and lines; the matcher built for a
// pattern, asked through the line cascade, agrees with the reference simulator
// of the pattern's NFA, and with PCRE2 where the syntax means the same (ASCII
// patterns; in Unicode mode on ASCII lines).
#include "search/line_cascade.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "pattern/matcher_builder.h"
#include "pattern/nfa_builder.h"
#include "pattern/pattern_parser.h"
#include "pattern/pcre2_handles.h"
#include "support/pattern_generator.h"
#include "support/reference_nfa.h"

namespace prask {
namespace {

using test::PatternFlavour;

struct Flags {
    bool caseless = false;
    bool whole_word = false;
    bool unicode = false;
};

// PCRE2 with the meaning the own engine gives the flags.
bool pcre2Matches(const std::string& pattern, const std::string& line, Flags flags) {
    std::string text = flags.whole_word ? "(?<!\\w)(?:" + pattern + ")(?!\\w)" : pattern;
    int error = 0;
    PCRE2_SIZE offset = 0;
    Pcre2Code code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(),
                                 (flags.caseless ? PCRE2_CASELESS : 0) |
                                     (flags.unicode ? PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF : 0),
                                 &error, &offset, nullptr));
    EXPECT_NE(code, nullptr) << text;
    if (!code) return false;
    Pcre2MatchData data(pcre2_match_data_create_from_pattern(code.get(), nullptr));
    return pcre2_match(code.get(), reinterpret_cast<PCRE2_SPTR>(line.data()), line.size(), 0, 0, data.get(),
                       nullptr) >= 0;
}

// Returns the number of lines compared.
int runNet(uint32_t seed, PatternFlavour flavour, int rounds, bool with_pcre2) {
    test::PatternGenerator generator(seed, flavour);
    int compared = 0;
    for (int round = 0; round < rounds; ++round) {
        std::string pattern = generator.pattern();
        Flags flags{generator.coin(), generator.coin(), flavour == PatternFlavour::Unicode || generator.coin()};
        const std::string where = "pattern '" + pattern + "' caseless " + std::to_string(flags.caseless) +
                                  " whole_word " + std::to_string(flags.whole_word) + " unicode " +
                                  std::to_string(flags.unicode);

        Result<SyntaxTree> tree = parsePattern(pattern, ParseOptions{.case_insensitive = flags.caseless,
                                                                     .unicode = flags.unicode,
                                                                     .whole_word = flags.whole_word});
        EXPECT_TRUE(tree.has_value()) << where;
        if (!tree) continue;
        Result<NfaProgram> reference = compileNfa(tree->root);
        Result<CompiledMatcher> matcher = buildMatcher(MatcherOptions{.pattern = pattern,
                                                                      .case_insensitive = flags.caseless,
                                                                      .unicode = flags.unicode,
                                                                      .whole_word = flags.whole_word});
        EXPECT_TRUE(reference.has_value() && matcher.has_value()) << where;
        if (!reference || !matcher) continue;
        Result<std::unique_ptr<LineCascadeScratch>> scratch = createLineCascadeScratch(*matcher->engine);
        EXPECT_TRUE(scratch.has_value()) << where;
        if (!scratch) continue;

        const test::ReferenceContext context{.unicode_word = flags.unicode};
        // In Unicode mode the two engines' tables of word characters and case
        // folds may differ beyond ASCII; on ASCII lines they mean the same.
        auto ascii = [](std::string_view text) {
            return std::ranges::all_of(text, [](char c) { return static_cast<uint8_t>(c) < 0x80; });
        };
        for (int t = 0; t < 12; ++t) {
            std::string line = generator.text();
            const bool expected = test::referenceMatches(*reference, line, context);
            EXPECT_EQ(matchLineCascade(**scratch, line), expected) << where << " line '" << line << "'";
            if (with_pcre2 && (!flags.unicode || ascii(line))) {
                EXPECT_EQ(pcre2Matches(pattern, line, flags), expected) << where << " line '" << line << "'";
            }
            ++compared;
        }
        if (::testing::Test::HasFailure()) break;
    }
    return compared;
}

TEST(LineCascade, AgreesWithTheReferenceAndPcre2OnAsciiPatterns) {
    EXPECT_EQ(runNet(20261215, PatternFlavour::Plain, 800, true), 800 * 12);
}

TEST(LineCascade, AgreesOnPatternsOfWordsAndClassRuns) {
    EXPECT_EQ(runNet(7001, PatternFlavour::Literal, 1200, true), 1200 * 12);
}

TEST(LineCascade, AgreesWithTheReferenceOnUnicodePatterns) {
    EXPECT_EQ(runNet(9137, PatternFlavour::Unicode, 600, false), 600 * 12);
}

TEST(LineCascade, EachPartDecides) {
    struct Case {
        std::string_view pattern;
        std::string_view line;
        bool matched;
    };
    const Case cases[] = {
        {"foo|bar", "a bar", true},          // exact prefilter
        {"foo|bar", "a baz", false},
        {"abc\\d", "abcx abc1", true},       // single needle, then the automaton
        {"[a-z]{3}", "ab-cd", false},        // exact class run
        {"[a-z]{3}", "ab-cde", true},
        {"é{2}", "éé", true},                // UTF-8 class run
        {"\\Ab", "ab", false},               // text anchor: the NFA simulation
        {"\\bé", " é", true},                // Unicode word look: lazy DFA undecided
        {"\\bé", "xé", false},
        {"x*", "", true},
        {"\\b", "", false},
    };
    for (const Case& c : cases) {
        Result<CompiledMatcher> matcher = buildMatcher({.pattern = c.pattern, .unicode = true});
        ASSERT_TRUE(matcher.has_value()) << c.pattern;
        Result<std::unique_ptr<LineCascadeScratch>> scratch = createLineCascadeScratch(*matcher->engine);
        ASSERT_TRUE(scratch.has_value());
        EXPECT_EQ(matchLineCascade(**scratch, c.line), c.matched) << c.pattern << " on " << c.line;
    }
}

}  // namespace
}  // namespace prask
