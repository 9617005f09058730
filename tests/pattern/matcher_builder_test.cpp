/*
 * Builds matchers from option sets and checks which kind results (plain needle, own engine or
 * PCRE2) and which search aids are derived along with it. The central rule is that a required
 * literal must occur in every line PCRE2 matches, so the tests ask PCRE2 for the verdict and then
 * look for the literal in the line. An empty literal means that none is known and satisfies that
 * rule trivially. The caseless aids and the release of a matcher are tested at the end.
 */
#include "pattern/matcher_builder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "pattern/prefilter/byte_pair_plan.h"

namespace prask {
namespace {

MatcherOptions pcre2Options(std::string_view pattern) {
    return MatcherOptions{.pattern = pattern, .use_pcre2 = true};
}

// Whether PCRE2 (through the matcher's code) matches the whole line.
bool pcre2Matches(const CompiledMatcher& matcher, std::string_view line) {
    // The search is not anchored, so a match anywhere in the line counts: foo is found in "a foo
    // b". Negative results cover errors as well as no match, so a line that PCRE2 rejects reads as
    // unmatched. The length is passed explicitly, and the line needs no terminator.
    Pcre2MatchData data(pcre2_match_data_create_from_pattern(matcher.pcre2_code.get(), nullptr));
    return pcre2_match(matcher.pcre2_code.get(), reinterpret_cast<PCRE2_SPTR>(line.data()), line.size(), 0, 0,
                       data.get(), nullptr) >= 0;
}

TEST(BuildMatcher, LiteralMode) {
    std::string pattern = "needle";
    // Both fixed_strings and use_pcre2 are set, and fixed_strings wins.
    Result<CompiledMatcher> m = buildMatcher({.pattern = pattern, .line_limit = 7, .fixed_strings = true,
                                              .whole_word = true, .use_pcre2 = true});
    ASSERT_TRUE(m.has_value());
    EXPECT_FALSE(m->is_regex);
    EXPECT_FALSE(m->is_pcre2);
    // The matcher borrows the pattern, so the string has to outlive it. That is why it is a named
    // variable here.
    EXPECT_EQ(m->needle.data(), pattern.data());  // the caller's bytes, not a copy
    EXPECT_TRUE(m->has_pair);
    EXPECT_EQ(m->pair, defaultBytePair("needle"));
    EXPECT_EQ(m->line_limit, 7u);
    EXPECT_TRUE(m->whole_word);

    // A needle of one byte has no second byte to pair with.
    EXPECT_FALSE(buildMatcher({.pattern = "x", .fixed_strings = true})->has_pair);
    ::setenv("ZODE_NO_PLAN", "1", 1);
    // The value "1" switches the pair off, while "no" below leaves it on, so being set is not
    // enough. The change takes effect between builds in one process, which means the variable is
    // not read once and kept. It is unset at the end so that later tests see the default.
    EXPECT_FALSE(buildMatcher({.pattern = "needle", .fixed_strings = true})->has_pair);
    ::setenv("ZODE_NO_PLAN", "no", 1);
    EXPECT_TRUE(buildMatcher({.pattern = "needle", .fixed_strings = true})->has_pair);
    ::unsetenv("ZODE_NO_PLAN");
}

TEST(BuildMatcher, OwnEngineModeNeverFallsBackToPcre2) {
    // The own engine declines these; PCRE2 would take them, but the builder
    // does not switch by itself.
    EXPECT_EQ(buildMatcher({.pattern = "(?=a)b"}).error(), Error::Unsupported);
    // A backreference is declined with the same error as the lookahead above.
    EXPECT_EQ(buildMatcher({.pattern = "(a)\\1"}).error(), Error::Unsupported);
    Result<CompiledMatcher> own = buildMatcher({.pattern = "a+b"});
    ASSERT_TRUE(own.has_value());
    EXPECT_TRUE(own->is_regex);
    EXPECT_FALSE(own->is_pcre2);
    EXPECT_EQ(own->patternText(), "a+b");
}

TEST(BuildMatcher, Pcre2Mode) {
    Result<CompiledMatcher> m = buildMatcher({.pattern = "foo", .line_limit = 3, .unicode = true, .use_pcre2 = true});
    ASSERT_TRUE(m.has_value());
    EXPECT_TRUE(m->is_regex);
    EXPECT_TRUE(m->is_pcre2);
    EXPECT_TRUE(m->jit_ready);
    EXPECT_FALSE(m->multi_line);
    EXPECT_TRUE(m->has_engine);  // the own-engine prefilter
    // No limit is set unless asked for; the three are folded into one check.
    EXPECT_FALSE(m->match_limit || m->heap_limit || m->depth_limit);
    EXPECT_EQ(m->line_limit, 3u);
    EXPECT_TRUE(m->unicode);
    EXPECT_TRUE(pcre2Matches(*m, "a foo b"));

    Result<CompiledMatcher> word = buildMatcher({.pattern = "foo|ba", .whole_word = true, .use_pcre2 = true});
    ASSERT_TRUE(word.has_value());
    EXPECT_TRUE(pcre2Matches(*word, "x ba y"));
    // The word condition has to hold around each branch as a whole. If it were simply put before
    // and after the pattern text, it would guard foo only on the left and ba only on the right,
    // and foo would be found here.
    EXPECT_FALSE(pcre2Matches(*word, "foobar"));
    EXPECT_FALSE(pcre2Matches(*word, "xfoo"));

    Result<CompiledMatcher> caseless =
        buildMatcher({.pattern = "\xC3\xA9t\xC3\xA9", .case_insensitive = true, .unicode = true, .use_pcre2 = true});
    // é is C3 A9 and É is C3 89, so the match depends on Unicode case folding and not just on the
    // ASCII t.
    EXPECT_TRUE(pcre2Matches(*caseless, "\xC3\x89T\xC3\x89"));
}

TEST(BuildMatcher, Pcre2CompileErrorKeepsTheMessage) {
    EXPECT_EQ(buildMatcher(pcre2Options("a(b")).error(), Error::Unsupported);
    // Both failures return the same error code, and only this message tells them apart. It belongs
    // to the latest failed compile, so it is read before the next build.
    EXPECT_EQ(lastPcre2Error(), "missing closing parenthesis");
    EXPECT_EQ(buildMatcher(pcre2Options("a{2,1}")).error(), Error::Unsupported);
    EXPECT_EQ(lastPcre2Error(), "numbers out of order in {} quantifier");
}

TEST(BuildMatcher, RequiredLiteralAndEmptyMatch) {
    struct Case {
        std::string_view pattern;
        bool case_insensitive;
        std::string_view literal;
        bool matches_empty;
    };
    // The literal is the longest run of bytes sure to be there. In xyz+w the run stops after the
    // first z, since more may follow before w; g{2} is exact and expands, giving defggh; escapes
    // such as \. count as their byte. Caseless matching gives none. A true matches_empty does not
    // prove that an empty match exists: \bfoo\b reports true although it consumes three bytes.
    const Case cases[] = {
        {"ab?cdef", false, "cdef", false},
        {"(foo|bar)baz", false, "baz", false},
        {"foo|bar", false, "", false},
        {"ab?cdef", true, "", false},
        {"ab?cd", false, "cd", false},  // from the prefilter engine: longer than the text's none
        {"\\bfoo\\b", false, "foo", true},
        {"x*", false, "", true},
        {"foo", false, "foo", false},
        {"a\\.b\\*c", false, "a.b*c", false},
        {"xyz+w", false, "xyz", false},
        {"[abc]defg{2}h", false, "defggh", false},
        {"\\d+-\\d+ items", false, " items", false},
        {"^(?=a)", false, "", true},
    };
    for (const Case& c : cases) {
        Result<CompiledMatcher> m = buildMatcher(
            {.pattern = c.pattern, .case_insensitive = c.case_insensitive, .use_pcre2 = true});
        ASSERT_TRUE(m.has_value()) << c.pattern;
        EXPECT_EQ(m->required_literal, c.literal) << c.pattern;
        EXPECT_EQ(m->matches_empty, c.matches_empty) << c.pattern;
    }
}

TEST(Pcre2RequiredLiteral, ConstructsTheScanCannotReadGiveACorrectLiteralOrNone) {
    // Each pattern with lines PCRE2 matches; read naively, the scan would
    // report the literal in the comment, which these lines lack.
    struct Case {
        std::string_view pattern;
        std::vector<std::string_view> lines;
    };
    const Case cases[] = {
        {"(?i)abcd", {"ABCD"}},                  // abcd
        {"(?x)a b c d", {"abcd"}},               // "a b c d"
        {"ab(?i)cdef", {"abCDEF"}},              // cdef
        {"\\x41bcd", {"Abcd"}},                  // 41bcd
        {"\\pLabc", {"xabc"}},                   // Labc
        {"\\cAbcd", {"\x01" "bcd"}},             // Abcd
        {"\\012abc", {"\nabc"}},                 // 12abc
        {"\\Qa.b|c\\Ede", {"a.b|cde"}},          // no literal at all (top-level '|')
        {"[[:alpha:]]xyz", {"axyz"}},            // ]xyz
        {"a(*ACCEPT)bcd", {"a"}},                // bcd
        {"\\101bcd", {"Abcd"}},                  // 01bcd (octal)
        {"\\0123abc", {"\n3abc"}},               // 123abc
        {"\\x{41}\\x42cdef", {"ABcdef"}},        // 42cdef
    };
    for (const Case& c : cases) {
        for (bool unicode : {false, true}) {
            Result<CompiledMatcher> m = buildMatcher({.pattern = c.pattern, .unicode = unicode, .use_pcre2 = true});
            ASSERT_TRUE(m.has_value()) << c.pattern << ": " << lastPcre2Error();
            for (std::string_view line : c.lines) {
                // The lines must really match, or the check after this would say nothing about the
                // literal.
                ASSERT_TRUE(pcre2Matches(*m, line)) << c.pattern;
                // An empty literal is found at position 0, so reporting none passes too.
                EXPECT_NE(line.find(m->required_literal), std::string_view::npos)
                    << c.pattern << " reported " << m->required_literal;
            }
        }
    }
    // Read exactly, a correct literal survives.
    EXPECT_EQ(pcre2RequiredLiteral("\\x41bcd"), "bcd");
    // \pL takes a single letter as its property name, so abc after it is plain text.
    EXPECT_EQ(pcre2RequiredLiteral("\\pLabc"), "abc");
    EXPECT_EQ(pcre2RequiredLiteral("[[:alpha:]]xyz"), "xyz");
    // The text of a group is not joined to the run beside it. All of abcdex is fixed, yet only cde
    // is reported.
    EXPECT_EQ(pcre2RequiredLiteral("(?:ab)cde(?<n>x)"), "cde");
}

// Pieces of patterns with strings they match; random concatenations give
// patterns and lines that PCRE2 is asked about.
struct Piece {
    std::string_view pattern;
    // A sample needs to match only under some mode: "g h" lists "gh" as well, because a preceding
    // (?x) makes the space in the pattern vanish.
    std::vector<std::string_view> samples;
};

// Pieces such as (?i), (?x) and (?-i) add no text but change how the pieces after them are read.
// Others depend on their neighbours: \bword fails right after a word character. A joined sample
// line may therefore not match, and the test skips it then.
const std::vector<Piece> kPieces = {
    {"abc", {"abc"}},          {"de", {"de"}},           {"(?i)", {""}},          {"(?x)", {""}},
    {"\\x41", {"A"}},          {"\\pL", {"q", "Z"}},     {"\\cA", {"\x01"}},      {"\\012", {"\n"}},
    {"\\Q.*\\E", {".*"}},      {"[[:alpha:]]", {"a"}},   {"x?", {"", "x"}},       {"y+", {"y", "yyy"}},
    {"(ab|cd)", {"ab", "cd"}}, {"\\d{2}", {"12"}},       {"g h", {"g h", "gh"}}, {"\\.", {"."}},
    {"k{2,}", {"kk", "kkk"}},  {"\\bword", {"word"}},    {"[^]z]", {"q"}},        {"\\x{42}", {"B"}},
    {"(?:mn)", {"mn"}},        {"\\e", {"\x1b"}},        {"\\101", {"A"}},        {"zz{0}", {"z"}},
    {"(?-i)", {""}},           {"p\\Kqr", {"pqr"}},      {"(?#c)", {""}},         {"\\N{U+41}", {"A"}},
};

TEST(Pcre2RequiredLiteral, EveryMatchedLineContainsIt) {
    // A fixed seed with a standard generator repeats the same patterns and lines on each run.
    std::mt19937_64 rng(31);
    int with_literal = 0;
    for (int round = 0; round < 3000; ++round) {
        std::vector<const Piece*> chosen;
        std::string pattern;
        // One to five pieces; n is drawn once, at the start of the loop.
        for (size_t n = 1 + rng() % 5; n > 0; --n) {
            chosen.push_back(&kPieces[rng() % kPieces.size()]);
            pattern += chosen.back()->pattern;
        }
        bool unicode = rng() % 2;
        Result<CompiledMatcher> m = buildMatcher({.pattern = pattern, .unicode = unicode, .use_pcre2 = true});
        if (!m) continue;  // \N{U+..} needs UTF
        if (!m->required_literal.empty()) ++with_literal;
        for (int line_round = 0; line_round < 8; ++line_round) {
            std::string line = "<";
            for (const Piece* piece : chosen) {
                std::string sample(piece->samples[rng() % piece->samples.size()]);
                for (char& c : sample) {
                    // About one lowercase letter in four becomes uppercase ('a' is 97, 97 - 32 =
                    // 65 is 'A'). Under (?i) such a line still matches and exposes a literal taken
                    // in the wrong case.
                    if (rng() % 4 == 0 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
                }
                line += sample;
            }
            line += ">";
            // PCRE2 decides which lines count; the rest say nothing about the literal.
            if (!pcre2Matches(*m, line)) continue;
            ASSERT_NE(line.find(m->required_literal), std::string::npos)
                << "pattern " << pattern << " literal " << m->required_literal << " line " << line;
        }
    }
    // Empty literals pass trivially, so enough patterns must have yielded a real one.
    EXPECT_GT(with_literal, 300);
}

TEST(CaselessAids, WindowsAndNeedles) {
    CaselessAids kelvin = deriveCaselessAids("Kelvin", true);
    // In Unicode the letter k also matches the Kelvin sign U+212A, which is three bytes long, so
    // an ASCII needle must leave it out. The longest run without it is elvin.
    EXPECT_EQ(kelvin.needle, "elvin");
    // The window is four bytes, elvi, with four letters: 2 * 2 * 2 * 2 = 16 spellings. The first
    // letter changes fastest, so Elvi comes second and ELVI last.
    ASSERT_EQ(kelvin.variants.size(), 16u);
    EXPECT_EQ(kelvin.variants.front(), "elvi");
    EXPECT_EQ(kelvin.variants[1], "Elvi");
    EXPECT_EQ(kelvin.variants.back(), "ELVI");
    // Without Unicode the 'K' is fine.
    EXPECT_EQ(deriveCaselessAids("Kelvin", false).needle, "kelvin");
    EXPECT_EQ(deriveCaselessAids("Kelvin", false).variants.front(), "kelv");

    CaselessAids none = deriveCaselessAids("", true);
    EXPECT_TRUE(none.needle.empty());
    EXPECT_TRUE(none.variants.empty());
    CaselessAids two = deriveCaselessAids("Ab", true);
    EXPECT_EQ(two.needle, "ab");
    // Two bytes are too few for a window of four, while the needle has no such minimum.
    EXPECT_TRUE(two.variants.empty());
    // The first window with the fewest letters: "1b2c" has two, as does "a1b2".
    CaselessAids digits = deriveCaselessAids("a1b2c", false);
    // Digits have no case, so two letters give 2 * 2 = 4 spellings.
    EXPECT_EQ(digits.variants, (std::vector<std::string>{"a1b2", "A1b2", "a1B2", "A1B2"}));
    // Non-ASCII bytes end the needle's runs and rule windows out.
    CaselessAids accented = deriveCaselessAids("ab\xC3\xA9xyz", true);
    // The runs are ab and xyz, and the longer one wins. No four bytes in a row are all ASCII,
    // hence no variants.
    EXPECT_EQ(accented.needle, "xyz");
    EXPECT_TRUE(accented.variants.empty());
}

TEST(FreeMatcher, LeavesAnEmptyMatcher) {
    Result<CompiledMatcher> m = buildMatcher(pcre2Options("abc+"));
    ASSERT_TRUE(m.has_value());
    // The object itself survives the call, with its handle null and its fields back at their empty
    // values.
    freeMatcher(*m);
    EXPECT_EQ(m->pcre2_code, nullptr);
    EXPECT_FALSE(m->is_regex);
    EXPECT_TRUE(m->required_literal.empty());
}

}  // namespace
}  // namespace prask
