// The engine's differential net: generated patterns (ASCII and Unicode, with
// and without case folding and whole word) and lines; the matcher built for a
// pattern, asked one line at a time and for a buffer of those lines, agrees
// with the reference simulator of the pattern's NFA, and with PCRE2 where the
// syntax means the same (ASCII patterns; in Unicode mode on ASCII lines).
// Then the entry points' own cases: whole words, empty lines, PCRE2 matchers.
#include "search/match_entry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory_resource>
#include <random>
#include <string>

#include "pattern/matcher_builder.h"
#include "pattern/nfa/nfa_builder.h"
#include "pattern/pcre2_handles.h"
#include "pattern/syntax/pattern_parser.h"
#include "support/pattern_generator.h"
#include "support/reference_nfa.h"

namespace prask {
namespace {

using test::PatternFlavour;

// runNet fills this by position, so the member order is tied to the order of its draws; the same
// three values then go to the parser, the builder and PCRE2.
struct Flags {
    bool caseless = false;
    bool whole_word = false;
    bool unicode = false;
};

// PCRE2 with the meaning the own engine gives the flags.
bool pcre2Matches(const std::string& pattern, const std::string& line, Flags flags) {
    // The group keeps an alternation inside both looks; without it the first look would bind to
    // the first branch alone. Negative looks stand here rather than \b because \b wants a word
    // character on one side: x* on a single space has a whole-word empty span, yet \b holds
    // nowhere in it.
    std::string text = flags.whole_word ? "(?<!\\w)(?:" + pattern + ")(?!\\w)" : pattern;
    int error = 0;
    PCRE2_SIZE offset = 0;
    // With PCRE2_MATCH_INVALID_UTF a line of broken UTF-8 is searched; otherwise pcre2_match would
    // return an error, which the test of the result below reads as no match.
    Pcre2Code code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(),
                                 (flags.caseless ? PCRE2_CASELESS : 0) |
                                     (flags.unicode ? PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF : 0),
                                 &error, &offset, nullptr));
    // The function returns a value, so an ASSERT, which returns void, cannot be used; the failure
    // is recorded and false is returned.
    EXPECT_NE(code, nullptr) << text;
    if (!code) return false;
    Pcre2MatchData data(pcre2_match_data_create_from_pattern(code.get(), nullptr));
    // No match and errors are both negative; a match gives the number of pairs set, so zero or
    // more means matched.
    return pcre2_match(code.get(), reinterpret_cast<PCRE2_SPTR>(line.data()), line.size(), 0, 0, data.get(),
                       nullptr) >= 0;
}

