// The bounds-finding lazy DFA and the NFA simulation's find mode: spans of
// generated programs over random windows, against each other and against the
// reference simulator's leftmost-first find, with and without a prefilter
// byte set and with table budgets small enough to give up.
#include "search/bounds_dfa.h"

#include <gtest/gtest.h>

#include <memory_resource>
#include <random>
#include <string>
#include <vector>

#include "search/exact_buffer.h"
#include "search/nfa_find.h"
#include "support/nfa_sketch.h"
#include "support/reference_nfa.h"

namespace prask {
namespace {

using test::sketchNfa;

// Only the states, the start and the word flag are set here. The other flags keep their defaults,
// so a test that wants multi_line or final_newline_ends_text sets them on the returned program.
NfaMatchProgram findProgram(const NfaProgram& nfa, bool unicode) {
    NfaMatchProgram program;
    program.nfa = nfa.states;
    program.start_nfa = nfa.start;
    program.unicode_word = unicode;
    return program;
}

// Ties one search to the record it reads. search.bounds_dfa is a raw pointer into record, so both
// must live together, and the unique_ptr keeps the pair from being copied. The caches stay in
// search between calls to find, which is why tests can look at their flags afterwards and why a
// second find starts from what the first one left.
struct Bounds {
    std::unique_ptr<BoundsRecord> record;
    BoundsSearch search;

