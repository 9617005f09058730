/*
 * Checks which search aids and which route a built engine gets for a pattern and its options. Many
 * tests build an engine with built(), read one line of its text dump through fact() and compare it
 * with an expected string, so a change in the dump's wording breaks them just as a change in the
 * engine does. Others read engine fields directly, go through buildMatcher, or run the probe
 * program and look at its output and exit status.
 */
#include "pattern/pattern_engine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "pattern/matcher_builder.h"
#include "pattern/position/bit_program_record.h"
#include "pattern/syntax/pattern_parser.h"
#include "support/engine_dump.h"
#include "support/run_program.h"

namespace prask {
namespace {

// A failed build is recorded without stopping the test and gives back null, so the loops over
// cases assert on the pointer before they read the engine.
std::unique_ptr<PatternEngine> built(std::string_view pattern, EngineOptions options = {}) {
    Result<std::unique_ptr<PatternEngine>> engine = buildEngine(pattern, options);
    EXPECT_TRUE(engine.has_value()) << pattern;
    return engine ? std::move(*engine) : nullptr;
}

// The dump's line that begins with `name`.
std::string fact(const PatternEngine& engine, std::string_view name) {
    std::string dump = dumpPatternEngine(engine);
    size_t at = dump.find(std::string(name) + " ");
    if (at == std::string::npos) return "?";
    // The value starts after the name and one space and ends before the line feed. For "route"
    // found at 100 with the line feed at 120, that is 120 - 100 - 5 - 1 = 14 characters from 106.
    // A name not found gives "?", distinct from the "-" the dump prints for an absent aid.
    return dump.substr(at + name.size() + 1, dump.find('\n', at) - at - name.size() - 1);
}

TEST(EngineBuild, LiteralPrefilters) {
    struct Case {
        std::string_view pattern;
        std::string_view fact;
        std::string_view value;
    };
    // No confirmation is needed when the literals are whole matches, as in foo|bar|baz. Where they
    // cover only part of the pattern, such as "ba" for ba[rz], a hit still has to be checked,
    // hence confirm 1. A literal with a line feed or a NUL, or an empty alternative, leaves the
    // whole exact set empty. Duplicates stay: abc|abc counts two literals.
    const Case cases[] = {
        {"foo|bar|baz", "exact_literals", "3 \"foo\" \"bar\" \"baz\""},
        {"foo|bar|baz", "prefilter", "teddy literals 3 groups 1 confirm 0"},
        {"(foo|bar)|(?:baz)", "prefilter", "teddy literals 3 groups 1 confirm 0"},
        {"foo|b|baz", "prefilter", "few_literals 3 confirm 0"},
        {"foo|ba[rz]", "exact_literals", "0"},
        {"foo|ba[rz]", "literals", "2 \"foo\" \"ba\""},
        {"foo|ba[rz]", "prefilter", "teddy literals 2 groups 1 confirm 1"},
        {"foo|b\\nr", "exact_literals", "0"},
        {"foo|b\\x00r", "exact_literals", "0"},
        {"foo|", "exact_literals", "0"},
        {"abc[0-9]+", "literals", "0"},
        {"abc[0-9]+", "prefilter", "single \"abc\" pair 1 2 rare 0 confirm 1"},
        {"abc|abc", "prefilter", "teddy literals 2 groups 1 confirm 0"},
        {"x[0-9]y", "prefilter", "single \"x\" pair - confirm 1"},
        {"[0-9]+", "prefilter", "-"},
        {"(?:ab)+[cd]", "literals", "1 \"ab\""},
    };
    for (const Case& c : cases) {
        std::unique_ptr<PatternEngine> engine = built(c.pattern);
        ASSERT_NE(engine, nullptr);
        EXPECT_EQ(fact(*engine, c.fact), c.value) << c.pattern;
    }

    // 65 literal alternatives: too many for the node sets, not for the walk.
    std::string many;
    // Counting from 100 gives w100 to w164, all of one length, so no word is a prefix of another.
    for (int i = 0; i < 65; ++i) many += (i ? "|w" : "w") + std::to_string(100 + i);
    std::unique_ptr<PatternEngine> engine = built(many);
    EXPECT_TRUE(engine->literals.empty());
    EXPECT_EQ(engine->exact_literals.size(), 65u);
    EXPECT_EQ(engine->prefilter.kind(), LiteralSetKind::AhoCorasick);
    EXPECT_FALSE(engine->prefilter.confirm);
    EXPECT_EQ(engine->bounds_dfa, nullptr);

    // More than 5,000 branches give up the exact set.
    std::string too_many;
    for (int i = 0; i < 5001; ++i) too_many += (i ? "|v" : "v") + std::to_string(10000 + i);
    EXPECT_TRUE(built(too_many)->exact_literals.empty());
}

TEST(EngineBuild, NeedlesAndLineStartText) {
    std::unique_ptr<PatternEngine> caseless = built("Hello, w[o0]rld", {.case_insensitive = true});
    EXPECT_EQ(fact(*caseless, "needle"), "\"hello, w\" pair - caseless 1");
    // Under Unicode case folding k also matches the Kelvin sign U+212A, which takes three bytes in
    // UTF-8. The first letter therefore has no fixed length, and the needle begins at e.
    EXPECT_EQ(fact(*built("Kelvin", {.case_insensitive = true, .unicode = true}), "needle"),
              "\"elvin\" pair - caseless 1");
    EXPECT_EQ(fact(*built("Hello"), "needle"), "\"Hello\" pair 0 2 rare 1 caseless 0");
    EXPECT_EQ(fact(*built("x"), "needle"), "\"x\" pair - caseless 0");

    // For an anchored literal the line start becomes a line feed in front of the text. Multi-line
    // mode, ignoring case or a missing ^ each leave this text out.
    EXPECT_EQ(fact(*built("^foo[0-9]"), "line_start_text"), "\"\\nfoo\" pair 1 0 rare 0 caseless 0");
    EXPECT_EQ(fact(*built("^foo", {.multi_line = true}), "line_start_text"), "-");
    EXPECT_EQ(fact(*built("^foo", {.case_insensitive = true}), "line_start_text"), "-");
    EXPECT_EQ(fact(*built("foo"), "line_start_text"), "-");

    ::setenv("ZODE_NO_PLAN", "1", 1);
    // The variable has to be set during the build and is removed right after, so that later tests
    // in this process get their pairs. Only the pairs disappear; needle, prefilter and line start
    // text remain.
    std::unique_ptr<PatternEngine> no_plan = built("^Hello[0-9]");
    ::unsetenv("ZODE_NO_PLAN");
    EXPECT_EQ(fact(*no_plan, "needle"), "\"Hello\" pair - caseless 0");
    EXPECT_EQ(fact(*no_plan, "prefilter"), "single \"Hello\" pair - confirm 1");
    EXPECT_EQ(fact(*no_plan, "line_start_text"), "\"\\nHello\" pair - caseless 0");
}

TEST(EngineBuild, ClassRuns) {
    struct Case {
        std::string_view pattern;
        EngineOptions options;
        std::string_view class_run;
    };
    // Four ranges still fit, as \w shows; the five separate letters of [acegi] do not and switch
    // to nibble_mode. In x*\d\d+y? the optional ends are dropped, so the run is only part of a
    // match, hence exact 0; its min_len 2 is one from \d and one from \d+. A required x, an anchor
    // or a second class leaves no run.
    const Case cases[] = {
        {"[a-z]+", {}, "bytes 61-7A ranges 1 nibble_mode 0 code_points - min_len 1 max_count unbounded byte_exact 1 "
                       "no_newline 1 exact 1 lazy 0"},
        {"[acegi]+", {}, "bytes 61 63 65 67 69 ranges 4 nibble_mode 1 code_points - min_len 1 max_count unbounded "
                         "byte_exact 1 no_newline 1 exact 1 lazy 0"},
        {"\\d{2,3}?", {}, "bytes 30-39 ranges 1 nibble_mode 0 code_points - min_len 2 max_count 3 byte_exact 1 "
                          "no_newline 1 exact 1 lazy 1"},
        {"x*\\d\\d+y?", {}, "bytes 30-39 ranges 1 nibble_mode 0 code_points - min_len 2 max_count unbounded "
                            "byte_exact 1 no_newline 1 exact 0 lazy 0"},
        {"x\\d+", {}, "-"},  // the literal's class differs from the run's
        {"[^a]+", {}, "bytes 00-09 0B-60 62-FF ranges 3 nibble_mode 0 code_points - min_len 1 max_count unbounded "
                      "byte_exact 1 no_newline 1 exact 1 lazy 0"},
        {"[^a]+", {.multi_line = true}, "bytes 00-60 62-FF ranges 2 nibble_mode 0 code_points - min_len 1 "
                                        "max_count unbounded byte_exact 1 no_newline 0 exact 1 lazy 0"},
        {"\\w+x*", {}, "bytes 30-39 41-5A 5F 61-7A ranges 4 nibble_mode 0 code_points - min_len 1 max_count "
                       "unbounded byte_exact 1 no_newline 1 exact 0 lazy 0"},
        {"é+", {.unicode = true}, "bytes - ranges 0 nibble_mode 0 code_points 1 min_len 1 max_count unbounded "
                                  "byte_exact 0 no_newline 1 exact 1 lazy 0"},
        // Two classes equal in ASCII only are not one class.
        {"[a-z]|[a-zé]", {.unicode = true}, "-"},
        {"[a-z][0-9]", {}, "-"},
        {"^[a-z]+", {}, "-"},
        {"a|x*", {}, "-"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<PatternEngine> engine = built(c.pattern, c.options);
        ASSERT_NE(engine, nullptr);
        EXPECT_EQ(fact(*engine, "class_run"), c.class_run) << c.pattern;
    }
    // The dot of a Unicode build reaches into the surrogate gap: its ranges are
    // dropped, its two-byte characters kept.
    std::unique_ptr<PatternEngine> dot = built(".+", {.unicode = true});
    ASSERT_TRUE(dot->class_run.present);
    EXPECT_TRUE(dot->class_run.code_point_ranges.empty());
    // 0xE9 is é: 0xE9 >> 6 picks word 3 and 0xE9 & 63 picks bit 41 in it. The shift binds tighter
    // than the &, so this reads that single bit.
    EXPECT_EQ(dot->class_run.two_byte_map[0xE9 >> 6] >> (0xE9 & 63) & 1, 1u);
}

TEST(EngineBuild, EmptyAndBoundaryFlags) {
    struct Case {
        std::string_view pattern;
        EngineOptions options;
        bool matches_empty, always_matches, boundary_free, assertion_free, empty_at_line_start;
    };
    // always_matches is stricter than matches_empty: ^x* and \B set only the latter. In x*$ the
    // empty match waits for the line's end, so empty_at_line_start is off. boundary_free is true
    // only in rows where matches_empty is false and multi-line is off. Whole-word mode counts as
    // an assertion: under it x* loses assertion_free.
    const Case cases[] = {
        {"x*", {}, true, true, false, true, true},
        {"x*$", {}, true, true, false, false, false},
        {"^x*", {}, true, false, false, false, true},
        {"^", {}, true, false, false, false, true},
        {"\\Ax", {.multi_line = true}, false, false, false, false, false},
        {"^x", {}, false, false, true, false, false},
        {"^x", {.multi_line = true}, false, false, false, false, false},
        {"x", {}, false, false, true, true, false},
        // On an empty line a word boundary fails and its negation holds.
        {"\\b", {}, false, false, true, false, false},
        {"\\B", {}, true, false, false, false, false},
        {"x*", {.whole_word = true}, true, false, false, false, false},
    };
    for (const Case& c : cases) {
        std::unique_ptr<PatternEngine> engine = built(c.pattern, c.options);
        ASSERT_NE(engine, nullptr);
        EXPECT_EQ(engine->matches_empty, c.matches_empty) << c.pattern;
        EXPECT_EQ(engine->always_matches, c.always_matches) << c.pattern;
        EXPECT_EQ(engine->boundary_free, c.boundary_free) << c.pattern;
        EXPECT_EQ(engine->assertion_free, c.assertion_free) << c.pattern;
        EXPECT_EQ(engine->empty_at_line_start, c.empty_at_line_start) << c.pattern;
    }
    // Only bytes that can open a match count: a, b and d, but not c, which comes second.
    EXPECT_EQ(fact(*built("[ab]c|d"), "first_bytes"), "61-62 64");
    EXPECT_TRUE(built("^a", {.multi_line = true})->line_context);
}

TEST(EngineBuild, Errors) {
    // Repeat counts multiply: below, three levels of 1,000 ask for 1,000,000,000 copies of a and
    // are declined, while two levels ask for 1,000,000 and build.
    EXPECT_EQ(buildEngine("a(b", {}).error(), Error::BadPattern);
    // Past the NFA's budget: declined with the error of patterns the build cannot handle.
    EXPECT_EQ(buildEngine("((a{1000}){1000}){1000}", {}).error(), Error::Unsupported);
    EXPECT_EQ(buildMatcher({.pattern = "((a{1000}){1000}){1000}"}).error(), Error::Unsupported);
    // Shared subtrees are summarised once each, whatever they expand to.
    EXPECT_TRUE(buildEngine("((a{1000}){1000})", {}).has_value());
}

TEST(BuildMatcher, OwnEngineCaselessAids) {
    Result<CompiledMatcher> kelvin =
        buildMatcher({.pattern = "Kelvin", .case_insensitive = true, .unicode = true});
    ASSERT_TRUE(kelvin.has_value());
    EXPECT_FALSE(kelvin->is_pcre2);
    EXPECT_TRUE(kelvin->is_regex);
    EXPECT_EQ(kelvin->caseless_needle, "elvin");
    // The 16 variants are the 2^4 casings of the first four letters, elvi. Bit i of the index
    // raises letter i: 5 is binary 101, so e and v are raised, giving ElVi.
    ASSERT_EQ(kelvin->case_variants.size(), 16u);
    EXPECT_EQ(kelvin->case_variants[5], "ElVi");
    EXPECT_EQ(kelvin->engine->caseless_text, "elvin");

    Result<CompiledMatcher> none = buildMatcher({.pattern = "[a-z]+", .case_insensitive = true});
    EXPECT_TRUE(none->caseless_needle.empty());
    EXPECT_TRUE(none->case_variants.empty());

    // fixed_strings wins over use_pcre2: the text is escaped, so that the dot matches only itself,
    // and goes to the own engine.
    Result<CompiledMatcher> fixed =
        buildMatcher({.pattern = "a.b", .fixed_strings = true, .case_insensitive = true, .use_pcre2 = true});
    ASSERT_TRUE(fixed.has_value());
    EXPECT_FALSE(fixed->is_pcre2);
    EXPECT_EQ(fixed->escaped_pattern, "a\\.b");
    EXPECT_EQ(fixed->engine->exact_literals.size(), 0u);  // caseless: every letter is a class
}

TEST(EngineBuild, Routes) {
    struct Case {
        std::string_view pattern;
        std::string_view automaton;
        std::string_view route;
    };
    // A cost is a pair of figures, and in each row the route taken has a lower first figure than
    // the automaton: 6090 against 6182 for foo|bar|baz. Its six states are the start, f, fo, b, ba
    // and one accepting state shared by the three words. The lazy DFA's four classes are a to q,
    // x, the other letters of u to z, and the bytes only the middle set holds.
    const Case cases[] = {
        // The position program beats the lazy DFA that a 14-byte window needs.
        {"[a-q][^u-z]{13}x", "lazy classes 4 anchored 0 word_look 0",
         "bit_program automaton lazy cost 23994 2616 automaton_cost 122970 0 footprint 2600"},
        {"foo|bar|baz", "dense states 6", "scan automaton dense cost 6090 0 automaton_cost 6182 0 accelerator 46"},
        {"[a-z]+", "-", "scan automaton nfa cost 3090 0 automaton_cost 866690 0"},
        {"a\\Wb", "dense states 4", "shuffle_table automaton dense cost 8480 12485 automaton_cost 19240 0"},
    };
    for (const Case& c : cases) {
        auto engine = built(c.pattern);
        EXPECT_EQ(fact(*engine, "automaton"), c.automaton) << c.pattern;
        EXPECT_EQ(fact(*engine, "route"), c.route) << c.pattern;
    }
    // A word-bounded literal: the position program prices at {19,984, 3,488}
    // and loses to the dense DFA, so no program is kept.
    auto word = built("\\bfoo\\b");
    EXPECT_EQ(fact(*word, "route"), "automaton automaton dense cost 19240 0 automaton_cost 19240 0");
    // The engine kept no program to inspect, so the test compiles one again and prices it from its
    // footprint and op count: 19,984 is above the automaton's 19,240.
    Result<SyntaxTree> tree = parsePattern("\\bfoo\\b", {});
    ASSERT_TRUE(tree);
    auto program = compilePositionProgram(tree->root, false, false);
    ASSERT_TRUE(program);
    auto record = makeBitProgramRecord(*program);
    ASSERT_TRUE(record);
    EXPECT_EQ(strategyCost({.kind = CostKind::BitProgram, .footprint = record->footprint, .op_count = program->op_count}),
              (StrategyCost{19984, 3488}));

    // Multi-line with assertions: the automaton, unpriced.
    auto anchored = built("^foo\\d", {.multi_line = true});
    EXPECT_EQ(fact(*anchored, "route"), "automaton automaton nfa cost 19240 0 automaton_cost 19240 0");
}

TEST(EngineBuild, ProbeFace) {
    test::ProgramResult result = test::runProgram(PRASK_PROBE, {"pattern", "engine", "--i", "--u", "Kelvin"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_NE(result.out.find("needle \"elvin\" pair - caseless 1\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("caseless_needle \"elvin\"\ncase_variants 16 \"elvi\" \"Elvi\" \"eLvi\""),
              std::string::npos)
        << result.out;
    EXPECT_NE(test::runProgram(PRASK_PROBE, {"pattern", "engine", "foo|bar|baz"}).out.find("\nroute scan automaton dense "),
              std::string::npos);
    // A pattern that does not parse is reported by its error name on standard error; the --q
    // option ends with status 2.
    EXPECT_EQ(test::runProgram(PRASK_PROBE, {"pattern", "engine", "a("}).err, "prask-probe: BadPattern\n");
    EXPECT_EQ(test::runProgram(PRASK_PROBE, {"pattern", "engine", "--q", "a"}).status, 2);
}

}  // namespace
}  // namespace prask
