/*
 * Compiles patterns to NFA programs and checks them in three ways: as exact text dumps, by running
 * them in a reference simulator, and by comparing that simulator with PCRE2 on random patterns. A
 * pattern goes through parsePattern and then compileNfa; the parse options shape the program,
 * while a separate context tells the simulator how to read line and word assertions. State numbers
 * in the dumps follow the order of construction, which runs from the end of the pattern to its
 * start. Other tests cover the limits on program size and the output of the probe program.
 */
#include "pattern/nfa/nfa_builder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "pattern/pcre2_handles.h"
#include "pattern/syntax/pattern_parser.h"
#include "pattern/utf8/utf8_trie.h"
#include "support/nfa_dump.h"
#include "support/pattern_generator.h"
#include "support/reference_nfa.h"
#include "support/run_program.h"

namespace prask {
namespace {

// Holds both parts together so that the tree lives as long as the program made from it.
struct Compiled {
    SyntaxTree tree;  // the program's tries were built from its range lists
    NfaProgram program;
};

Compiled compiled(std::string_view pattern, ParseOptions options = {}) {
    Result<SyntaxTree> tree = parsePattern(pattern, options);
    EXPECT_TRUE(tree.has_value()) << pattern;
    // The failure is already recorded, and an empty result lets the calling test go on.
    if (!tree) return {};
    Result<NfaProgram> program = compileNfa(tree->root);
    EXPECT_TRUE(program.has_value()) << pattern;
    return {std::move(*tree), program ? std::move(*program) : NfaProgram{}};
}

std::string dumped(std::string_view pattern, ParseOptions options = {}) {
    // The temporary lives until the end of this statement, so the tree is still there while the
    // dump is written.
    return dumpNfaProgram(compiled(pattern, options).program);
}

TEST(NfaBuilder, Programs) {
    struct Case {
        std::string_view pattern;
        std::string_view program;
    };
    // Match is state 0 and each piece is built after the one that follows it: in ab|c$, b is 1, a
    // is 2, '$' is 3, c is 4 and the split is 5. The first target of a split is the preferred one,
    // so a* has "2 0" and a*? has "0 2". A star starts at its split and may skip the byte; a plus
    // starts at the byte and meets the split afterwards. Branches of a single byte merge into one
    // class without a split, even through a group.
    const Case cases[] = {
        {"", "start 0\n0 match\n"},
        {"a|b", "start 1\n0 match\n1 byte_class 61-62 -> 0\n"},
        {"a|(b)|[cd]", "start 1\n0 match\n1 byte_class 61-64 -> 0\n"},
        {"a*", "start 1\n0 match\n1 split 2 0\n2 byte_class 61 -> 1\n"},
        {"a*?", "start 1\n0 match\n1 split 0 2\n2 byte_class 61 -> 1\n"},
        {"a+", "start 2\n0 match\n1 split 2 0\n2 byte_class 61 -> 1\n"},
        {"a+?", "start 2\n0 match\n1 split 0 2\n2 byte_class 61 -> 1\n"},
        {"a?", "start 2\n0 match\n1 byte_class 61 -> 0\n2 split 1 0\n"},
        {"a??", "start 2\n0 match\n1 byte_class 61 -> 0\n2 split 0 1\n"},
        {"ab|c$", "start 5\n0 match\n1 byte_class 62 -> 0\n2 byte_class 61 -> 1\n3 assert_end -> 0\n"
                  "4 byte_class 63 -> 3\n5 split 2 4\n"},
        {"^\\b\\B\\<\\>\\b{start-half}\\b{end-half}",
         "start 7\n0 match\n1 assert_word 5 -> 0\n2 assert_word 3 -> 1\n3 assert_word 4 -> 2\n"
         "4 assert_word 2 -> 3\n5 assert_word 9 -> 4\n6 assert_word 6 -> 5\n7 assert_start -> 6\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(dumped(c.pattern), c.program) << c.pattern;
    // The multi_line option does not turn \A and \z into line assertions.
    EXPECT_EQ(dumped("\\A\\z", ParseOptions{.multi_line = true}),
              "start 2\n0 match\n1 assert_text_end -> 0\n2 assert_text_start -> 1\n");
    EXPECT_EQ(dumped("(?:)", {}), "start 0\n0 match\n");
}

TEST(NfaBuilder, CodePointClasses) {
    // States are shared from the back: state 2, the last byte 80-BF, serves the two-, three- and
    // four-byte forms, and state 8 is the next to last byte of most longer ones. The second byte
    // is narrower after E0, ED, F0 and F4, so these leads have states of their own.
    const ParseOptions unicode{.unicode = true};
    // Every scalar value, no surrogate: ED takes only 80-9F after it.
    EXPECT_EQ(dumped("[\\x{0}-\\x{10FFFF}]", unicode),
              "start 24\n0 match\n1 byte_class 00-7F -> 0\n2 byte_class 80-BF -> 0\n3 byte_class C2-DF -> 2\n"
              "4 split 1 3\n5 byte_class A0-BF -> 2\n6 byte_class E0 -> 5\n7 split 4 6\n8 byte_class 80-BF -> 2\n"
              "9 byte_class E1-EC -> 8\n10 split 7 9\n11 byte_class 80-9F -> 2\n12 byte_class ED -> 11\n"
              "13 split 10 12\n14 byte_class EE-EF -> 8\n15 split 13 14\n16 byte_class 90-BF -> 8\n"
              "17 byte_class F0 -> 16\n18 split 15 17\n19 byte_class 80-BF -> 8\n20 byte_class F1-F3 -> 19\n"
              "21 split 18 20\n22 byte_class 80-8F -> 8\n23 byte_class F4 -> 22\n24 split 21 23\n");

    // An alternation with a code point class keeps its split.
    NfaProgram mixed = compiled("a|\\p{L}", unicode).program;
    // The byte classes of a|b above merge; a code point class can take several bytes, so it stays
    // a separate branch.
    EXPECT_EQ(mixed.states[mixed.start].kind, NfaKind::Split);

    // Two ranges of three-byte characters share their last byte range: one state for 80-BF.
    NfaProgram shared = compiled("[\\x{800}-\\x{83F}\\x{1000}-\\x{103F}]", unicode).program;
    // U+0800 to U+083F is E0 A0 80-BF, and U+1000 to U+103F is E1 80 80-BF. Both lead into state
    // 1, while the middle bytes A0 and 80 keep separate states.
    EXPECT_EQ(dumpNfaProgram(shared), "start 6\n0 match\n1 byte_class 80-BF -> 0\n2 byte_class A0 -> 1\n"
                                      "3 byte_class E0 -> 2\n4 byte_class 80 -> 1\n5 byte_class E1 -> 4\n"
                                      "6 split 3 5\n");

    // One class used twice: the same states emitted twice, each copy leading to its own continuation.
    size_t letters = compiled("\\p{L}", unicode).program.states.size() - 1;
    NfaProgram twice = compiled("\\p{L}x\\p{L}", unicode).program;
    // Two copies, one state for x and one Match.
    ASSERT_EQ(twice.states.size(), 2 * letters + 2);
    for (size_t i = 1; i <= letters; ++i) {
        const NfaState& last = twice.states[i];
        // Building from the back puts the class after x in states 1 to letters, x in the next one
        // and the class before x from letters + 2 on. Targets are not compared, since each copy
        // leads elsewhere.
        const NfaState& first = twice.states[i + letters + 1];
        EXPECT_EQ(first.kind, last.kind);
        EXPECT_EQ(first.bytes, last.bytes);
    }

    // Surrogates alone (the parser takes no surrogate escape, so the class is made by hand): a class state that
    // never matches.
    Utf8Trie trie = buildUtf8Trie(std::vector<CodePointRange>{{0xD800, 0xDFFF}});
    ASSERT_EQ(trie.nodes.size(), 1u);
    // An empty byte range is written with lo above hi.
    EXPECT_GT(trie.nodes[0].lo, trie.nodes[0].hi);
    const std::vector<CodePointRange> surrogates{{0xD800, 0xDFFF}};
    SyntaxNode node;
    node.kind = SyntaxKind::CodePointClass;
    node.ranges = surrogates;
    Result<NfaProgram> program = compileNfa(&node);
    ASSERT_TRUE(program.has_value());
    // The state stays in the program with no bytes in it, so the start is valid and nothing gets
    // past it.
    EXPECT_EQ(dumpNfaProgram(*program), "start 1\n0 match\n1 byte_class -> 0\n");
}

TEST(NfaBuilder, BudgetEndsHugeProgramsQuickly) {
    Result<SyntaxTree> tree = parsePattern("((a{1000}){1000}){1000}", {});
    ASSERT_TRUE(tree.has_value());
    // Written out, the pattern would need 1000 * 1000 * 1000 copies of a; the budget stops the
    // build long before that.
    Result<NfaProgram> program = compileNfa(tree->root);
    ASSERT_FALSE(program.has_value());
    EXPECT_EQ(program.error(), Error::Unsupported);

    // A Unicode letter class a thousand times fits the default budget, and not a smaller one.
    tree = parsePattern("\\p{L}{1000}", ParseOptions{.unicode = true});
    ASSERT_TRUE(tree.has_value());
    program = compileNfa(tree->root);
    ASSERT_TRUE(program.has_value());
    // A thousand copies give over a million states, so one copy of the class takes more than a
    // thousand on average.
    EXPECT_GT(program->states.size(), 1'000'000u);
    EXPECT_EQ(compileNfa(tree->root, NfaBudget{.max_states = 100'000}).error(), Error::Unsupported);
    // Either limit alone ends the build. This one allows 1,048,576 bytes, about one for each state
    // needed.
    EXPECT_EQ(compileNfa(tree->root, NfaBudget{.max_bytes = 1u << 20}).error(), Error::Unsupported);

    test::ProgramResult result = test::runProbe({"pattern", "nfa", "((a{1000}){1000}){1000}"});
    // The probe prints no part of a program that failed: the error goes to stderr and the status
    // is 2.
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "prask-probe: Unsupported\n");
    EXPECT_EQ(result.status, 2);
}

TEST(NfaBuilder, ProbePrintsPrograms) {
    test::ProgramResult result = test::runProbe({"pattern", "nfa", "--i", "k+"});
    // 4B and 6B are K and k, merged in one state, so ignoring case adds no split.
    EXPECT_EQ(result.out, "start 2\n0 match\n1 split 2 0\n2 byte_class 4B 6B -> 1\n");
    EXPECT_EQ(result.status, 0);
    result = test::runProbe({"pattern", "nfa", "--ww", "a"});
    // The whole-word option puts the half boundaries around the pattern, the same assertions 3 and
    // 5 that \b{start-half} and \b{end-half} give in the table above.
    EXPECT_EQ(result.out, "start 3\n0 match\n1 assert_word 5 -> 0\n2 byte_class 61 -> 1\n3 assert_word 3 -> 2\n");
    result = test::runProbe({"pattern", "nfa", "("});
    EXPECT_EQ(result.err, "prask-probe: BadPattern\n");
    EXPECT_EQ(result.status, 2);
}

bool simulated(std::string_view pattern, std::string_view text, ParseOptions options = {},
               test::ReferenceContext context = {}) {
    // Options act while parsing and the context acts while running. Whether '^' holds after a
    // newline is decided by the context, so a multi-line case with '^' can pass default options
    // here.
    Compiled c = compiled(pattern, options);
    return test::referenceMatches(c.program, text, context);
}

TEST(NfaBuilder, WordAndLineContexts) {
    EXPECT_TRUE(simulated("\\b{start-half}ab", " ab"));
    EXPECT_TRUE(simulated("\\b{start-half}ab", "ab"));
    EXPECT_FALSE(simulated("\\b{start-half}ab", "xab"));
    EXPECT_TRUE(simulated("\\b{start-half}-", "-"));  // no word character on either side
    EXPECT_TRUE(simulated("ab\\b{end-half}", "ab."));
    EXPECT_FALSE(simulated("ab\\b{end-half}", "abc"));
    const ParseOptions whole_word{.whole_word = true};
    EXPECT_TRUE(simulated("ab", "ab", whole_word));
    EXPECT_TRUE(simulated("ab", "(ab)", whole_word));
    EXPECT_FALSE(simulated("ab", "xab", whole_word));
    EXPECT_FALSE(simulated("ab", "abx", whole_word));
    EXPECT_TRUE(simulated("-", " - ", whole_word));  // half boundaries: '-' needs no word character beside it
    // A word character directly beside the match rules it out even though '-' is not one itself.
    EXPECT_FALSE(simulated("-", "a-b", whole_word));
    EXPECT_FALSE(simulated("^b", "a\nb"));
    EXPECT_TRUE(simulated("^b", "a\nb", {}, {.multi_line = true}));
    // \A holds only at the start of the whole text, even with multi-line set on both sides.
    EXPECT_FALSE(simulated("\\Ab", "a\nb", ParseOptions{.multi_line = true}, {.multi_line = true}));
    EXPECT_TRUE(simulated("a$", "a\nb", {}, {.multi_line = true}));
    EXPECT_TRUE(simulated("é\\b", "xé", ParseOptions{.unicode = true}, {.unicode_word = true}));
    EXPECT_FALSE(simulated("é\\b", "éx", ParseOptions{.unicode = true}, {.unicode_word = true}));
    // With Unicode words both é and ü are word characters, so there is no boundary between them.
    EXPECT_FALSE(simulated("é\\b", "éü", ParseOptions{.unicode = true}, {.unicode_word = true}));
}

bool pcre2Matches(const std::string& pattern, const std::string& text, uint32_t options) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    Pcre2Code code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options, &error,
                                 &offset, nullptr));
    EXPECT_NE(code, nullptr) << pattern;
    // The failed compile is recorded above; returning here avoids matching with a null code.
    if (!code) return false;
    Pcre2MatchData data(pcre2_match_data_create_from_pattern(code.get(), nullptr));
    return pcre2_match(code.get(), reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, data.get(),
                       nullptr) >= 0;
}

// Each line on its own, as the line searchers ask; and a buffer of lines in multi-line mode, where '^' and '$'
// hold at every line break. (A buffer never ends in a newline here: PCRE2 starts no line after a final one.)
TEST(NfaBuilder, ReferenceSimulationAgreesWithPcre2) {
    test::PatternGenerator generator(20261214);
    int compared = 0;
    for (int round = 0; round < 1500; ++round) {
        const std::string pattern = generator.pattern();
        // One coin decides for both engines, so that they are asked the same question.
        const bool caseless = generator.coin();
        const uint32_t pcre2_options = caseless ? PCRE2_CASELESS : 0;
        Compiled line = compiled(pattern, ParseOptions{.case_insensitive = caseless});
        // The second program is for the joined buffer. The context and PCRE2_MULTILINE below have
        // to be set along with it, or the two sides would treat line breaks differently.
        Compiled multi_line = compiled(pattern, ParseOptions{.case_insensitive = caseless, .multi_line = true});
        std::string buffer;
        for (int t = 0; t < 8; ++t) {
            const std::string text = generator.text();
            ASSERT_EQ(test::referenceMatches(line.program, text), pcre2Matches(pattern, text, pcre2_options))
                << "pattern '" << pattern << "' text '" << text << "' caseless " << caseless;
            // The separator goes before each text but the first, so eight texts are joined by
            // seven newlines.
            buffer += (t > 0 ? "\n" : "") + text;
            ++compared;
        }
        ASSERT_EQ(test::referenceMatches(multi_line.program, buffer, {.multi_line = true}),
                  pcre2Matches(pattern, buffer, pcre2_options | PCRE2_MULTILINE))
            << "pattern '" << pattern << "' buffer '" << buffer << "' caseless " << caseless;
        ++compared;
    }
    // Each round makes 8 comparisons of single lines and 1 of the buffer: 1500 * 9 = 13,500. A
    // mismatch leaves the test before this point.
    EXPECT_EQ(compared, 1500 * 9);
}

}  // namespace
}  // namespace prask
