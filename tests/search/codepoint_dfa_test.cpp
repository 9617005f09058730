// The Unicode DFA route: the code point classes and declines of the driver, the UTF-8 expansion's trie, invalid
// bytes and caps, and a differential net against the reference simulator.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "pattern/dfa/codepoint_dfa_build.h"
#include "pattern/dfa/utf8_dfa_expand.h"
#include "pattern/nfa/nfa_builder.h"
#include "pattern/syntax/pattern_parser.h"
#include "pattern/pcre2_handles.h"
#include "search/dense_dfa_scan.h"
#include "support/reference_nfa.h"

namespace prask {
namespace {

struct Built {
    SyntaxTree tree;
    CodepointDfaOutcome outcome;
    DfaBuildStats stats;
};

// A parse or build error is recorded as a test failure and leaves the outcome at its default, so a
// caller must check outcome.dfa before following it. A decline is not an error: the build
// succeeds, but the outcome holds no automaton and gives its reason in decline.
Built build(std::string_view pattern, bool multi_line = false, bool dead_ends_search = false) {
    Built built;
    auto tree = parsePattern(pattern, ParseOptions{.multi_line = multi_line, .unicode = true});
    EXPECT_TRUE(tree) << pattern;
    if (!tree) return built;
    built.tree = std::move(*tree);
    auto outcome = buildCodepointDfa(built.tree.root, dead_ends_search, built.stats);
    EXPECT_TRUE(outcome) << pattern;
    if (outcome) built.outcome = std::move(*outcome);
    return built;
}

// Every text answers as the reference simulator does.
void expectAgrees(const Built& built, std::string_view pattern, const std::vector<std::string>& texts) {
    // A fatal assertion here leaves this helper and not the calling test, which goes on with its
    // next statement.
    ASSERT_TRUE(built.outcome.dfa) << pattern;
    auto program = compileNfa(built.tree.root);
    ASSERT_TRUE(program) << pattern;
    for (const std::string& text : texts) {
        EXPECT_EQ(matchLineDenseDfa(*built.outcome.dfa, text), test::referenceMatches(*program, text))
            << pattern << " on \"" << text << '"';
    }
}

TEST(CodepointDfa, ClassesAndRangeSets) {
    Built greek = build("[\\x{3B1}-\\x{3C9}]");
    // The range splits the code points into three runs, below U+03B1, U+03B1 to U+03C9 and above,
    // but the outer two behave alike: three segments, two classes.
    EXPECT_EQ(greek.stats.codepoint_classes, 2);
    EXPECT_EQ(greek.stats.segments, 3u);
    ASSERT_TRUE(greek.outcome.dfa);
    Built letters = build("\\p{L}\\p{L}");
    EXPECT_EQ(letters.stats.range_sets, 1u);
    ASSERT_TRUE(letters.outcome.dfa);
    expectAgrees(letters, "\\p{L}\\p{L}", {"ab", "a1", "\xCE\xB1\xCE\xB2", "1\xCE\xB1", "\xCE\xB1", ""});
}

TEST(CodepointDfa, DeclinesByReason) {
    struct Case {
        std::string pattern;
        bool multi_line;
        DfaDecline reason;
    };
    std::string sets;
    // Writes 513 sets of one member, from [\x{1000}] and [\x{1002}] on to [\x{2024}]. No two are
    // equal, so they cannot share a range set as two uses of \p{L} do.
    for (uint32_t i = 0; i < 513; ++i) sets += (i ? "|[\\x{" : "[\\x{") + std::to_string(1000 + 2 * i) + "}]";
    const Case cases[] = {
        {"\xFF\\p{L}", false, DfaDecline::Unsupported},
        {"\\b\\p{L}", false, DfaDecline::Unsupported},
        {"\\A\\p{L}", true, DfaDecline::Unsupported},
        {sets, false, DfaDecline::Cap},
        // 2^13 subsets of the last thirteen positions.
        {"\\p{Greek}[\\p{Greek}a]{12}", false, DfaDecline::Cap},
    };
    for (const Case& c : cases) {
        Built built = build(c.pattern, c.multi_line);
        EXPECT_FALSE(built.outcome.dfa) << c.pattern;
        EXPECT_EQ(built.outcome.decline, c.reason) << c.pattern;
    }
}

TEST(CodepointDfa, WorkBudgetDeclinesManyProperties) {
    static const char* const kProperties[] = {"Lu", "Ll", "Lt", "Lm", "Lo", "Mn", "Mc", "Me", "Nd", "Nl", "No",
                                              "Pc", "Pd", "Ps", "Pe", "Pi", "Pf", "Po", "Sm", "Sc", "Sk", "So",
                                              "Zs", "Greek", "Latin", "Cyrillic", "Han", "Arabic", "Hebrew"};
    std::string alternation = "(?:";
    for (const char* p : kProperties) alternation += std::string("\\p{") + p + "}|";
    // Overlapping ranges cut the code space into many more classes.
    for (int i = 0; i < 100; ++i) {
        alternation += "[\\x{" + std::to_string(0x100 + 3 * i) + "}-\\x{" + std::to_string(0x400 + 5 * i) + "}]|";
    }
    alternation.back() = ')';
    // The tail has to keep track of which of the last ten characters were Greek, up to 2^10 = 1024
    // combinations, and the states this takes need steps for the many classes made above.
    Built built = build(alternation + "[\\p{Greek}a]*\\p{Greek}[\\p{Greek}a]{10}");
    EXPECT_FALSE(built.outcome.dfa);
    EXPECT_EQ(built.outcome.decline, DfaDecline::Cap);
    // Too many range sets or states are reported as Cap as well, so the work counter is what shows
    // that the budget ended this build.
    EXPECT_GT(built.stats.work, kDfaBuildWorkBudget) << built.stats.codepoint_classes << " classes, " << built.stats.closure_work;
}

TEST(CodepointDfa, AnchorsAndTheFirstCodePoint) {
    // Events at U+0000 hold from the first segment on: '\t' is in '.'.
    Built tab = build("\\p{Lu}.*x");
    expectAgrees(tab, "\\p{Lu}.*x", {"A\tx", "A\x01x", "a\tx", "\tAx"});
    Built start = build("^\\p{L}");
    // The literals are split after an escape because \x takes as many hex digits as follow: in one
    // piece, \xA9 and the 1 behind it would become a single escape.
    expectAgrees(start, "^\\p{L}", {"\xC3\xA9" "1", "1\xC3\xA9", "a", ""});
    EXPECT_FALSE(matchLineDenseDfa(*start.outcome.dfa, "1\xC3\xA9"));
    // A line-anchored pattern may stop at the dead state.
    Built anchored = build("^\\p{L}+\\d", false, true);
    ASSERT_TRUE(anchored.outcome.dfa);
    EXPECT_TRUE(anchored.outcome.dfa->dead_ends_search);
    expectAgrees(anchored, "^\\p{L}+\\d", {"\xC3\xA9" "1", "1\xC3\xA9" "1", "ab\x80" "1", "ab1x", "\xCE" "a1"});
    Built end = build("\\p{Greek}$");
    expectAgrees(end, "\\p{Greek}$", {"\xCE\xB1", "\xCE\xB1x", "x\xCE\xB1", "\xCE"});
}

TEST(CodepointDfa, Utf8Edges) {
    Built ascii = build("[a-c]+[x-z]");
    ASSERT_TRUE(ascii.outcome.dfa);
    // The letters in these sets are one byte long, so the trie needs no state for the middle of a
    // character, and the product has no more states than the code point automaton.
    EXPECT_EQ(ascii.stats.trie_states, 1u);
    EXPECT_LE(ascii.outcome.dfa->state_count, ascii.stats.codepoint_states);

    // Every line matches: no byte tells states apart.
    Built always = build("\\p{Greek}*");
    ASSERT_TRUE(always.outcome.dfa);
    EXPECT_EQ(always.outcome.dfa->count, 1);

    const std::string any = "^[\\x{0}-\\x{10FFFF}]$";
    Built all = build(any);
    // The first text would be U+D800, a surrogate, which has no valid encoding; then come U+D7FF,
    // U+E000 and U+10FFFF. \xF4\x90\x80\x80 would be U+110000, one past the end. \xC2\x80 is
    // U+0080, the least two-byte character, and the last two spell U+0000 in three and four bytes,
    // which UTF-8 forbids.
    std::vector<std::string> texts{"\xED\xA0\x80", "\xED\x9F\xBF", "\xEE\x80\x80", "\xF4\x8F\xBF\xBF",
                                   "\xF4\x90\x80\x80", "\xC2\x80", "\xE0\x80\x80", "\xF0\x80\x80\x80"};
    for (unsigned b = 0; b < 256; ++b) texts.emplace_back(1, static_cast<char>(b));
    expectAgrees(all, any, texts);
    // Two continuation bytes, a lead that could start nothing but an overlong form, and two bytes
    // that UTF-8 does not use. The pattern wants exactly one code point, so a match would mean the
    // bad byte had been dropped before the 'a'.
    for (unsigned b : {0x80u, 0xBFu, 0xC1u, 0xF5u, 0xFFu}) {
        EXPECT_FALSE(matchLineDenseDfa(*all.outcome.dfa, std::string(1, char(b)) + "a")) << b;
    }
    // A lead byte cut short by an ASCII byte: the ASCII byte starts anew.
    Built cut = build("\\x{3B1}|b");
    // A second lead byte starts anew as well: in \xCE\xCE\xB1 the first \xCE is given up and the
    // alpha after it still counts. The longer characters are cut at different depths, after two
    // bytes and after one.
    expectAgrees(cut, "\\x{3B1}|b", {"\xCE" "b", "\xCE", "\xCE\xB1", "\xCE\xCE\xB1", "\xE2\x82" "b", "\xF0" "b"});
}

// A chain over 'a' of n code-point states, the last accepting; every other class is dead.
CodepointDfa chain(uint32_t n) {
    CodepointDfa dfa;
    // Column 1 is the class of 'a' and column 0 the rest, so the partition given to expandUtf8Dfa
    // has to number its two classes the same way.
    dfa.stride = 2;
    dfa.state_count = n;
    for (uint32_t s = 0; s < n; ++s) {
        uint32_t next = std::min(s + 1, n - 1);
        dfa.T1.insert(dfa.T1.end(), {0, next});
        dfa.T2.insert(dfa.T2.end(), {0, next});
        dfa.accepting.push_back(s + 1 == n);
    }
    return dfa;
}

TEST(Utf8Expansion, ProductCap) {
    ClassPartition partition;
    partition.ranges = {partitionRange(0, 'a' - 1), partitionRange('a', 'a'), partitionRange('b', kMaxCodePoint)};
    partition.classes = {0, 1, 0};
    partition.count = 2;
    DfaBuildStats at_cap;
    // 4096 states fit and 4097 do not. From state 0 the chain takes 4095 steps to its last state,
    // so 4095 times 'a' matches, while a 'b' as the last byte leads back to state 0.
    auto fits = expandUtf8Dfa(chain(4096), partition, false, at_cap);
    ASSERT_TRUE(fits);
    EXPECT_EQ(at_cap.product_states, 4096u);
    EXPECT_EQ(at_cap.skipped_classes, 1);
    EXPECT_TRUE(matchLineDenseDfa(*fits, std::string(4095, 'a')));
    EXPECT_FALSE(matchLineDenseDfa(*fits, std::string(4094, 'a') + "b"));
    DfaBuildStats over;
    auto too_many = expandUtf8Dfa(chain(4097), partition, false, over);
    ASSERT_FALSE(too_many);
    EXPECT_EQ(too_many.error(), Error::TooLarge);
}

// Generated Unicode patterns and lines with characters of every length and invalid bytes.
std::string generatedPattern(std::mt19937& rng, int depth) {
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    static const char* const kAtoms[] = {"a", "b", "\xCE\xB1", "[ab]", "[^a]", "\\p{Greek}", "[\\x{3B1}-\\x{3C9}]",
                                         ".", "\\w", "[\xC3\xA0-\xC3\xBF]", "\\x{1F600}", "\\p{L}", "\\d", "[^\\p{Greek}]"};
    // From depth 3 on the choice is limited to the cases that do not recurse, which ends the
    // recursion. The numbers given to pick below have to follow the tables: 14 atoms and 8
    // repeats.
    int choice = pick(depth >= 3 ? 3 : 8);
    switch (choice) {
        case 0:
        case 1: return kAtoms[pick(14)];
        case 2: return pick(4) == 0 ? (pick(2) ? "^" : "$") : kAtoms[pick(14)];
        case 3:
        case 4: return generatedPattern(rng, depth + 1) + generatedPattern(rng, depth + 1);
        case 5: return "(" + generatedPattern(rng, depth + 1) + "|" + generatedPattern(rng, depth + 1) + ")";
        default: {
            static const char* const kRepeats[] = {"?", "*", "+", "{2}", "{0,3}", "{1,5}", "{5}", "??"};
            return "(?:" + generatedPattern(rng, depth + 1) + ")" + kRepeats[pick(8)];
        }
    }
}

std::string generatedLine(std::mt19937& rng) {
    static const char* const kPieces[] = {"a", "b", "1", " ", "\xCE\xB1", "\xCF\x89", "\xC3\xA9", "\xE2\x82\xAC",
                                          "\xF0\x9F\x98\x80", "\x80", "\xC3", "\xED\xA0\x80", "\xF5", "\xCE"};
    std::string line;
    int length = std::uniform_int_distribution<int>(0, 8)(rng);
    // Pieces are joined without regard to their neighbours, so a stray \xC3 followed by a stray
    // \x80 becomes the valid character U+00C0.
    for (int i = 0; i < length; ++i) line += kPieces[std::uniform_int_distribution<int>(0, 13)(rng)];
    return line;
}

// PCRE2 in the mode that reads these patterns alike: UTF, Unicode properties, invalid UTF-8 never a character.
bool pcre2Matches(const std::string& pattern, const std::string& line) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    Pcre2Code code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                 PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF, &error, &offset, nullptr));
    EXPECT_NE(code, nullptr) << pattern;
    if (!code) return false;
    Pcre2MatchData data(pcre2_match_data_create_from_pattern(code.get(), nullptr));
    // pcre2_match returns a negative number for an error as well as for no match, so an error
    // reads as no match here.
    return pcre2_match(code.get(), reinterpret_cast<PCRE2_SPTR>(line.data()), line.size(), 0, 0, data.get(),
                       nullptr) >= 0;
}

