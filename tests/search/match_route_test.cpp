// The route net of the line matchers: generated patterns (and a few chosen
// ones) built as own-engine matchers, each line asked alone and with the empty
// last line, and buffers of those lines asked at once, against the reference
// simulator of the engine's NFA. Every part of the cascades must be reached by
// some pattern: the line filter, the shuffle DFA, the dense DFA's line,
// word-start and buffer scans, the lazy DFA and the NFA simulation. Then the
// bitstream program's turn, on engines given a hand-built program. Seeded and
// reproducible.
#include "search/match_entry.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory_resource>
#include <string>
#include <vector>

#include "pattern/matcher_builder.h"
#include "search/engine_scratch.h"
#include "support/pattern_generator.h"
#include "support/reference_nfa.h"
#include "bitstream/program_builder.h"

namespace prask {
namespace {

constexpr size_t kRoutes = static_cast<size_t>(MatchRoute::NoLine) + 1;
using RouteCounts = std::array<int, kRoutes>;

int& count(RouteCounts& counts, MatchRoute route) { return counts[static_cast<size_t>(route)]; }

struct Asked {
    const PatternEngine& engine;
    EngineScratch& scratch;
    test::ReferenceContext context;
    std::string where;
};

// One line through both cascades, and a buffer of lines through the buffer
// cascade, each against the reference.
void askLine(Asked& asked, const std::string& line, RouteCounts& counts) {
    const bool expected = test::referenceMatches(asked.engine.nfa, line, asked.context);
    const RoutedMatch one = matchLineRouted(asked.engine, asked.scratch, line);
    EXPECT_EQ(one.matched, expected) << asked.where << " line '" << line << "' route " << int(one.route);
    ++count(counts, one.route);
    // Alone in a buffer; a final '\n' asks the empty line after it too.
    const bool with_empty = expected || test::referenceMatches(asked.engine.nfa, "", asked.context);
    const RoutedMatch alone = matchLinesRouted(asked.engine, asked.scratch, line + "\n", true);
    EXPECT_EQ(alone.matched, with_empty) << asked.where << " buffer of line '" << line << "' route "
                                         << int(alone.route);
    ++count(counts, alone.route);
}

void askBuffer(Asked& asked, const std::string& buffer, RouteCounts& counts) {
    const bool expected = test::referenceAnyLineMatches(asked.engine.nfa, buffer, asked.context);
    const RoutedMatch all = matchLinesRouted(asked.engine, asked.scratch, buffer, false);
    EXPECT_EQ(all.matched, expected) << asked.where << " buffer '" << buffer << "' route " << int(all.route);
    ++count(counts, all.route);
}

struct NetTotals {
    RouteCounts routes{};
    int filters_made = 0;
    int bit_programs = 0;
};

// Patterns that reach the parts generated patterns seldom reach: a line filter,
// a DFA too large to build ahead of time, word looks, text the byte DFA of a
// Unicode class must expand.
const std::string_view kChosen[] = {
    "[a-z]+_[0-9]+", "[A-Z][a-z]+[A-Z][a-z]+[A-Z]", "q(a|b)*a[ab]{14}", "\\bnew\\b", "(?:for|while) \\(",
    "(K|(?:$|ß))b", "($|ß)b", "\\w+é",
};

void runRouteNet(uint32_t seed, test::PatternFlavour flavour, int rounds, NetTotals& totals) {
    test::PatternGenerator generator(seed, flavour);
    for (int round = -static_cast<int>(std::size(kChosen)); round < rounds; ++round) {
        const std::string pattern = round < 0 ? std::string(kChosen[round + std::size(kChosen)]) : generator.pattern();
        const bool unicode = flavour == test::PatternFlavour::Unicode || generator.coin();
        const MatcherOptions options{.pattern = pattern,
                                     .case_insensitive = generator.coin(),
                                     .unicode = unicode,
                                     .whole_word = generator.coin(),
                                     .force_bit_program = round % 2 == 0};
        Result<CompiledMatcher> matcher = buildMatcher(options);
        if (!matcher || !matcher->engine) continue;
        const PatternEngine& engine = *matcher->engine;
        Result<EngineScratch> scratch = createEngineScratch(std::pmr::new_delete_resource(), enginePartsOf(engine));
        ASSERT_TRUE(scratch.has_value()) << pattern;
        // A lazy DFA that gave up hands every line to the NFA simulation, which
        // then jumps between the bytes a match can begin with.
        if (round % 3 == 1 && scratch->lazy_search) scratch->lazy_search->gave_up = true;
        totals.filters_made += engine.strategy.filter_set.has_value();
        totals.bit_programs += engine.bitstream_program.has_value();

        Asked asked{engine, *scratch, {.unicode_word = unicode},
                    "pattern '" + pattern + "' caseless " + std::to_string(options.case_insensitive) + " unicode " +
                        std::to_string(unicode) + " whole_word " + std::to_string(options.whole_word)};
        std::string buffer;
        for (int t = 0; t < 12; ++t) {
            const std::string line = t == 0 ? std::string() : generator.text();
            askLine(asked, line, totals.routes);
            buffer += line;
            buffer += '\n';
            if (t % 4 == 3) {
                askBuffer(asked, buffer, totals.routes);
                askBuffer(asked, buffer.substr(0, buffer.size() - 1), totals.routes);
            }
        }
        // Long enough for the buffer filter's lanes.
        std::string long_buffer;
        while (long_buffer.size() < 600) long_buffer += generator.text() + "\n";
        askBuffer(asked, long_buffer, totals.routes);
        if (::testing::Test::HasFailure()) return;
    }
}

TEST(MatchRoute, EveryPartOfTheCascadesAnswersRight) {
    NetTotals totals;
    runRouteNet(20261214, test::PatternFlavour::Plain, 150, totals);
    runRouteNet(2930, test::PatternFlavour::Literal, 100, totals);
    runRouteNet(2329, test::PatternFlavour::Unicode, 100, totals);
    ASSERT_FALSE(::testing::Test::HasFailure());

    const std::pair<MatchRoute, std::string_view> wanted[] = {
        {MatchRoute::LineFilter, "line filter"},   {MatchRoute::ShuffleDfa, "shuffle DFA"},
        {MatchRoute::DenseLine, "dense line"},     {MatchRoute::DenseWordStart, "dense word start"},
        {MatchRoute::DenseBuffer, "dense buffer"}, {MatchRoute::LazyDfa, "lazy DFA"},
        {MatchRoute::Nfa, "NFA simulation"},       {MatchRoute::Prefilter, "prefilter"},
        {MatchRoute::ClassRun, "class run"},
    };
    std::string report;
    for (auto [route, name] : wanted) {
        report += std::string(name) + " " + std::to_string(count(totals.routes, route)) + "; ";
        EXPECT_GT(count(totals.routes, route), 0) << name << " never answered";
    }
    EXPECT_GT(totals.filters_made, 0);
    // Engines whose build chose and lowered a bit-parallel program run it.
    if (totals.bit_programs > 0) {
        EXPECT_GT(count(totals.routes, MatchRoute::Bitstream), 0);
    }
    std::printf("routes taken: %sbitstream %d; line filters made %d, bit programs %d\n", report.c_str(),
                count(totals.routes, MatchRoute::Bitstream), totals.filters_made, totals.bit_programs);
}

// Issue 29: a line filter is made for a pattern whose DFA it can screen, and it
// is what rejects a line that only looks like a match.
TEST(MatchRoute, LineFilterMadeAndUsed) {
    Result<CompiledMatcher> matcher = buildMatcher({.pattern = "[a-z]+_[0-9]+"});
    ASSERT_TRUE(matcher && matcher->engine);
    const PatternEngine& engine = *matcher->engine;
    ASSERT_TRUE(engine.strategy.filter_set.has_value());
    Result<EngineScratch> scratch = createEngineScratch(std::pmr::new_delete_resource(), enginePartsOf(engine));
    ASSERT_TRUE(scratch);
    int rejected = 0;
    for (std::string_view line : {"a_", "_1", "x _ 1", "A_1", "__", "a_1", "xy_9 z"}) {
        const RoutedMatch answer = matchLineRouted(engine, *scratch, line);
        EXPECT_EQ(answer.matched, test::referenceMatches(engine.nfa, line)) << line;
        rejected += answer.route == MatchRoute::LineFilter;
    }
    EXPECT_GT(rejected, 0);
}

// An engine as the build leaves it when the bit-parallel program won: no
// shuffle table, the program in `bitstream_program`. The programs here are
// written by hand for their patterns.
struct BitCase {
    std::string_view pattern;
    BitstreamProgram program;
};

BitstreamProgram program(void (*make)(test::ProgramBuilder&)) {
    test::ProgramBuilder builder;
    make(builder);
    return builder.program();
}

ClassNode wordNode() { return test::rangesNode({{'0', '9'}, {'A', 'Z'}, {'a', 'z'}, {'_', '_'}}); }

std::vector<BitCase> bitCases() {
    using enum StreamOpcode;
    return {
        {"ab+c", program([](test::ProgramBuilder& b) {
             uint8_t a = b.node(test::byteNode('a')), bb = b.node(test::byteNode('b')), c = b.node(test::byteNode('c'));
             b.pattern({{Repeat, a, 1}, {Repeat, bb, 1}, {Star, bb}, {Repeat, c, 1}});
         })},
        {"^ab", program([](test::ProgramBuilder& b) {
             uint8_t nl = b.node(test::byteNode('\n')), a = b.node(test::byteNode('a')), bb = b.node(test::byteNode('b'));
             b.pattern({{StartOfLine, nl}, {Repeat, a, 1}, {Repeat, bb, 1}});
         })},
        {"\\bbo+\\b", program([](test::ProgramBuilder& b) {
             uint8_t w = b.node(wordNode()), bb = b.node(test::byteNode('b')), o = b.node(test::byteNode('o'));
             b.pattern({{WordBoundary, w}, {Repeat, bb, 1}, {Repeat, o, 1}, {Star, o}, {WordBoundary, w}});
         })},
        {"a$|bc", program([](test::ProgramBuilder& b) {
             uint8_t nl = b.node(test::byteNode('\n')), a = b.node(test::byteNode('a')), bb = b.node(test::byteNode('b')),
                     c = b.node(test::byteNode('c'));
             b.pattern({{Repeat, a, 1}, {EndOfLine, nl}});
             b.pattern({{Repeat, bb, 1}, {Repeat, c, 1}});
         })},
    };
}

TEST(MatchRoute, BitstreamProgramDecides) {
    test::PatternGenerator generator(7102, test::PatternFlavour::Plain);
    for (const BitCase& c : bitCases()) {
        Result<std::unique_ptr<PatternEngine>> built = buildEngine(c.pattern, {});
        ASSERT_TRUE(built) << c.pattern;
        PatternEngine& engine = **built;
        engine.strategy.shuffle_table.reset();
        engine.strategy.filter_set.reset();
        engine.bitstream_program = c.program;
        Result<EngineScratch> scratch = createEngineScratch(std::pmr::new_delete_resource(), enginePartsOf(engine));
        ASSERT_TRUE(scratch);

        RouteCounts counts{};
        std::vector<std::string> lines = {"", "abc", "abbbc", "ab", "xab", "ba", "bo", "a bo.", "boo_", "a", "xa",
                                          "bc", "a b"};
        for (int t = 0; t < 40; ++t) lines.push_back(generator.text());
        std::string buffer;
        Asked asked{engine, *scratch, {}, "pattern '" + std::string(c.pattern) + "'"};
        for (const std::string& line : lines) {
            askLine(asked, line, counts);
            buffer += line + "\n";
            askBuffer(asked, buffer, counts);
            askBuffer(asked, buffer.substr(0, buffer.size() - 1), counts);
        }
        EXPECT_GT(count(counts, MatchRoute::Bitstream), 20) << c.pattern;
    }
}

// A multi-line engine's text may hold a match across a '\n'; the line cascade
// does not hand it to the shuffle DFA, which reads '\n' as a line end.
TEST(MatchRoute, MultiLineTextsKeepTheirMeaning) {
    for (std::string_view pattern : {"a[^x]b", "a\\n+b"}) {
        Result<std::unique_ptr<PatternEngine>> built = buildEngine(pattern, {.multi_line = true});
        ASSERT_TRUE(built) << pattern;
        const PatternEngine& engine = **built;
        Result<EngineScratch> scratch = createEngineScratch(std::pmr::new_delete_resource(), enginePartsOf(engine));
        ASSERT_TRUE(scratch);
        for (std::string_view text : {"za\nb", "a\n\nb", "ab", "a\nc", "a\n"}) {
            EXPECT_EQ(matchLine(engine, *scratch, text), test::referenceMatches(engine.nfa, text))
                << pattern << " on '" << text << "'";
        }
    }
}

TEST(MatchRoute, NoPlanGivesTheSameAnswers) {
    const std::string text = std::string(3000, 'e') + "\nthe quiz abc_12 new\n" + std::string(300, 'q');
    const std::string_view patterns[] = {"quiz", "[a-z]+_[0-9]+", "\\bnew\\b", "e{4}\\n", "^th"};
    for (std::string_view pattern : patterns) {
        for (bool fixed : {false, true}) {
            Result<CompiledMatcher> matcher = buildMatcher({.pattern = pattern, .fixed_strings = fixed});
            ASSERT_TRUE(matcher) << pattern;
            Result<SearchScratch> scratch = createScratch(std::pmr::new_delete_resource(), *matcher);
            ASSERT_TRUE(scratch);
            const bool planned = containsMatch(*matcher, text, *scratch);
            setenv("ZODE_NO_PLAN", "1", 1);
            const bool unplanned = containsMatch(*matcher, text, *scratch);
            unsetenv("ZODE_NO_PLAN");
            EXPECT_EQ(planned, unplanned) << pattern << " fixed " << fixed;
        }
    }
}

// A buffer large enough for the prefilter's plan to be calibrated, full of the
// bytes the plan deems rare: the literal is found, and missed, all the same.
TEST(MatchRoute, CalibratedPrefilterOverALargeBuffer) {
    Result<CompiledMatcher> matcher = buildMatcher({.pattern = "quiz[0-9]"});
    ASSERT_TRUE(matcher && matcher->engine);
    Result<SearchScratch> scratch = createScratch(std::pmr::new_delete_resource(), *matcher);
    ASSERT_TRUE(scratch);
    std::string text;
    while (text.size() < (5u << 20)) text += "qz uiz quz qui quiz\n";
    EXPECT_FALSE(containsMatch(*matcher, text, *scratch));
    text += "a quiz7";
    EXPECT_TRUE(containsMatch(*matcher, text, *scratch));
}

}  // namespace
}  // namespace prask
