// The find driver: spans of literal alternations, per-line searches and the
// own engine's finders against the reference simulator's leftmost-first find;
// walking every match of a buffer with one scratch against a fresh scratch per
// call; PCRE2 spans against the reference where the two notations mean the
// same, and PCRE2 failures as no match.
#include "search/find_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory_resource>
#include <random>
#include <string>
#include <vector>

#include "pattern/matcher_builder.h"
#include "search/exact_buffer.h"
#include "search/nfa_find.h"
#include "support/nfa_sketch.h"
#include "support/pattern_generator.h"
#include "support/reference_nfa.h"

namespace prask {
namespace {

using test::sketchNfa;
using Spans = std::vector<std::pair<uint64_t, uint64_t>>;

// Every match of the haystack, each search starting where the last match
// ended (one byte further after an empty match).
template <typename Find>
Spans allMatches(std::string_view haystack, Find find) {
    Spans spans;
    // The bound is inclusive so that an empty match at the very end of the haystack is still
    // found.
    for (uint64_t at = 0; at <= haystack.size();) {
        const std::optional<MatchSpan> span = find(at);
        if (!span) break;
        spans.emplace_back(span->start, span->end);
        // A match [0,2) continues at 2, while an empty match [3,3) continues at 4; without the
        // extra byte the same empty match would come back forever.
        at = span->end > span->start ? span->end : span->end + 1;
    }
    return spans;
}

// Fills in the states and the start alone. Settings such as line_strategy or multi_line keep their
// defaults until a test sets them on the result.
FindProgram programOf(const NfaProgram& nfa) {
    FindProgram program;
    program.nfa.nfa = nfa.states;
    program.nfa.start_nfa = nfa.start;
    return program;
}

// Owns the scratch for one program. The scratch is sized by the program's state count and given
// the bounds record, so the states must be in place before an Engine is made, and bounds should be
// the record that the program itself points to.
struct Engine {
    EngineScratch scratch;
    explicit Engine(const FindProgram& program, const BoundsRecord* bounds = nullptr)
        : scratch(createSpanEngineScratch(std::pmr::get_default_resource(),
                                          {.nfa_count = program.nfa.nfa.size(), .bounds_dfa = bounds})
                      .value()) {}
};

TEST(FindDriver, LiteralAlternationsFollowTheListOrder) {
    const std::string_view longer_first[] = {"ab", "a"};
    const std::string_view shorter_first[] = {"a", "ab"};
    const test::ExactBuffer text("xxab");
    // Both lists match at offset 2 of xxab. With ab first the match ends at 4, with a first at 3.
    // In the window that ends at 3, ab no longer fits, so the first list falls back to a and both
    // give 3.
    for (auto [list, end] : {std::pair{LiteralList(longer_first), 4u}, std::pair{LiteralList(shorter_first), 3u}}) {
        FindProgram program;
        program.literal_set = list;
        Engine engine(program);
        const auto span = findMatchInWindow(program, engine.scratch, {text.view(), 0, 4});
        ASSERT_TRUE(span);
        EXPECT_EQ(span->start, 2u);
        EXPECT_EQ(span->end, end);
        // The window's end cuts a literal that would run past it.
        EXPECT_EQ(findMatchInWindow(program, engine.scratch, {text.view(), 0, 3})->end, 3u);
    }
}

TEST(FindDriver, OneLiteralGivesTheSameSpansWarmAndCold) {
    const std::string_view needle[] = {"needle"};
    FindProgram program;
    program.literal_set = needle;
    std::mt19937_64 rng(4110);
    // The alphabet can spell needle by chance, so the count of spans below is a lower bound over
    // the four planted copies.
    std::string text = test::randomText(rng, 1 << 16, "needl ");
    for (uint64_t at : {100u, 5000u, 40000u, 65000u}) text.replace(at, 6, "needle");
    const test::ExactBuffer haystack(text);
    Engine warm(program);
    const Spans warm_spans = allMatches(haystack.view(), [&](uint64_t at) {
        return findEngineMatchFrom(program, warm.scratch, haystack.view(), at);
    });
    // A new scratch for each call carries nothing over from earlier searches. Equal spans show
    // that what the warm scratch keeps between calls changes no result.
    const Spans cold_spans = allMatches(haystack.view(), [&](uint64_t at) {
        Engine cold(program);
        return findEngineMatchFrom(program, cold.scratch, haystack.view(), at);
    });
    EXPECT_EQ(warm_spans, cold_spans);
    EXPECT_GE(warm_spans.size(), 4u);
    EXPECT_EQ(warm.scratch.plan.haystack, haystack.view().data());
}

TEST(FindDriver, AnchorsInSingleAndMultiLineMode) {
    const NfaProgram nfa = sketchNfa("^ab");
    FindProgram program = programOf(nfa);
    program.nfa.no_restart = true;
    Engine engine(program);
    const test::ExactBuffer text("ab\nab\n");
    const auto find = [&](uint64_t at) { return findEngineMatchFrom(program, engine.scratch, text.view(), at); };
    EXPECT_EQ(allMatches(text.view(), find), (Spans{{0, 2}}));
    // find holds program by reference, so the flag takes effect with the same engine and scratch.
    // '^' then also holds at 3, after the first line feed, although no_restart stays set.
    program.nfa.multi_line = true;
    EXPECT_EQ(allMatches(text.view(), find), (Spans{{0, 2}, {3, 5}}));

    // A final '\n' that ends the text begins no line.
    const NfaProgram line_start = sketchNfa("^");
    FindProgram empty = programOf(line_start);
    empty.nfa.multi_line = true;
    // The text has six bytes and ends in a line feed, so without this flag offset 6 would be one
    // more line start and a third span [6,6) would follow.
    empty.nfa.final_newline_ends_text = true;
    Engine empty_engine(empty);
    const auto find_empty = [&](uint64_t at) {
        return findEngineMatchFrom(empty, empty_engine.scratch, text.view(), at);
    };
    EXPECT_EQ(allMatches(text.view(), find_empty), (Spans{{0, 0}, {3, 3}}));
}

TEST(FindDriver, LineByLineSearchesEachLineAsAText) {
    const NfaProgram nfa = sketchNfa("^a+|b$");
    FindProgram program = programOf(nfa);
    program.line_strategy = true;
    Engine engine(program);
    const test::ExactBuffer text("aab\nxa\nab\nb");
    const auto find = [&](uint64_t at) { return findEngineMatchFrom(program, engine.scratch, text.view(), at); };
    // The lines begin at 0, 4, 7 and 10. After [0,2) the search goes on at 2, where '^' does not
    // hold, so the 'b' there is found through b$. The 'a' at 5 follows an 'x' and gives nothing.
    EXPECT_EQ(allMatches(text.view(), find), (Spans{{0, 2}, {2, 3}, {7, 8}, {8, 9}, {10, 11}}));
    // A start inside a line searches the rest of it, then later lines.
    EXPECT_EQ(find(1)->start, 2u);
    // Offset 5 is where the search starts but not where its line does. '^' is judged by the line,
    // so the 'a' at 5 is passed over and the match comes from the line at 7.
    EXPECT_EQ(find(5)->start, 7u);
    EXPECT_FALSE(find(12));
}

TEST(FindDriver, LinesWithoutTheRequiredLiteralAreSkipped) {
    const NfaProgram nfa = sketchNfa("a*b");
    FindProgram program = programOf(nfa);
    program.line_strategy = true;
    Engine engine(program);
    const test::ExactBuffer text("aab\nxa\nab\nb\naa");
    const auto find = [&](uint64_t at) { return findEngineMatchFrom(program, engine.scratch, text.view(), at); };
    const Spans all = allMatches(text.view(), find);
    EXPECT_EQ(all, (Spans{{0, 3}, {7, 9}, {10, 11}}));
    program.required_literal.needle = "b";
    program.required_literal.present = true;
    // Skipping by literal is correct only if each match holds the needle, as each match of a*b
    // holds a 'b'. It must then change no span, which the comparison with the spans found without
    // it checks.
    program.skip_lines_by_literal = true;
    EXPECT_EQ(allMatches(text.view(), find), all);
    EXPECT_FALSE(find(11));
}

// The two overloads turn the driver's span and the reference's span into the same text, so the two
// types can be compared and a failure prints readable bounds.
std::string describe(const std::optional<MatchSpan>& span) {
    if (!span) return "none";
    return "[" + std::to_string(span->start) + "," + std::to_string(span->end) + ")";
}

std::string describe(const std::optional<test::ReferenceSpan>& span) {
    if (!span) return "none";
    return "[" + std::to_string(span->start) + "," + std::to_string(span->end) + ")";
}

TEST(FindDriver, AgreesWithTheReferenceAndTheNfaOnGeneratedPrograms) {
    std::mt19937_64 rng(41100);
    // The second alphabet holds the bytes of a two-byte and a three-byte character and the invalid
    // 0xFF, so both settings of unicode_word meet text beyond ASCII.
    const std::string_view alphabets[] = {"ab_ \n", "a_ \n\xC3\xA9\xE2\x82\xAC\xFF"};
    int found = 0;
    for (int round = 0; round < 1500; ++round) {
        const std::string_view alphabet = alphabets[round % 2];
        const NfaProgram nfa = test::randomNfa(rng, {.states = static_cast<uint32_t>(2 + rng() % 14),
                                                     .text_looks = rng() % 4 == 0,
                                                     .alphabet = alphabet});
        FindProgram program = programOf(nfa);
        program.nfa.unicode_word = rng() % 2;
        std::unique_ptr<BoundsRecord> bounds;
        // About three in four of the programs that want a bounds record get one. The others run
        // without it, so both routes are held against the same reference.
        if (wantsBoundsRecord(nfa.states, false, ClassRunRecord{}, false) && rng() % 4 != 0) {
            bounds = buildBoundsRecord(nfa.states, nfa.start, program.nfa.unicode_word).value();
            program.bounds_dfa = bounds.get();
            if (rng() % 2) {
                // Offsets whose byte cannot begin a match may be jumped over, so the set has to
                // come from the first bytes of this very NFA. The score is then set by hand and
                // replaces what makeByteSetPlan gave.
                program.start_skip_set = makeByteSetPlan(test::firstBytes(nfa));
                program.start_skip_set.score = 1u << 20;
            }
        }
        Engine engine(program, bounds.get());
        NfaScratch plain;
        for (int k = 0; k < 3; ++k) {
            const test::ExactBuffer text(test::randomSample(rng, alphabet, 16));
            const std::string_view h = text.view();
            const auto first = findMatchInWindow(program, engine.scratch, {h, 0, h.size()});
            const auto expected = test::referenceFind(nfa, h, {.unicode_word = program.nfa.unicode_word});
            found += expected.has_value();
            ASSERT_EQ(describe(first), describe(expected)) << "round " << round << " text '" << h << "'";

            const Spans warm = allMatches(h, [&](uint64_t at) {
                return findEngineMatchFrom(program, engine.scratch, h, at);
            });
            const Spans cold = allMatches(h, [&](uint64_t at) {
                Engine fresh(program, bounds.get());
                return findEngineMatchFrom(program, fresh.scratch, h, at);
            });
            const Spans nfa_only = allMatches(h, [&](uint64_t at) {
                return findNfaMatch(program.nfa, plain, {h, at, h.size()});
            });
            // Warm against cold would show state left in the scratch by an earlier call; warm
            // against the plain NFA would show a span that the bounds record or the skip set
            // changes.
            ASSERT_EQ(warm, cold) << "round " << round;
            ASSERT_EQ(warm, nfa_only) << "round " << round << " text '" << h << "'";
        }
    }
    // 1500 rounds of three texts make 4500 first searches. More than a third of them must find
    // something, or the net would mainly compare misses.
    EXPECT_GT(found, 1500);
}

TEST(FindDriver, LineByLineEqualsEachLineOnItsOwn) {
    std::mt19937_64 rng(41101);
    for (int round = 0; round < 800; ++round) {
        const NfaProgram nfa = test::randomNfa(rng, {.states = static_cast<uint32_t>(2 + rng() % 12),
                                                     .alphabet = "ab_ "});
        FindProgram program = programOf(nfa);
        program.line_strategy = true;
        Engine engine(program);
        NfaScratch plain;
        const test::ExactBuffer text(test::randomSample(rng, "ab_ \n", 24));
        const std::string_view h = text.view();
        Spans expected;
        // find gives npos past the last line feed, and min turns that into the text's size. For
        // the text a\n the turns are v = 0, w = 1 and then v = 2, w = 2: the empty line after a
        // final line feed is searched too, and the loop ends there.
        for (uint64_t v = 0;;) {
            const uint64_t w = std::min(h.find('\n', v), h.size());
            const std::string_view line = h.substr(v, w - v);
            for (auto [s, e] : allMatches(line, [&](uint64_t at) {
                     return findNfaMatch(program.nfa, plain, {line, at, line.size()});
                 })) {
                expected.emplace_back(s + v, e + v);
            }
            if (w == h.size()) break;
            v = w + 1;
        }
        const Spans got = allMatches(h, [&](uint64_t at) { return findEngineMatchFrom(program, engine.scratch, h, at); });
        ASSERT_EQ(got, expected) << "round " << round << " text '" << h << "'";
        // A find loop that carries the line's bounds finds the same.
        FindCursor cursor;
        // The cursor is made anew for each text and handed to the calls of one loop, whose offsets
        // only rise, so the bounds it carries belong to this text.
        const Spans carried =
            allMatches(h, [&](uint64_t at) { return findEngineMatchFrom(program, engine.scratch, h, at, &cursor); });
        ASSERT_EQ(carried, expected) << "round " << round << " text '" << h << "'";
    }
}

// A pattern in the notation both the sketches and PCRE2 read alike: literal
// bytes, classes, '.', groups with non-empty alternatives, greedy and lazy
// repetition of parts that cannot match empty, '^' and '\b'.
std::string randomPattern(std::mt19937_64& rng, int depth = 0) {
    static const char* const atoms[] = {"a", "b", "[ab]", ".", "[^a\n]", " ", "ab"};
    // Two of the ten entries are empty, so about a fifth of the atoms stand unrepeated. After the
    // atom ab a quantifier binds to the 'b' alone.
    static const char* const quantifiers[] = {"", "", "*", "+", "?", "{1,2}", "*?", "+?", "??", "{2}"};
    // A group may match empty, and PCRE2 and the NFA part ways over repeated
    // empty iterations, so groups repeat at most once.
    static const char* const group_quantifiers[] = {"", "?", "??"};
    std::string pattern;
    const int pieces = 1 + static_cast<int>(rng() % 3);
    if (depth == 0 && rng() % 6 == 0) pattern += "^";
    for (int i = 0; i < pieces; ++i) {
        if (rng() % 8 == 0) pattern += "\\b";
        // Groups open at depths 0 and 1 only, so they nest at most two deep and the recursion
        // ends.
        if (depth < 2 && rng() % 4 == 0) {
            pattern += "(" + randomPattern(rng, depth + 1) + "|" + randomPattern(rng, depth + 1) + ")";
            pattern += group_quantifiers[rng() % std::size(group_quantifiers)];
        } else {
            pattern += atoms[rng() % std::size(atoms)];
            pattern += quantifiers[rng() % std::size(quantifiers)];
        }
    }
    return pattern;
}

TEST(FindDriver, Pcre2SpansEqualTheReferenceWhereTheNotationsAgree) {
    std::mt19937_64 rng(41102);
    int found = 0;
    for (int round = 0; round < 400; ++round) {
        const std::string pattern = randomPattern(rng);
        Result<CompiledMatcher> matcher = buildMatcher({.pattern = pattern, .use_pcre2 = true});
        ASSERT_TRUE(matcher.has_value()) << pattern;
        const NfaProgram nfa = sketchNfa(pattern);
        Result<SearchScratch> scratch = createScratch(std::pmr::get_default_resource(), *matcher);
        ASSERT_TRUE(scratch.has_value());
        NfaScratch plain;
        NfaMatchProgram program;
        program.nfa = nfa.states;
        program.start_nfa = nfa.start;
        for (int k = 0; k < 4; ++k) {
            const test::ExactBuffer text(test::randomSample(rng, "ab \n", 14));
            const std::string_view h = text.view();
            const Spans pcre2 = allMatches(h, [&](uint64_t at) { return findMatchFrom(*matcher, &*scratch->first, h, at); });
            // Each call gets a new half from createSecondScratch, so the comparison also checks
            // that such a half finds the same as the first half made by createScratch.
            const Spans fresh = allMatches(h, [&](uint64_t at) {
                Result<ScratchHalf> half = createSecondScratch(std::pmr::get_default_resource(), *matcher);
                return findMatchFrom(*matcher, &*half, h, at);
            });
            // '^' holds at the start of the text only, so the NFA sees it
            // through the whole haystack; anchored patterns need no more.
            const Spans expected = allMatches(h, [&](uint64_t at) {
                return findNfaMatch(program, plain, {h, at, h.size()});
            });
            found += !expected.empty();
            ASSERT_EQ(pcre2, expected) << "pattern " << pattern << " text '" << h << "'";
            ASSERT_EQ(pcre2, fresh);
        }
    }
    // Counts texts with a match, not spans: of 400 times 4 = 1600 texts more than half must have
    // one.
    EXPECT_GT(found, 800);
}

TEST(FindDriver, Pcre2FailuresCountAsNoMatch) {
    Result<CompiledMatcher> matcher = buildMatcher({.pattern = "(a+)+b", .use_pcre2 = true});
    ASSERT_TRUE(matcher.has_value());
    matcher->match_limit = 1000;
    Result<SearchScratch> scratch = createScratch(std::pmr::get_default_resource(), *matcher);
    ASSERT_TRUE(scratch.has_value());
    // The 24 'a's can be divided among the repeats of (a+)+ in 2^23 ways, and the 'c' makes them
    // fail, which is far more than a match limit of 1000 allows. The 'b' at the end keeps a quick
    // look for a required 'b' from ruling the subject out before matching starts.
    const std::string subject = std::string(24, 'a') + "cb";
    EXPECT_FALSE(findMatchFrom(*matcher, &*scratch->first, subject, 0));
    EXPECT_EQ(describe(findMatchFrom(*matcher, &*scratch->first, "xaab", 0)), "[1,4)");
    EXPECT_FALSE(findMatchFrom(*matcher, &*scratch->first, "aab", 4));
    EXPECT_FALSE(findMatchFrom(*matcher, &*scratch->first, "", 0));
    // The empty subject is still searched: an empty pattern matches it.
    Result<CompiledMatcher> empty = buildMatcher({.pattern = "x*", .use_pcre2 = true});
    Result<SearchScratch> empty_scratch = createScratch(std::pmr::get_default_resource(), *empty);
    // A default string_view has a null data pointer and size 0, and the empty match at 0 still has
    // to come back.
    EXPECT_EQ(describe(findMatchFrom(*empty, &*empty_scratch->first, std::string_view(), 0)), "[0,0)");
}

// Own-engine matchers of generated patterns over buffers of lines: from each
// line's start, the next match is the reference's first match in that line or
// in the first later line that has one (each line a text of its own); a
// pattern whose matches may hold a '\n' is searched over the whole buffer.
TEST(FindDriver, OwnEngineMatchersAgreeWithTheReference) {
    int found = 0;
    int bounded = 0;
    for (auto flavour : {test::PatternFlavour::Plain, test::PatternFlavour::Literal}) {
        test::PatternGenerator generator(41103 + static_cast<uint32_t>(flavour), flavour);
        for (int round = 0; round < 400; ++round) {
            const std::string pattern = generator.pattern();
            Result<CompiledMatcher> matcher = buildMatcher({.pattern = pattern});
            if (!matcher) continue;
            ASSERT_TRUE(matcher->is_regex && !matcher->is_pcre2);
            const PatternEngine& engine = *matcher->engine;
            bounded += engine.bounds_dfa != nullptr;
            Result<ScratchHalf> half = createSecondScratch(std::pmr::get_default_resource(), *matcher);
            ASSERT_TRUE(half.has_value());
            std::vector<std::string> lines;
            std::string buffer;
            for (int k = 0; k < 4; ++k) {
                lines.push_back(generator.text());
                buffer += lines.back() + (k < 3 ? "\n" : "");
            }
            const test::ExactBuffer text(buffer);
            const std::string_view h = text.view();
            // Without the line strategy a match may span lines, so the reference gets the buffer
            // as one text too, and the first match alone is compared.
            if (!findProgramOf(engine).line_strategy) {
                const auto expected = test::referenceFind(engine.nfa, h);
                ASSERT_EQ(describe(findMatchFrom(*matcher, &*half, h, 0)), describe(expected))
                    << pattern << " buffer '" << h << "' run " << engine.class_run.present << engine.class_run.exact << engine.class_run.byte_exact;
                continue;
            }
            uint64_t line_start = 0;
            for (size_t i = 0; i < lines.size(); ++i) {
                std::optional<MatchSpan> expected;
                // at follows the start of line j. The step adds the length of the current line
                // before j moves on: with the lines x and ab, at goes from 0 to 2. The loop stops
                // after the first line that has a match.
                for (size_t j = i, at = line_start; j < lines.size() && !expected; at += lines[j].size() + 1, ++j) {
                    if (auto span = test::referenceFind(engine.nfa, lines[j])) {
                        expected = MatchSpan{span->start + at, span->end + at};
                    }
                }
                found += expected.has_value();
                ASSERT_EQ(describe(findMatchFrom(*matcher, &*half, h, line_start)), describe(expected))
                    << "pattern " << pattern << " line " << i << " buffer '" << h << "'";
                line_start += lines[i].size() + 1;
            }
            const Spans warm = allMatches(h, [&](uint64_t at) { return findMatchFrom(*matcher, &*half, h, at); });
            const Spans cold = allMatches(h, [&](uint64_t at) {
                Result<ScratchHalf> fresh = createSecondScratch(std::pmr::get_default_resource(), *matcher);
                return findMatchFrom(*matcher, &*fresh, h, at);
            });
            ASSERT_EQ(warm, cold) << pattern;
        }
    }
    // A change in the generator that made matches or bounds records rare would leave the
    // comparisons passing with little compared; the two floors catch that.
    EXPECT_GT(found, 800);
    EXPECT_GT(bounded, 150);
}

// Searched as one text, an own engine whose program steps over a '\n' finds
// what the NFA finds over the whole buffer, matches holding a '\n' included
// (the class-run finder, built for lines, must stay out; the bounds DFA may
// take part); every other matcher finds what a search line by line finds.
TEST(FindDriver, OwnEngineTextSearchesHoldLineFeedsLikeTheReference) {
    int crossing = 0;
    int stepping = 0;
    int bounded = 0;
    for (auto flavour : {test::PatternFlavour::Plain, test::PatternFlavour::Literal}) {
        test::PatternGenerator generator(41104 + static_cast<uint32_t>(flavour), flavour);
        for (int round = 0; round < 800; ++round) {
            const std::string pattern = generator.pattern();
            Result<CompiledMatcher> matcher = buildMatcher({.pattern = pattern});
            if (!matcher) continue;
            const PatternEngine& engine = *matcher->engine;
            Result<ScratchHalf> half = createSecondScratch(std::pmr::get_default_resource(), *matcher);
            ASSERT_TRUE(half.has_value());
            std::string buffer;
            for (int k = 0; k < 4; ++k) buffer += generator.text() + (k < 3 || generator.coin() ? "\n" : "");
            const test::ExactBuffer text(buffer);
            const std::string_view h = text.view();
            const Spans found =
                allMatches(h, [&](uint64_t at) { return findTextMatchFrom(*matcher, &*half, h, at); });
            // When the program does not step over a line feed, a match cannot hold one, so
            // searching the buffer as one text must equal the search line by line.
            if (!engine.steps_over_line_feed) {
                const Spans by_line =
                    allMatches(h, [&](uint64_t at) { return findMatchFrom(*matcher, &*half, h, at); });
                ASSERT_EQ(found, by_line) << pattern << " buffer '" << h << "'";
                continue;
            }
            ++stepping;
            bounded += engine.bounds_dfa != nullptr;
            const auto first = test::referenceFind(engine.nfa, h);
            ASSERT_EQ(found.empty(), !first.has_value()) << pattern << " buffer '" << h << "'";
            if (first) {
                ASSERT_EQ(found.front(), std::make_pair(first->start, first->end))
                    << pattern << " buffer '" << h << "'";
            }
            NfaScratch plain;
            NfaMatchProgram program;
            program.nfa = engine.nfa.states;
            program.start_nfa = engine.nfa.start;
            program.unicode_word = engine.unicode;
            const Spans expected = allMatches(h, [&](uint64_t at) {
                return findNfaMatch(program, plain, {h, at, h.size(), engine.line_anchored});
            });
            ASSERT_EQ(found, expected) << pattern << " buffer '" << h << "'";
            // Counts the matches that hold a line feed, so the floor of 200 below shows that the
            // case this test is about did occur.
            crossing += static_cast<int>(std::count_if(found.begin(), found.end(), [&](const auto& span) {
                return h.substr(span.first, span.second - span.first).find('\n') != std::string_view::npos;
            }));
        }
    }
    EXPECT_GT(stepping, 120);
    EXPECT_GT(crossing, 200);
    EXPECT_GT(bounded, 60);
}

TEST(FindDriver, PlainLiteralMatchers) {
    Result<CompiledMatcher> matcher = buildMatcher({.pattern = "needle", .fixed_strings = true});
    ASSERT_TRUE(matcher.has_value());
    ASSERT_FALSE(matcher->is_regex);
    const std::string text = "a needle, another needle";
    // The search for a plain literal is given no scratch, so null is passed; the assertion above
    // that the matcher is no regex has to hold first.
    EXPECT_EQ(allMatches(text, [&](uint64_t at) { return findMatchFrom(*matcher, nullptr, text, at); }),
              (Spans{{2, 8}, {18, 24}}));
}

}  // namespace
}  // namespace prask
