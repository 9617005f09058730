// The automata the engine build makes, run by the dense scanners over
// generated patterns and lines, against the reference simulator. Seeded and
// reproducible.
#include <gtest/gtest.h>

#include <string>

#include "pattern/pattern_engine.h"
#include "search/dense_dfa_scan.h"
#include "search/exact_buffer.h"
#include "support/pattern_generator.h"
#include "support/reference_nfa.h"

namespace prask {
namespace {

using test::ExactBuffer;

// The dense DFA's answer on one line, or nothing when it leaves it undecided.
std::optional<bool> denseAnswer(const DenseDfa& dfa, std::string_view line) {
    if (!dfa.word_context) return matchLineDenseDfa(dfa, ExactBuffer(line).view());
    MatchVerdict verdict = matchDenseDfaWordStart(dfa, ExactBuffer(line).view());
    if (!verdict.decided) return std::nullopt;
    return verdict.matched != 0;
}

TEST(EngineAutomata, DenseDfaNet) {
    struct Run {
        test::PatternFlavour flavour;
        bool unicode;
    };
    int checked = 0;
    for (const Run run : {Run{test::PatternFlavour::Plain, false}, Run{test::PatternFlavour::Literal, false},
                          Run{test::PatternFlavour::Unicode, true}}) {
        test::PatternGenerator generator(2029, run.flavour);
        for (int i = 0; i < 150; ++i) {
            const std::string pattern = generator.pattern();
            Result<std::unique_ptr<PatternEngine>> engine = buildEngine(pattern, {.unicode = run.unicode});
            if (!engine || !(*engine)->dense_dfa) continue;
            const PatternEngine& built = **engine;
            ++checked;
            const test::ReferenceContext context{.unicode_word = run.unicode};
            for (int t = 0; t < 30; ++t) {
                const std::string line = t == 0 ? std::string() : generator.text();
                std::optional<bool> answer = denseAnswer(*built.dense_dfa, line);
                if (!answer) continue;
                ASSERT_EQ(*answer, test::referenceMatches(built.nfa, line, context))
                    << pattern << " on \"" << line << '"';
            }
        }
    }
    EXPECT_GT(checked, 100);
}

// In the byte expansion of a Unicode class DFA, a state first reached as the
// target of a line's last code point is still explored when a longer line
// reaches it: here the state after "ß", which the empty alternative's "$"
// reaches first.
TEST(EngineAutomata, UnicodeDfaExploresStatesFirstMadeAsLineEnds) {
    for (std::string_view pattern : {"($|ß)b", "(K|(?:$|ß))b"}) {
        auto engine = buildEngine(pattern, {.unicode = true});
        ASSERT_TRUE(engine && (*engine)->dense_dfa) << pattern;
        for (std::string_view line : {"ßb", "xßbx", "b", "ß", "Kb", "ßßb"}) {
            EXPECT_EQ(denseAnswer(*(*engine)->dense_dfa, line),
                      test::referenceMatches((*engine)->nfa, line, {.unicode_word = true}))
                << pattern << " on " << line;
        }
    }
}

// A pattern whose DFA passes the state limit gets the lazy record instead, its
// anchor and accelerator taken from the pattern.
TEST(EngineAutomata, LazyRecordPastTheStateLimit) {
    auto wide = buildEngine("(a|b)*a[ab]{14}", {});
    ASSERT_TRUE(wide);
    EXPECT_FALSE((*wide)->dense_dfa);
    ASSERT_TRUE((*wide)->lazy_dfa);
    EXPECT_FALSE((*wide)->lazy_dfa->anchored);
    EXPECT_EQ((*wide)->strategy.automaton, AutomatonKind::LazyDfa);

    auto anchored = buildEngine("^(a|b)*a[ab]{14}", {});
    ASSERT_TRUE(anchored && (*anchored)->lazy_dfa);
    EXPECT_TRUE((*anchored)->lazy_dfa->anchored);
    EXPECT_FALSE((*anchored)->lazy_dfa->has_skip_set);

    // Only 'q' leaves the start state: a rare byte to jump to.
    auto rare = buildEngine("q(a|b)*a[ab]{14}", {});
    ASSERT_TRUE(rare && (*rare)->lazy_dfa);
    ASSERT_TRUE((*rare)->lazy_dfa->has_skip_set);
    EXPECT_TRUE((*rare)->lazy_dfa->skip_set.set.contains('q'));
    EXPECT_TRUE((*rare)->strategy.has_accelerator);

    // With text anchors (kept in multi-line mode) there is no automaton.
    auto text_anchor = buildEngine("\\Afoo", {.multi_line = true});
    ASSERT_TRUE(text_anchor);
    EXPECT_FALSE((*text_anchor)->dense_dfa || (*text_anchor)->lazy_dfa);
    EXPECT_EQ((*text_anchor)->strategy.automaton, AutomatonKind::NfaSimulation);
}

}  // namespace
}  // namespace prask