// Returns the number of lines compared.
int runNet(uint32_t seed, PatternFlavour flavour, int rounds, bool with_pcre2) {
    // Patterns, flags and lines all come from this one seeded sequence, so an extra draw anywhere
    // changes everything generated after it.
    test::PatternGenerator generator(seed, flavour);
    int compared = 0;
    for (int round = 0; round < rounds; ++round) {
        std::string pattern = generator.pattern();
        // Braced initialisers run left to right, which fixes the order of the coins. For the
        // Unicode flavour the third coin is not tossed at all, as the || stops before it.
        Flags flags{generator.coin(), generator.coin(), flavour == PatternFlavour::Unicode || generator.coin()};
        const std::string where = "pattern '" + pattern + "' caseless " + std::to_string(flags.caseless) +
                                  " whole_word " + std::to_string(flags.whole_word) + " unicode " +
                                  std::to_string(flags.unicode);

        // The reference runs an NFA compiled straight from this tree, while buildMatcher starts
        // again from the pattern's text.
        Result<SyntaxTree> tree = parsePattern(pattern, ParseOptions{.case_insensitive = flags.caseless,
                                                                     .unicode = flags.unicode,
                                                                     .whole_word = flags.whole_word});
        EXPECT_TRUE(tree.has_value()) << where;
        // A skipped round adds nothing to the count, so the caller's comparison with rounds * 12
        // fails as well.
        if (!tree) continue;
        Result<NfaProgram> reference = compileNfa(tree->root);
        Result<CompiledMatcher> matcher = buildMatcher(MatcherOptions{.pattern = pattern,
                                                                      .case_insensitive = flags.caseless,
                                                                      .unicode = flags.unicode,
                                                                      .whole_word = flags.whole_word});
        EXPECT_TRUE(reference.has_value() && matcher.has_value()) << where;
        if (!reference || !matcher) continue;
        Result<SearchScratch> scratch = createScratch(std::pmr::new_delete_resource(), *matcher);
        EXPECT_TRUE(scratch.has_value()) << where;
        if (!scratch) continue;

        const test::ReferenceContext context{.unicode_word = flags.unicode};
        // In Unicode mode the two engines' tables of word characters and case
        // folds may differ beyond ASCII; on ASCII lines they mean the same.
        auto ascii = [](std::string_view text) {
            return std::ranges::all_of(text, [](char c) { return static_cast<uint8_t>(c) < 0x80; });
        };
        std::string buffer;
        bool any = false;
        // The callers' expected totals repeat this 12; change them together.
        for (int t = 0; t < 12; ++t) {
            std::string line = generator.text();
            const bool expected = test::referenceMatches(*reference, line, context);
            any = any || expected;
            buffer += line + "\n";
            EXPECT_EQ(isMatch(*matcher, *scratch, line), expected) << where << " line '" << line << "'";
            if (with_pcre2 && (!flags.unicode || ascii(line))) {
                EXPECT_EQ(pcre2Matches(pattern, line, flags), expected) << where << " line '" << line << "'";
            }
            ++compared;
        }
        // The buffer's answer must be the OR of its twelve line answers. It is asked on the
        // scratch that has just served those lines, so state left behind by one of them could show
        // here.
        EXPECT_EQ(containsMatch(*matcher, buffer, *scratch), any) << where << " buffer '" << buffer << "'";
        // One broken round is enough to report. The check comes after the round's lines and its
        // buffer, so both kinds of disagreement for that pattern are printed first.
        if (::testing::Test::HasFailure()) break;
    }
    return compared;
}

TEST(MatchEntry, AgreesWithTheReferenceAndPcre2OnAsciiPatterns) {
    // The exact total, 9600 lines, proves that no round was skipped or cut short, which agreement
    // alone would not show.
    EXPECT_EQ(runNet(20261215, PatternFlavour::Plain, 800, true), 800 * 12);
}

TEST(MatchEntry, AgreesOnPatternsOfWordsAndClassRuns) {
    EXPECT_EQ(runNet(7001, PatternFlavour::Literal, 1200, true), 1200 * 12);
}

TEST(MatchEntry, AgreesWithTheReferenceOnUnicodePatterns) {
    // PCRE2 stays out here, and since this flavour forces the Unicode flag on, the reference
    // simulator is the only judge.
    EXPECT_EQ(runNet(9137, PatternFlavour::Unicode, 600, false), 600 * 12);
}

TEST(MatchEntry, EachPartDecides) {
    struct Case {
        std::string_view pattern;
        std::string_view line;
        bool matched;
    };
    // The notes name the part meant to decide, but only the answer is checked. In "abcx abc1" the
    // first abc is followed by x and not a digit, so the search has to go on to abc1. "ab-cd"
    // holds two runs of two letters, one short of three. On the empty line x* matches, while \b
    // fails for want of a word character on either side.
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
        Result<SearchScratch> scratch = createScratch(std::pmr::new_delete_resource(), *matcher);
        ASSERT_TRUE(scratch.has_value());
        EXPECT_EQ(isMatch(*matcher, *scratch, c.line), c.matched) << c.pattern << " on " << c.line;
    }
}

}  // namespace
}  // namespace prask