    // A budget of nullopt leaves search.budget empty. Tests that want the search to give up pass a
    // small number instead.
    Bounds(const NfaProgram& nfa, bool unicode, std::optional<uint64_t> budget = std::nullopt)
        : record(buildBoundsRecord(nfa.states, nfa.start, unicode).value()) {
        search.bounds_dfa = record.get();
        search.memory = std::pmr::new_delete_resource();
        search.budget = budget;
    }
    // Either cache may be absent, as the reverse one is when no search needed it, so each is
    // tested before it is freed. The destructor body runs before the members are destroyed, so the
    // record still exists while the caches are released.
    ~Bounds() {
        if (search.forward_cache) freeBoundsDfaCache(*search.forward_cache);
        if (search.reverse_cache) freeBoundsDfaCache(*search.reverse_cache);
    }
    // The whole text is passed along with the window, so a look at the window's edge can see the
    // bytes outside it. A null skip runs the search without a prefilter.
    BoundsResult find(std::string_view text, uint64_t start, uint64_t end, const ByteSetPlan* skip = nullptr) {
        return findMatchBounds(search, {text, start, end}, skip);
    }
};

// Undecided gets its own word, so a search that gave up cannot compare equal to a real "none".
std::string describe(const BoundsResult& r) {
    if (r.status == BoundsStatus::Undecided) return "undecided";
    if (r.status == BoundsStatus::NoMatch) return "none";
    return "[" + std::to_string(r.start) + "," + std::to_string(r.end) + ")";
}

// Uses the same format as the overload for BoundsResult, so that results of the two engines can be
// compared as strings and read in a failure message.
std::string describe(const std::optional<MatchSpan>& span) {
    if (!span) return "none";
    return "[" + std::to_string(span->start) + "," + std::to_string(span->end) + ")";
}

TEST(BoundsDfa, LeftmostFirstPrefersTheEarlierAlternative) {
    struct Case {
        const char* pattern;
        const char* text;
        uint64_t start;
        const char* expected;
    };
    // In "a|ab" the first alternative wins although a longer match exists, so the span is [0,1);
    // "ab|a" gives [0,2). In "xababcab" the leftmost start is 1 and the c at 5 ends the match,
    // giving [1,6). "^a" from 1 finds nothing because the look refers to the start of the text,
    // not of the window.
    const Case cases[] = {
        {"a|ab", "ab", 0, "[0,1)"},     {"ab|a", "ab", 0, "[0,2)"},      {"a+?", "aaa", 0, "[0,1)"},
        {"a+", "xaaa", 0, "[1,4)"},     {"(a|b)*c", "xababcab", 0, "[1,6)"}, {"b", "abab", 2, "[3,4)"},
        {"x*", "ab", 1, "[1,1)"},       {"\\bab\\b", "cab ab", 0, "[4,6)"}, {"^a", "aa", 1, "none"},
        {"a$", "aa", 0, "[1,2)"},       {"q", "ab", 0, "none"},
    };
    for (const Case& c : cases) {
        const NfaProgram nfa = sketchNfa(c.pattern);
        // A new Bounds for each pattern, since the record and the caches belong to one program.
        Bounds bounds(nfa, false);
        const test::ExactBuffer text(c.text);
        EXPECT_EQ(describe(bounds.find(text.view(), c.start, text.view().size())), c.expected)
            << c.pattern << " on " << c.text;
    }
}

TEST(BoundsDfa, WindowsAtTheirEdges) {
    const NfaProgram star = sketchNfa("a*");
    Bounds bounds(star, false);
    const test::ExactBuffer text("baa");
    // A window whose start lies after its end is answered with NoMatch, even though a* could match
    // the empty string anywhere.
    EXPECT_EQ(bounds.find(text.view(), 2, 1).status, BoundsStatus::NoMatch);
    // Start, end and text size are all 3 here: an empty window at the end of the text still holds
    // an empty match.
    EXPECT_EQ(describe(bounds.find(text.view(), 3, 3)), "[3,3)");
    EXPECT_EQ(describe(bounds.find(text.view(), 1, 2)), "[1,2)");  // the end bounds the match
    EXPECT_EQ(describe(bounds.find(text.view(), 1, 99)), "[1,3)");  // the end is clamped
}

// b* matches the empty string at 0, before any b. Skipping ahead to the first b would land on 2
// and report [2,3), so the search must drop the byte set and note that in the forward cache.
TEST(BoundsDfa, EmptyMatchAtTheStartMakesThePrefilterUseless) {
    const NfaProgram nfa = sketchNfa("b*");
    Bounds bounds(nfa, false);
    const ByteSetPlan skip = makeByteSetPlan(test::firstBytes(nfa));
    const test::ExactBuffer text("aab");
    EXPECT_EQ(describe(bounds.find(text.view(), 0, 3, &skip)), "[0,0)");
    EXPECT_TRUE(bounds.search.forward_cache->prefilter_useless);
}

// With the byte set the search can jump over "xx" to the a at 2, and the attempt made there
// matches, so its start is already known. Without the set the start has to come from a reverse
// scan. Both calls share one Bounds, so the check for a missing reverse cache has to stand before
// the second find.
TEST(BoundsDfa, AMatchOfTheFirstAttemptNeedsNoReverseScan) {
    const NfaProgram nfa = sketchNfa("ab+");
    Bounds bounds(nfa, false);
    const ByteSetPlan skip = makeByteSetPlan(test::firstBytes(nfa));
    const test::ExactBuffer text("xxabbbx");
    EXPECT_EQ(describe(bounds.find(text.view(), 0, 7, &skip)), "[2,6)");
    EXPECT_FALSE(bounds.search.reverse_cache.has_value());
    EXPECT_EQ(describe(bounds.find(text.view(), 0, 7)), "[2,6)");
    EXPECT_TRUE(bounds.search.reverse_cache.has_value());
}

TEST(BoundsDfa, AFullBudgetGivesUpForGood) {
    // Whether a c completes a match depends on which of the last six letters were a, which makes
    // 64 combinations. Random text over a and b runs through them and fills the 4096 budget.
    const NfaProgram nfa = sketchNfa("(a|b)*a(a|b)(a|b)(a|b)(a|b)(a|b)c");
    Bounds bounds(nfa, false, 4096);
    std::mt19937_64 rng(4107);
    const test::ExactBuffer text(test::randomText(rng, 4000, "ab"));
    EXPECT_EQ(bounds.find(text.view(), 0, 4000).status, BoundsStatus::Undecided);
    EXPECT_TRUE(bounds.search.forward_cache->gave_up);
    // One byte would need hardly any table space, yet the answer stays Undecided: giving up is
    // remembered in the cache and outlasts the text that caused it.
    const test::ExactBuffer small("c");
    EXPECT_EQ(bounds.find(small.view(), 0, 1).status, BoundsStatus::Undecided);
}

TEST(BoundsDfa, UnicodeWordLooksBesideInvalidUtf8) {
    // \B also holds between two non-word characters, and an invalid byte is
    // not one: undecided. \b reads it as non-word, as the NFA simulation does.
    const test::ExactBuffer invalid("\xFF" "a");
    const NfaProgram not_boundary = sketchNfa("\\Ba");
    Bounds strict(not_boundary, true);
    EXPECT_EQ(strict.find(invalid.view(), 0, 2).status, BoundsStatus::Undecided);
    const NfaProgram boundary = sketchNfa("\\ba");
    Bounds plain(boundary, true);
    EXPECT_EQ(describe(plain.find(invalid.view(), 0, 2)), "[1,2)");
    // The bytes are C3 A9 61 20 61. The first a follows a two-byte word character, so there is no
    // boundary at 2; the second follows a space and matches at [4,5).
    const test::ExactBuffer valid("\xC3\xA9" "a a");
    EXPECT_EQ(describe(plain.find(valid.view(), 0, 5)), "[4,5)");
    // The a at 1 has x before it, so \B holds there. The same strict search was undecided above,
    // which shows that an undecided text does not spoil later ones, unlike a full budget.
    const test::ExactBuffer ascii("xa a");
    EXPECT_EQ(describe(strict.find(ascii.view(), 0, 4)), "[1,2)");
}

TEST(NfaFind, AgreesWithTheReferenceFind) {
    std::mt19937_64 rng(4110);
    const std::string_view alphabets[] = {"ab_ \n", "a_ \n\xC3\xA9\xE2\x82\xAC\xFF"};
    NfaScratch scratch;
    int found = 0;
    for (int round = 0; round < 3000; ++round) {
        // Even rounds use ASCII bytes alone, odd rounds add multi-byte characters and the invalid
        // byte FF.
        const std::string_view alphabet = alphabets[round % 2];
        const NfaProgram nfa = test::randomNfa(rng, {.states = static_cast<uint32_t>(2 + rng() % 14),
                                                     .text_looks = true,
                                                     .alphabet = alphabet});
        NfaMatchProgram program = findProgram(nfa, rng() % 2);
        program.multi_line = rng() % 2;
        program.final_newline_ends_text = rng() % 2;
        const bool anchored = rng() % 4 == 0;
        // The reference must run under the same flags as the program, so each one is copied from
        // it. Anchoring is dropped for multi-line programs, here and in the call below alike.
        const test::ReferenceContext context{.multi_line = program.multi_line,
                                             .final_newline_ends_text = program.final_newline_ends_text,
                                             .unicode_word = program.unicode_word,
                                             .anchored = anchored && !program.multi_line};
        for (int k = 0; k < 4; ++k) {
            const test::ExactBuffer text(test::randomSample(rng, alphabet, 12));
            const auto expected = test::referenceFind(nfa, text.view(), context);
            // The reference starts no attempt after a final '\n' that ends the text.
            if (program.multi_line && program.final_newline_ends_text) continue;
            const auto got = findNfaMatch(program, scratch,
                                          {text.view(), 0, text.view().size(), anchored && !program.multi_line});
            found += expected.has_value();
            ASSERT_EQ(describe(got), expected ? "[" + std::to_string(expected->start) + "," +
                                                    std::to_string(expected->end) + ")"
                                              : "none")
                << "round " << round << " text '" << text.view() << "'";
        }
    }
    // Guards against a generator that yields hardly any matches, in which case the comparisons
    // above would mostly be "none" against "none".
    EXPECT_GT(found, 500);
}

TEST(BoundsDfa, AgreesWithNfaFindOnGeneratedProgramsAndWindows) {
    std::mt19937_64 rng(4107);
    const std::string_view alphabets[] = {"ab_ \n", "a_ \n\xC3\xA9\xE2\x82\xAC\xFF"};
    NfaScratch scratch;
    int found = 0;
    int undecided = 0;
    for (int round = 0; round < 3000; ++round) {
        const std::string_view alphabet = alphabets[round % 2];
        const NfaProgram nfa = test::randomNfa(rng, {.states = static_cast<uint32_t>(2 + rng() % 14),
                                                     .alphabet = alphabet});
        const bool unicode = rng() % 2;
        const bool tiny = round % 5 == 0;
        // Every fifth round gets a budget between 64 and 2111, small enough that a search may give
        // up; the other rounds have no budget.
        Bounds bounds(nfa, unicode, tiny ? std::optional<uint64_t>(64 + rng() % 2048) : std::nullopt);
        const NfaMatchProgram program = findProgram(nfa, unicode);
        const ByteSetPlan skip = makeByteSetPlan(test::firstBytes(nfa));
        const bool with_skip = rng() % 2;
        for (int k = 0; k < 6; ++k) {
            const test::ExactBuffer text(test::randomSample(rng, alphabet, 16));
            const uint64_t n = text.view().size();
            // Start and end reach up to n + 1, so windows past the end of the text and windows
            // with start after end both occur.
            const uint64_t start = rng() % (n + 2);
            const uint64_t end = rng() % 3 == 0 ? n : rng() % (n + 2);
            // Clamps the end to the text as the bounds search does, and answers impossible windows
            // without calling the simulation. With n = 5, start 6 and end 6, the clamped end is 5,
            // so nothing is expected.
            const auto expected = start <= std::min(end, n)
                                      ? findNfaMatch(program, scratch, {text.view(), start, std::min(end, n)})
                                      : std::nullopt;
            const BoundsResult got = bounds.find(text.view(), start, end, with_skip ? &skip : nullptr);
            // Undecided is a permitted answer and is not compared, but it is counted so that the
            // test cannot pass by giving up everywhere.
            if (got.status == BoundsStatus::Undecided) {
                ++undecided;
                continue;
            }
            found += expected.has_value();
            ASSERT_EQ(describe(got), describe(expected))
                << "round " << round << " window [" << start << "," << end << ") text '" << text.view() << "'";
        }
    }
    EXPECT_GT(found, 2000);
    // The 600 rounds with a small budget try 3600 windows in all. The limit leaves room for every
    // one of them and for 400 more out of the 18000.
    EXPECT_LT(undecided, 4000);
}

}  // namespace
}  // namespace prask