bool validUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        auto b = static_cast<uint8_t>(text[i]);
        // Zero marks a byte that cannot start a character: continuation bytes, 0xC0 and 0xC1, and
        // 0xF5 upwards.
        size_t length = b < 0x80 ? 1 : b >= 0xC2 && b < 0xE0 ? 2 : b >= 0xE0 && b < 0xF0 ? 3 : b >= 0xF0 && b < 0xF5 ? 4 : 0;
        if (length == 0 || i + length > text.size()) return false;
        // The mask drops the length bits of the lead byte. For \xCE\xB1 the length is 2, 0xCE &
        // 0x1F gives 0x0E, and appending the six bits 0x31 gives 0x3B1.
        uint32_t cp = length == 1 ? b : b & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) {
            auto c = static_cast<uint8_t>(text[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            cp = cp << 6 | (c & 0x3F);
        }
        static constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        // kLeast is indexed by length and rejects overlong forms: \xE0\x80\x80 decodes to 0, below
        // 0x800.
        if (cp < kLeast[length] || cp > kMaxCodePoint || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

TEST(CodepointDfa, DifferentialNet) {
    std::mt19937 rng(29);
    int built_count = 0;
    for (int round = 0; round < 100; ++round) {
        std::string pattern = generatedPattern(rng, 0);
        auto tree = parsePattern(pattern, ParseOptions{.unicode = true});
        if (!tree) continue;
        DfaBuildStats stats;
        auto outcome = buildCodepointDfa(tree->root, false, stats);
        ASSERT_TRUE(outcome) << pattern;
        if (!outcome->dfa) continue;
        ++built_count;
        auto program = compileNfa(tree->root);
        ASSERT_TRUE(program) << pattern;
        bool matches_empty = test::referenceMatches(*program, "");
        for (int i = 0; i < 40; ++i) {
            std::string line = generatedLine(rng);
            bool expected = test::referenceMatches(*program, line);
            ASSERT_EQ(matchLineDenseDfa(*outcome->dfa, line), expected) << pattern << " on \"" << line << '"';
            // '\\w' and '\\d' may differ in their Unicode members, and PCRE2 tries no empty match past
            // invalid UTF-8; the rest reads alike.
            bool pcre2_alike = pattern.find("\\w") == std::string::npos && pattern.find("\\d") == std::string::npos &&
                               !(matches_empty && !validUtf8(line));
            if (pcre2_alike) {
                ASSERT_EQ(pcre2Matches(pattern, line), expected) << "PCRE2: " << pattern << " on \"" << line << '"';
            }
        }
    }
    // Patterns that fail to parse or are declined are passed over, so this floor makes sure that
    // enough of them were compared.
    EXPECT_GT(built_count, 30);
}

}  // namespace
}  // namespace prask