namespace prask {
namespace {

// Members are destroyed in reverse order, so the scratch goes before the matcher it was made for.
struct Built {
    CompiledMatcher matcher;
    SearchScratch scratch;
};

// Builds a matcher and its scratch together. Failures are recorded with EXPECT, and an empty value
// takes the place of what could not be built.
Built build(const MatcherOptions& options) {
    Result<CompiledMatcher> matcher = buildMatcher(options);
    EXPECT_TRUE(matcher.has_value()) << options.pattern;
    if (!matcher) return {};
    Result<SearchScratch> scratch = createScratch(std::pmr::new_delete_resource(), *matcher);
    EXPECT_TRUE(scratch.has_value()) << options.pattern;
    // The scratch is created before the matcher is moved out; the other way round it would be made
    // from a moved-from matcher.
    return {std::move(*matcher), scratch ? std::move(*scratch) : SearchScratch{}};
}

TEST(MatchEntry, WholeWords) {
    struct Case {
        MatcherOptions options;
        std::string_view haystack;
        bool contained;
    };
    // In "abab" the first ab has a letter after it and the second a letter before it, so both
    // fail. In "éab" the é is a word character only in Unicode mode; in byte mode its last byte is
    // not one. For x*, the empty spans of "ab" at 0, 1 and 2 all touch a letter, while "ab " also
    // has one at 3, after the space.
    const Case cases[] = {
        // An occurrence overlapping a rejected one is never tried.
        {{.pattern = "ab", .fixed_strings = true, .whole_word = true}, "ab_ ab", true},
        {{.pattern = "ab", .fixed_strings = true, .whole_word = true}, "abab", false},
        {{.pattern = "ab", .fixed_strings = true, .whole_word = true}, "", false},
        {{.pattern = "ab", .fixed_strings = true, .unicode = true, .whole_word = true}, "éab", false},
        {{.pattern = "ab", .fixed_strings = true, .whole_word = true}, "éab", true},
        {{.pattern = "ab", .fixed_strings = true, .unicode = true, .whole_word = true}, "ab\x80", false},  // no character after
        {{.pattern = "ab", .fixed_strings = true, .whole_word = true}, "ab\x80", true},
        {{.pattern = "a[bc]", .whole_word = true}, "xab ac", true},
        {{.pattern = "a[bc]", .whole_word = true}, "xab acx\nab_", false},
        {{.pattern = "a[bc]", .whole_word = true, .use_pcre2 = true}, "xab ac", true},
        {{.pattern = "a[bc]", .whole_word = true, .use_pcre2 = true}, "xab acx\nab_", false},
        {{.pattern = "AB", .fixed_strings = true, .case_insensitive = true, .whole_word = true}, "abc ab", true},
        // Empty spans: each is tested once, and none next to a word.
        {{.pattern = "x*", .whole_word = true}, "ab", false},
        {{.pattern = "x*", .whole_word = true}, "ab ", true},
    };
    for (const Case& c : cases) {
        Built b = build(c.options);
        EXPECT_EQ(containsMatch(b.matcher, c.haystack, b.scratch), c.contained)
            << c.options.pattern << " in '" << c.haystack << "' unicode " << c.options.unicode << " pcre2 "
            << c.options.use_pcre2;
    }
}

TEST(MatchEntry, WholeWordTestAtTheEdgesAndOnBadUtf8) {
    // The numbers are byte offsets, the end exclusive, and both ends of the text count as no word
    // character. The span 0 to 1 fails because b follows it, and 1 to 2 because a precedes it.
    EXPECT_TRUE(isWholeWordAt(false, "ab", 0, 2));
    EXPECT_FALSE(isWholeWordAt(false, "ab", 0, 1));
    EXPECT_FALSE(isWholeWordAt(false, "ab", 1, 2));
    // The é takes two bytes, so ab lies at 2 to 4.
    EXPECT_FALSE(isWholeWordAt(true, "éab", 2, 4));
    EXPECT_TRUE(isWholeWordAt(false, "éab", 2, 4));
    // In Unicode mode a neighbour that does not decode rejects the span, whereas in byte mode the
    // same byte is merely no word character.
    EXPECT_FALSE(isWholeWordAt(true, "ab\xA9", 0, 2));  // a stray continuation byte
    EXPECT_TRUE(isWholeWordAt(false, "ab\xA9", 0, 2));
    EXPECT_FALSE(isWholeWordAt(true, "ab\xC3", 0, 2));  // cut off by the end
    // The literal is split because a and b are hex digits, which the escape \xA9 would otherwise
    // swallow.
    EXPECT_FALSE(isWholeWordAt(true, "\xA9" "ab", 1, 3));
    // A whole character that is no word character passes, so being beyond ASCII does not by itself
    // reject a span. Each € is three bytes, which puts ab at 3 to 5.
    EXPECT_TRUE(isWholeWordAt(true, "€ab€", 3, 5));
}

TEST(MatchEntry, EmptyLastLinesAndEmptyTexts) {
    for (bool pcre2 : {false, true}) {
        // Only an empty line matches. The '\n' ending "a\n" opens no further line, and an empty
        // buffer has no lines at all, whereas isMatch takes its text as one line even when it is
        // empty.
        Built empty_line = build({.pattern = "^$", .use_pcre2 = pcre2});
        EXPECT_FALSE(containsMatch(empty_line.matcher, "a\n", empty_line.scratch)) << pcre2;
        EXPECT_TRUE(containsMatch(empty_line.matcher, "a\n\nb", empty_line.scratch)) << pcre2;
        EXPECT_FALSE(containsMatch(empty_line.matcher, "", empty_line.scratch)) << pcre2;
        EXPECT_TRUE(isMatch(empty_line.matcher, empty_line.scratch, "")) << pcre2;
    }
    Built own = build({.pattern = "^$"});
    ASSERT_TRUE(own.matcher.engine);
    // std::get throws if the scratch holds another alternative, so this also checks that an
    // own-engine matcher got an EngineScratch.
    EngineScratch& half = std::get<EngineScratch>(*own.scratch.first);
    // The last argument says whether the empty text after a final '\n', or an empty buffer, counts
    // as a line. With false the answers equal those of containsMatch above.
    EXPECT_TRUE(matchLines(*own.matcher.engine, half, "a\n", true));
    EXPECT_FALSE(matchLines(*own.matcher.engine, half, "a\n", false));
    EXPECT_TRUE(matchLines(*own.matcher.engine, half, "", true));
    EXPECT_FALSE(matchLines(*own.matcher.engine, half, "", false));

    // An empty literal is found even in an empty buffer, where ^$ finds no line to match.
    Built empty_needle = build({.pattern = "", .fixed_strings = true});
    EXPECT_TRUE(containsMatch(empty_needle.matcher, "", empty_needle.scratch));
}

TEST(MatchEntry, LiteralsWithAndWithoutPlans) {
    const std::string text = std::string(5000, 'e') + "\nthe quiz\n" + std::string(300, 'q');
    // "e\nt" crosses a line end and must still be found, at offset 4999 where the run of e stops.
    // "quix" differs from the quiz in the text only in its last letter.
    const std::string_view needles[] = {"quiz", "qu", "q", "zz", "e\nt", "quix"};
    for (bool no_plan : {false, true}) {
        // Set before build, so the variable holds for building as well as searching.
        if (no_plan) setenv("ZODE_NO_PLAN", "1", 1);
        for (std::string_view needle : needles) {
            Built b = build({.pattern = needle, .fixed_strings = true});
            EXPECT_EQ(containsMatch(b.matcher, text, b.scratch), text.find(needle) != std::string::npos)
                << needle << " no plan " << no_plan;
        }
        // The environment belongs to the whole process; left set, it would reach the tests that
        // run later.
        unsetenv("ZODE_NO_PLAN");
    }
}

}  // namespace
}  // namespace prask

