// The match-bounds record: when an engine gets one, and the reversed program
// that finds where a match begins.
#include "pattern/nfa/bounds_program.h"

#include <gtest/gtest.h>

#include <string>

#include "pattern/forms/nfa.h"
#include "pattern/pattern_engine.h"
#include "support/nfa_sketch.h"
#include "support/reference_nfa.h"

namespace prask {
namespace {

using test::sketchNfa;

// Joins the record's reversed states and start into the form the simulator takes.
NfaProgram reversedProgram(const BoundsRecord& record) {
    return {record.reverse_states, record.reverse_start};
}

// Whether the program, started at its start state, consumes the whole text.
bool consumesWhole(const NfaProgram& program, std::string_view text) {
    // Anchoring pins the start to offset 0, and the check on the end then demands the full length.
    // The simulator reports only the match its priorities prefer, so a program that prefers a
    // shorter one gives false even if it could read everything.
    const auto span = test::referenceFind(program, text, {.anchored = true});
    return span && span->end == text.size();
}

TEST(BoundsProgram, ReversedProgramReadsTheMatchBackwards) {
    const NfaProgram nfa = sketchNfa("ab");
    auto record = buildBoundsRecord(nfa.states, nfa.start, false);
    ASSERT_TRUE(record.has_value());
    const NfaProgram reversed = reversedProgram(**record);
    for (std::string text : {"aa", "ab", "ba", "bb", "ca", "bc"}) {
        // Of the six texts only the mirror image of the match may be accepted.
        EXPECT_EQ(consumesWhole(reversed, text), text == "ba") << text;
    }
    EXPECT_EQ((*record)->reverse_states[(*record)->reverse_match].kind, NfaKind::Match);
    // State numbers survive the reversal, so the reversed program starts at the number the forward
    // Match state had, which is 0.
    EXPECT_EQ((*record)->reverse_program.start, 0u);
    EXPECT_TRUE((*record)->forward_program.forward);
    EXPECT_FALSE((*record)->reverse_program.forward);
}

TEST(BoundsProgram, ReversedProgramsAcceptTheReversedMatches) {
    struct Case {
        const char* pattern;
        const char* forward;  // a text the pattern consumes whole
    };
    const Case cases[] = {{"a(b|cd)*e", "abcdbe"}, {"(ab|a)c?", "abc"}, {"x+y*", "xxyy"}, {"(a|b)(c|d)(e|f)", "bde"}};
    for (const Case& c : cases) {
        const NfaProgram nfa = sketchNfa(c.pattern);
        auto record = buildBoundsRecord(nfa.states, nfa.start, false).value();
        const std::string forward = c.forward;
        // Checks the sample itself first, so that a failure below points at the reversal.
        ASSERT_TRUE(consumesWhole(nfa, forward)) << c.pattern;
        const std::string backward(forward.rbegin(), forward.rend());
        EXPECT_TRUE(consumesWhole(reversedProgram(*record), backward)) << c.pattern;
        // No pattern contains q, so a text with it can't be consumed in either direction.
        EXPECT_FALSE(consumesWhole(reversedProgram(*record), forward + "q")) << c.pattern;
    }
}

TEST(BoundsProgram, FanOutOfPredecessors) {
    // State 1 is led into by five states; state 7 by none.
    const ByteSet a = [] {
        ByteSet set;
        set.insert('a');
        return set;
    }();
    // Three kinds of state matter here: one with many predecessors (1), one with none (6) and the
    // start (7).
    std::vector<NfaState> states = {nfaMatch(),          nfaByteClass(a, 0), nfaByteClass(a, 1), nfaByteClass(a, 1),
                                    nfaByteClass(a, 1),  nfaSplit(1, 1),     nfaSplit(2, 3),     nfaSplit(4, 5)};
    // In-degrees: 0:1, 1:5 (states 2, 3, 4 and both operands of 5), 2:1, 3:1,
    // 4:1, 5:1, 6:0, 7:0 raised to 1 as the start.
    const ReversedNfa reversed = reverseNfa(states, 7);
    const uint64_t consuming = 4;
    // 8 original states, 4 copies for the consuming states 1 to 4 (numbered 8 to 11), 1 Match and
    // 3 extra Splits: 16 in all. State 1 needs the extra ones because five predecessors take four
    // Splits and it can itself serve as the first.
    EXPECT_EQ(reversed.states.size(), states.size() + consuming + 1 + 3);
    EXPECT_EQ(reversed.states[6].kind, NfaKind::Split);
    // With no predecessor there is nowhere to go, so both arms lead back to the state itself and
    // it never reaches the Match.
    EXPECT_EQ(reversed.states[6].next, 6u);
    EXPECT_EQ(reversed.states[6].second, 6u);
    // State 1: itself and three new Splits chained over its five predecessors.
    uint32_t at = 1;
    std::vector<uint32_t> order;
    for (int k = 0; k < 4; ++k) {
        ASSERT_EQ(reversed.states[at].kind, NfaKind::Split);
        order.push_back(reversed.states[at].next);
        // Each Split offers one predecessor in next and the rest of the chain in second; in the
        // last Split both arms are predecessors.
        if (k == 3) order.push_back(reversed.states[at].second);
        at = reversed.states[at].second;
    }
    EXPECT_EQ(order, (std::vector<uint32_t>{9, 10, 11, 5, 5}));  // the copies of states 2, 3, 4, then the Split twice
    // Where the forward program starts, the reversed one is done.
    EXPECT_EQ(reversed.states[7].next, reversed.match);
}

TEST(BoundsProgram, WhenAnEngineGetsARecord) {
    const ClassRunRecord none;
    EXPECT_TRUE(wantsBoundsRecord(sketchNfa("a+b").states, false, none, false));
    EXPECT_FALSE(wantsBoundsRecord(sketchNfa("ab|cd").states, true, none, false));
    // Text anchors and sets of several patterns get no record.
    EXPECT_FALSE(wantsBoundsRecord(sketchNfa("\\Aab").states, false, none, false));
    EXPECT_FALSE(wantsBoundsRecord(sketchNfa("ab\\z").states, false, none, false));
    EXPECT_FALSE(wantsBoundsRecord(test::sketchNfaSet({"a", "b"}).states, false, none, false));
    EXPECT_TRUE(wantsBoundsRecord(sketchNfa("^ab").states, false, none, false));
    // The last argument matters for '^' but not for \b, just as multi_line does in the engine test
    // below.
    EXPECT_FALSE(wantsBoundsRecord(sketchNfa("^ab").states, false, none, true));
    EXPECT_TRUE(wantsBoundsRecord(sketchNfa("\\bab").states, false, none, true));

    // The same run is altered step by step, so the order of these checks matters. A run that is
    // exact for bytes needs no record; without byte_exact one is wanted, until code point ranges
    // are present as well.
    ClassRunRecord run;
    run.present = true;
    run.exact = true;
    run.byte_exact = true;
    EXPECT_FALSE(wantsBoundsRecord(sketchNfa("[a-z]+").states, false, run, false));
    run.byte_exact = false;
    EXPECT_TRUE(wantsBoundsRecord(sketchNfa("[a-z]+").states, false, run, false));
    run.code_point_ranges.push_back({0x61, 0x7A});
    EXPECT_FALSE(wantsBoundsRecord(sketchNfa("[a-z]+").states, false, run, false));
}

TEST(BoundsProgram, TheEngineBuildFillsTheRecord) {
    struct Case {
        const char* pattern;
        bool multi_line;
        bool expected;
    };
    const Case cases[] = {{"a+b", false, true},   {"ab|cd", false, false},
                          {"^ab", false, true},   {"^ab", true, false},    {"[a-z]+", false, false},
                          {"\\bab", true, true}};
    for (const Case& c : cases) {
        auto engine = buildEngine(c.pattern, {.multi_line = c.multi_line});
        ASSERT_TRUE(engine.has_value()) << c.pattern;
        EXPECT_EQ((*engine)->bounds_dfa != nullptr, c.expected) << c.pattern;
        if ((*engine)->bounds_dfa) {
            // The forward program borrows the engine's own state array, so that array must stay in
            // place while the record is in use.
            EXPECT_EQ((*engine)->bounds_dfa->forward_program.states.data(), (*engine)->nfa.states.data());
        }
    }
}

TEST(BoundsProgram, RecordsWordContextAndUnicode) {
    const NfaProgram ab = sketchNfa("ab");
    auto plain = buildBoundsRecord(ab.states, ab.start, true).value();
    EXPECT_FALSE(plain->word_context);
    const NfaProgram word = sketchNfa("\\bab");
    auto record = buildBoundsRecord(word.states, word.start, true).value();
    EXPECT_TRUE(record->word_context && record->reverse_program.word_context);
    EXPECT_TRUE(record->unicode);
    // The program points into the record that contains it, so the record must not be moved to
    // another address.
    EXPECT_EQ(record->reverse_program.byte_classes, &record->byte_classes);
    // No word-byte split: 'a', 'b' and the rest.
    EXPECT_EQ(record->byte_classes.count, 3);
}

}  // namespace
}  // namespace prask
