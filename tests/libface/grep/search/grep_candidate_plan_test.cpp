// Candidate plans must never skip a line that holds a match: from a line's
// start, the next candidate lies in that line. The matcher's own line test is
// the oracle.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "libface/grep/search/candidate_plan.h"
#include "libface/grep/search/line_slices.h"
#include "libface/grep/search/single_literal_plan.h"
#include "pattern/matcher_builder.h"
#include "search/match_entry.h"
#include "search/search_scratch.h"

namespace prask::grep {
namespace {

// Checks the plans that let a search jump to places where a match may lie, along with the line
// splitting and counting they are compared with. Each pattern case is built into a matcher, a plan
// is chosen from it, and random text is split into slices that point into that text. The matcher's
// verdict on each line then judges the plan's candidates, and its match count judges the hits of
// exact plans. Smaller tests pin down edge cases by hand: prefixes, empty literals, line ends,
// carriage returns and the limit.
struct PatternCase {
    std::string pattern;
    bool fixed = false;
    bool pcre2 = false;
    bool caseless = false;
};

// The matcher can point into the pattern text, so the case passed in must outlive the returned
// matcher.
CompiledMatcher build(const PatternCase& test) {
    MatcherOptions options;
    options.pattern = test.pattern;
    options.fixed_strings = test.fixed;
    options.use_pcre2 = test.pcre2;
    options.case_insensitive = test.caseless;
    Result<CompiledMatcher> matcher = buildMatcher(options);
    EXPECT_TRUE(matcher.has_value()) << test.pattern;
    return std::move(*matcher);
}

// Lines of words over a small alphabet, so that short literals recur.
std::string randomText(std::mt19937& random, size_t lines) {
    // Words are joined without a separator, so "foo" next to "bar" also yields "foobar", and
    // matches can form across two words.
    static constexpr std::string_view kWords[] = {"foo", "bar", "fob", "ab", "abc", "x_12y", "Foo", "BAR", "zq",
                                                  "",    " ",   "\t",  "q9", "foobar", "baz", "FOO_34z"};
    std::string text;
    for (size_t i = 0; i < lines; ++i) {
        size_t words = random() % 5;
        for (size_t w = 0; w < words; ++w) text += kWords[random() % std::size(kWords)];
        // About half of the texts end without a line feed, which covers an unterminated last line.
        if (i + 1 < lines || random() % 2 == 0) text += '\n';
    }
    return text;
}

// Some alternations here, such as ab|abc, hold a literal that is a prefix of another, so they
// cannot give an exact plan.
const PatternCase kPatterns[] = {
    {"foo", true},      {"fo", true},          {"foo|bar"},        {"ab|abc"},       {"abc|ab|zq"},
    {"^foo"},           {"^fo+b"},             {"^Foo", false, false, true},           {"foo", false, false, true},
    {"[a-z]+_[0-9]{2,}[a-z]"},                 {"q[0-9]"},         {"x|z"},          {"fo[ob]"},
    {"bar$"},           {"(foo|baz)bar"},      {"fo+", false, true}, {"^ba", false, true}, {"b[a-z]r"},
};

TEST(GrepCandidatePlanTest, NoLineWithAMatchIsSkipped) {
    std::mt19937 random(11);
    std::set<CandidateKind> kinds;
    for (const PatternCase& test : kPatterns) {
        CompiledMatcher matcher = build(test);
        Result<SearchScratch> scratch = createScratch(std::pmr::new_delete_resource(), matcher);
        ASSERT_TRUE(scratch.has_value());
        // A caseless pattern's needle is a literal every matching line holds.
        ProbeConfig prefilter;
        prefilter.needle = matcher.caseless_needle;
        prefilter.caseless = prefilter.present = !matcher.caseless_needle.empty();
        for (int round = 0; round < 30; ++round) {
            SearchSettings settings;
            settings.no_literal_plan = round % 2 == 1;  // leaves the required literals aside
            std::string text = randomText(random, 40);
            SearchPlan search_plan = planSingleLiteral(matcher, false, settings.no_literal_plan, text);
            std::optional<CandidatePlan> plan = chooseCandidatePlan(settings, matcher, prefilter, search_plan);
            // Without a plan there are no candidates to check.
            if (!plan) continue;
            kinds.insert(plan->kind);
            std::vector<std::string_view> lines;
            splitLineSlices(text, '\n', lines);
            for (std::string_view line : lines) {
                // Only matching lines bind the plan. It may also stop at lines without a match,
                // which costs time but loses nothing.
                if (!isMatch(matcher, *scratch, line)) continue;
                // The slices point into text, so the pointer difference is the line's offset.
                const uint64_t start = static_cast<uint64_t>(line.data() - text.data());
                Position candidate = findNextCandidate(*plan, text, start);
                ASSERT_TRUE(candidate.has_value()) << test.pattern << " in\n" << text;
                // A candidate on the terminator still belongs to the line. For a line "foo" at
                // offset 10, candidates 10 to 13 pass, while 14 is the next line's start and would
                // mean the match was skipped.
                EXPECT_LE(*candidate, start + line.size()) << test.pattern << " line " << line << " in\n" << text;
            }
        }
    }
    // The table reaches every kind of plan.
    EXPECT_EQ(kinds.size(), 4u);
}

// Counting the hits of an exact plan agrees with counting the matcher's own
// accepted matches, line by line.
TEST(GrepCandidatePlanTest, ExactHitsCountAsMatches) {
    std::mt19937 random(5);
    for (const PatternCase& test : kPatterns) {
        CompiledMatcher matcher = build(test);
        SearchSettings settings;
        // With an empty prefilter and search plan, the choice rests on the matcher and the default
        // settings.
        std::optional<CandidatePlan> plan = chooseCandidatePlan(settings, matcher, ProbeConfig{}, SearchPlan{});
        if (!plan || !isExactPlan(*plan)) continue;
        Result<ScratchHalf> half = createSecondScratch(std::pmr::new_delete_resource(), matcher);
        ScratchHalf* scratch = half ? &*half : nullptr;
        std::string text = randomText(random, 60);
        std::vector<std::string_view> lines;
        splitLineSlices(text, '\n', lines);
        for (std::string_view line : lines) {
            // A slice that ends before the text does is followed by its line feed. Only a last
            // line that runs to the end of the text is unterminated.
            bool terminated = line.data() + line.size() < text.data() + text.size();
            EXPECT_EQ(countExactHits(*plan, line, terminated),
                      countLineMatches(matcher, scratch, settings, ProbeConfig{}, line, terminated, 0))
                << test.pattern << " line " << line;
        }
    }
}

// If one literal is a prefix of another, both can start at the same offset with different lengths,
// so a hit does not settle where the match ends. In "abc", both "ab" and "abc" fit at 0. The empty
// literal is a prefix of any other, and duplicates are refused too.
TEST(GrepCandidatePlanTest, ExactnessNeedsAPrefixFreeSet) {
    struct Case {
        std::vector<std::string_view> literals;
        bool exact;
    };
    const Case cases[] = {
        {{"ab", "abc"}, false}, {{"abc", "ab"}, false}, {{"ab", "cd"}, true}, {{""}, true},
        {{"", "a"}, false},     {{"ab", "ab"}, false},  {{"x"}, true},
    };
    for (const Case& test : cases) {
        CandidatePlan plan;
        plan.literals = test.literals;
        plan.from_exact_set = true;
        EXPECT_EQ(isExactPlan(plan), test.exact) << test.literals.size();
        // Literals that did not come from an exact set show only that a match may be near, so the
        // same list is no longer exact.
        plan.from_exact_set = false;
        EXPECT_FALSE(isExactPlan(plan));
    }
}

// A set of only the empty literal counts once per offset and ends; hits never
// reach past the line they are counted in.
TEST(GrepCandidatePlanTest, ExactCountsStopAtTheLineEnd) {
    CandidatePlan empty;
    empty.literals = {""};
    empty.from_exact_set = true;
    // Offsets 0, 1, 2 and the line end at 3 each count once. Without a terminator, the end at 3 is
    // left out, which gives 3.
    EXPECT_EQ(countExactHits(empty, "abc", true), 4u);
    EXPECT_EQ(countExactHits(empty, "abc", false), 3u);
    EXPECT_EQ(countExactHits(empty, "", true), 1u);

    CandidatePlan needle;
    needle.literals = {"aa"};
    needle.from_exact_set = true;
    const std::string_view buffer = "aaa\naa";
    // Hits do not overlap: after the one at 0, counting goes on at 2, where a single 'a' is left.
    EXPECT_EQ(countExactHits(needle, buffer.substr(0, 3), true), 1u);
    // The slice is one byte long, but the next byte in the buffer is also 'a'. Reading past the
    // slice would wrongly find "aa".
    EXPECT_EQ(countExactHits(needle, buffer.substr(0, 1), true), 0u);
}

TEST(GrepCandidatePlanTest, FixedStringsGetTheirNeedleAsAnExactPlan) {
    const PatternCase fixed{"needle", true};  // the matcher points into its pattern
    CompiledMatcher matcher = build(fixed);
    std::optional<CandidatePlan> plan =
        chooseCandidatePlan(SearchSettings{}, matcher, ProbeConfig{}, SearchPlan{});
    ASSERT_TRUE(plan.has_value());
    EXPECT_EQ(plan->kind, CandidateKind::LiteralSet);
    EXPECT_TRUE(isExactPlan(*plan));
    // The first needle starts at 2, before the starting offset, so the next whole one at 12 is
    // returned.
    EXPECT_EQ(findNextCandidate(*plan, "a needle, a needle", 3), Position(12));
}

TEST(GrepCandidatePlanTest, LineStartLiteralOnTheFirstAndLaterLines) {
    CandidatePlan plan;
    plan.kind = CandidateKind::LineStartLiteral;
    // The needle carries the line feed that must precede the literal, yet the reported position is
    // that of the literal itself.
    plan.needle = "\nfoo";
    const std::string_view buffer = "foo1\nxfoo\nfoo2";
    // No line feed precedes the first line, so the buffer's start has to be handled apart from the
    // needle search.
    EXPECT_EQ(findNextCandidate(plan, buffer, 0), Position(0));
    // The "foo" at 6 follows an 'x' and does not count. The line feed at 9 does, and gives 10.
    EXPECT_EQ(findNextCandidate(plan, buffer, 1), Position(10));
    // A search that starts exactly on a line start must still take account of the line feed just
    // before it, at 9.
    EXPECT_EQ(findNextCandidate(plan, buffer, 10), Position(10));
    EXPECT_EQ(findNextCandidate(plan, buffer, 11), std::nullopt);
}

// The separator ends a line rather than opening another, so a trailing one adds no empty line and
// an empty buffer has no lines.
TEST(GrepLineSlicesTest, Splitting) {
    struct Case {
        std::string_view buffer;
        std::vector<std::string_view> lines;
    };
    const Case cases[] = {
        {"", {}}, {"\n", {""}}, {"\n\n", {"", ""}}, {"a\nb", {"a", "b"}}, {"a\nb\n", {"a", "b"}}, {"ab", {"ab"}},
    };
    for (const Case& test : cases) {
        std::vector<std::string_view> lines;
        splitLineSlices(test.buffer, '\n', lines);
        EXPECT_EQ(lines, test.lines) << test.buffer;
    }
    std::vector<std::string_view> lines;
    // The explicit length is needed because a view made from the bare literal would stop at the
    // first NUL.
    splitLineSlices(std::string_view("a\0b\0", 4), '\0', lines);
    EXPECT_EQ(lines, (std::vector<std::string_view>{"a", "b"}));
}

TEST(GrepLineSlicesTest, CountingRespectsLimitPrefilterAndCrlf) {
    // Named variables keep the pattern text alive for as long as the matchers built from it.
    const PatternCase one_byte{"o"}, maybe_empty{"x*"};
    CompiledMatcher matcher = build(one_byte);
    Result<ScratchHalf> half = createSecondScratch(std::pmr::new_delete_resource(), matcher);
    ASSERT_TRUE(half.has_value());
    SearchSettings settings;
    ProbeConfig none;
    EXPECT_EQ(countLineMatches(matcher, &*half, settings, none, "foo boo", true, 0), 4u);
    // A limit of 3 stops the count before the fourth 'o'; the limit of 0 above means no limit.
    EXPECT_EQ(countLineMatches(matcher, &*half, settings, none, "foo boo", true, 3), 3u);
    ProbeConfig prefilter;
    prefilter.present = true;
    prefilter.needle = "zz";
    // The pattern alone would count 4, but a line without the required needle is passed over.
    EXPECT_EQ(countLineMatches(matcher, &*half, settings, prefilter, "foo boo", true, 0), 0u);

    CompiledMatcher empty = build(maybe_empty);
    Result<ScratchHalf> empty_half = createSecondScratch(std::pmr::new_delete_resource(), empty);
    ASSERT_TRUE(empty_half.has_value());
    settings.crlf = true;
    // The CR is not text: empty matches at 0, 1 and at the line end.
    EXPECT_EQ(countLineMatches(empty, &*empty_half, settings, none, "ab\r", true, 0), 3u);
    // With no terminator, the empty match at the line end is not counted, which leaves those at 0
    // and 1.
    EXPECT_EQ(countLineMatches(empty, &*empty_half, settings, none, "ab", false, 0), 2u);
}

TEST(GrepSingleLiteralPlanTest, AbsentForShortLiteralsAndUnderZodeNoPlan) {
    EXPECT_FALSE(planSingleLiteral(build({"x", true}), false, false, "").present);
    EXPECT_FALSE(planSingleLiteral(build({"foo|bar"}), false, false, "").present);
    EXPECT_TRUE(planSingleLiteral(build({"needle", true}), false, false, "").present);
    // The same call gave a plan just before, so the variable has to be consulted again on each
    // call.
    setenv("ZODE_NO_PLAN", "1", 1);
    EXPECT_FALSE(planSingleLiteral(build({"needle", true}), false, false, "").present);
    // The environment belongs to the whole process, so the variable is removed before other tests
    // run. The expectation above does not abort on failure, so this line is still reached.
    unsetenv("ZODE_NO_PLAN");
}

}  // namespace
}  // namespace prask::grep