namespace prask {
namespace {

// Buffers where the prefilter's hits lie close together and far apart (the
// automata are asked only around hits): the buffer's answer equals asking
// each line, whichever automaton runs behind the prefilter.
TEST(MatchEntry, BuffersWithHitsNearAndFar) {
    const std::string_view patterns[] = {
        "[a-z]+ struct [a-z_]+ \\*[a-z]+;",   // dense DFA
        "\\w+kfree\\w*[0-9]{3}\\w*_\\w{20}",  // lazy DFA
        "[a-z]+lock_[0-9]{2,}[a-z]",         // shuffle table
        "[a-q][^u-z]{13}xfoo",              // bit program
    };
    // The first four entries pair with the patterns by index, which the long buffers below rely
    // on. "x struct foo *bar" lacks the ';', "lock_12a" has no letter before lock, and "abcxfoo"
    // has three characters before xfoo where fourteen are needed.
    const std::string_view near_misses[] = {"x struct foo *bar", "kfree_x12", "lock_12a", "abcxfoo", "xfoo"};
    const std::string_view matches[] = {"  static struct foo_bar *baz;", "xkfreeab123c_helloworld_twenty_",
                                        "spinlock_12c", "abcdefghijklmnxfoo"};
    std::mt19937 random(51);
    for (size_t k = 0; k < std::size(patterns); ++k) {
        const std::string_view pattern = patterns[k];
        Result<CompiledMatcher> matcher = buildMatcher({.pattern = pattern});
        ASSERT_TRUE(matcher.has_value()) << pattern;
        Result<SearchScratch> scratch = createScratch(std::pmr::new_delete_resource(), *matcher);
        ASSERT_TRUE(scratch.has_value());
        for (int round = 0; round < 300; ++round) {
            std::string buffer;
            bool any = false;
            const int lines = 1 + static_cast<int>(random() % 12);
            for (int l = 0; l < lines; ++l) {
                std::string line;
                // Filler of one repeated character, up to 699 long or empty, drives the hits
                // apart; half the lines are near misses. The default takes an entry made for
                // whichever pattern, so the expected answer comes from isMatch and not from the
                // table.
                switch (random() % 4) {
                    case 0: line.assign(random() % 700, "xyz ."[random() % 5]); break;
                    case 1:
                    case 2: line = std::string(random() % 40, ' ') + std::string(near_misses[random() % 5]); break;
                    default: line = std::string(matches[random() % 4]) + std::string(random() % 20, ';'); break;
                }
                // Once a line has matched, isMatch is no longer asked. The line's draws are
                // already done by then, so the random sequence does not depend on the answers.
                any = any || isMatch(*matcher, *scratch, line);
                buffer += line;
                // Only the last line may go without its '\n'. If that line is empty too, the
                // buffer does not hold it as a line, which does no harm because none of these
                // patterns matches an empty line.
                if (l + 1 < lines || random() % 2) buffer += '\n';
            }
            EXPECT_EQ(containsMatch(*matcher, buffer, *scratch), any) << pattern << " over '" << buffer << "'";
        }
        // Long buffers of lines that nearly all hold a hit (the automata then
        // run over long stretches at once), with a match somewhere or none.
        for (int round = 0; round < 50; ++round) {
            std::string buffer;
            bool any = false;
            const int lines = 200 + static_cast<int>(random() % 800);
            // The range runs a quarter past the last line, so about one buffer in five gets no
            // match line: with 200 lines the draw is 0 to 249, and 200 and above places none.
            const int match_at = static_cast<int>(random() % (lines + lines / 4));
            for (int l = 0; l < lines; ++l) {
                std::string line = l == match_at ? std::string(matches[k])
                                   : random() % 8 ? std::string(near_misses[k])
                                                  : std::string(random() % 300, 'y');
                // At least 60 spaces and a '\n' per line make even the shortest buffer, of 200
                // lines, 12200 bytes long.
                line += std::string(60 + random() % 40, ' ');
                any = any || isMatch(*matcher, *scratch, line);
                buffer += line + "\n";
            }
            EXPECT_EQ(containsMatch(*matcher, buffer, *scratch), any) << pattern << " match at line " << match_at;
        }
    }
}

}  // namespace
}  // namespace prask
