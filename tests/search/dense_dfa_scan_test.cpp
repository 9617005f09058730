#include "search/dense_dfa_scan.h"

#include <gtest/gtest.h>

#include "pattern/dfa/byte_dfa_fixture.h"
#include "search/exact_buffer.h"

namespace prask {
namespace {

using test::classMap;
using test::ExactBuffer;
using test::PlainDfa;

bool scan(const DenseDfa& dfa, std::string_view text) { return scanLinesDenseDfa(dfa, ExactBuffer(text).view()); }

// "^$|q": the empty line matches, and any line holding a q.
PlainDfa emptyOrQ() {
    PlainDfa plain(classMap({"q", "\n"}), 2, 1);
    plain.tables.accepting[0] = 1;
    plain.onEvery(0, 0);
    plain.on(1, 'q', 0);
    plain.parts.matches_empty = true;
    return plain;
}

// "[#\n]$": '#' or '\n' as the last byte of a line.
PlainDfa hashAtEnd() {
    PlainDfa plain(classMap({"#\n"}), 2, 1);
    plain.tables.accepting[0] = 1;
    plain.onEvery(0, 0);
    plain.t2(1, 1) = 0;
    return plain;
}

// At a line feed found from the start state, the line that ends there is
// judged by its own last byte: never by the line feed before it (an empty
// line), by a byte before the buffer, or by a line feed that ends the buffer.
TEST(ScanLinesDenseDfa, SkipSetJudgesEachLineByItsOwnEnd) {
    DenseDfa empty_or_q = emptyOrQ().finish();
    ASSERT_TRUE(empty_or_q.accelerator);
    EXPECT_TRUE(scan(empty_or_q, "abc\n\nxyz"));
    EXPECT_TRUE(scan(empty_or_q, "\nabc"));
    EXPECT_FALSE(scan(empty_or_q, "abc\nxyz\n"));
    EXPECT_TRUE(scan(empty_or_q, "abc\nxqz"));

    DenseDfa hash_at_end = hashAtEnd().finish();
    ASSERT_TRUE(hash_at_end.accelerator);
    EXPECT_FALSE(scan(hash_at_end, "abc\n"));
    EXPECT_FALSE(scan(hash_at_end, "\nabc"));
    EXPECT_FALSE(scan(hash_at_end, "\n"));
    EXPECT_FALSE(scan(hash_at_end, "#x\n\nab"));
    EXPECT_TRUE(scan(hash_at_end, "x\nab#"));
    EXPECT_TRUE(scan(hash_at_end, "ab#\nx"));
}

// "qb$": the step over 'b' that is not the last byte returns to the start
// state, so the end step of a line's last byte must start from the state
// before that byte, not from the start state.
TEST(ScanLinesDenseDfa, SkipSetTakesTheEndStepFromTheStateBeforeTheLastByte) {
    PlainDfa plain(classMap({"q", "b", "\n"}), 3, 1);
    plain.tables.accepting[0] = 1;
    plain.onEvery(0, 0);
    plain.on(1, 'q', 2);
    plain.on(2, 'q', 2);
    plain.t2(2, 2) = 0;
    DenseDfa dfa = plain.finish();
    ASSERT_TRUE(dfa.accelerator);
    EXPECT_TRUE(scan(dfa, "qb\nx"));
    EXPECT_TRUE(scan(dfa, "x\nxqb"));
    EXPECT_FALSE(scan(dfa, "qbx\nb\n"));
}

// "ab$", with its end step taken on the last line whether or not a line feed
// follows, on every path of the buffer scan.
TEST(ScanLinesDenseDfa, LastLineWithoutLineFeedTakesItsEndStep) {
    PlainDfa plain(classMap({"a", "b", "\n"}), 3, 1);
    plain.tables.accepting[0] = 1;
    plain.onEvery(0, 0);
    plain.on(1, 'a', 2);
    plain.on(2, 'a', 2);
    plain.t2(2, 2) = 0;
    DenseDfa with_bytes = plain.finish();
    ASSERT_TRUE(with_bytes.byte_tables);
    DenseDfa classes_only = plain.finish();
    classes_only.byte_tables.reset();
    PlainDfa anchored_plain = plain;
    anchored_plain.parts.dead_ends_search = true;
    anchored_plain.parts.dead = kUnknownState;
    DenseDfa anchored = anchored_plain.finish();
    for (const DenseDfa* dfa : {&with_bytes, &classes_only, &anchored}) {
        EXPECT_TRUE(scan(*dfa, "xx\nab"));
        EXPECT_TRUE(scan(*dfa, "ab\nxx"));
        EXPECT_TRUE(scan(*dfa, "ab"));
        EXPECT_FALSE(scan(*dfa, "abx\nba\n"));
        EXPECT_FALSE(scan(*dfa, ""));
        EXPECT_TRUE(matchLineDenseDfa(*dfa, "xab"));
        EXPECT_FALSE(matchLineDenseDfa(*dfa, "xabx"));
    }
}

// "^ab$" with dead-end search: a line leaves at the dead state, but a line
// that dies on its last byte still takes the end step.
TEST(ScanLinesDenseDfa, AnchoredLinesEndAtTheDeadState) {
    PlainDfa plain(classMap({"a", "b", "\n"}), 4, 1);
    plain.tables.accepting[0] = 1;
    plain.onEvery(0, 0);
    plain.onEvery(1, 3);
    plain.onEvery(2, 3);
    plain.onEvery(3, 3);
    plain.on(1, 'a', 2);
    plain.t2(2, 2) = 0;
    plain.parts.dead = 3;
    plain.parts.dead_ends_search = true;
    DenseDfa dfa = plain.finish();
    EXPECT_FALSE(dfa.accelerator);
    EXPECT_TRUE(scan(dfa, "xab\nab"));
    EXPECT_TRUE(scan(dfa, "ab\nxab"));
    EXPECT_FALSE(scan(dfa, "abab\nxab\n"));
    EXPECT_TRUE(matchLineDenseDfa(dfa, "ab"));
    EXPECT_FALSE(matchLineDenseDfa(dfa, "abb"));
}

TEST(ScanLinesDenseDfa, EmptyTextsAndLineFeedsOnly) {
    for (bool matches_empty : {false, true}) {
        PlainDfa plain = emptyOrQ();
        plain.parts.matches_empty = matches_empty;
        DenseDfa dfa = plain.finish();
        EXPECT_EQ(matchLineDenseDfa(dfa, ""), matches_empty);
        EXPECT_EQ(matchDenseDfaWordStart(dfa, ""), (MatchVerdict{matches_empty, 1}));
        // A start state that matches: only a buffer of line feeds depends on
        // the empty line.
        PlainDfa always(classMap({"\n"}), 1, 0);
        always.tables.accepting[0] = 1;
        always.parts.matches_empty = matches_empty;
        DenseDfa start_matches = always.finish();
        EXPECT_EQ(scan(start_matches, "\n\n\n"), matches_empty);
        EXPECT_TRUE(scan(start_matches, "\n\nx"));
        EXPECT_FALSE(scan(start_matches, ""));
    }
}

TEST(MatchDenseDfaWordStart, HighBytesLeaveAsciiOnlyUndecided) {
    PlainDfa plain(classMap({"a"}), 2, 1);
    plain.tables.accepting[0] = 1;
    plain.onEvery(0, 0);
    plain.on(1, 'a', 0);
    plain.tables.T3 = plain.tables.T1;
    plain.parts.word_context = true;
    plain.parts.ascii_only = true;
    DenseDfa dfa = plain.finish();
    EXPECT_EQ(matchDenseDfaWordStart(dfa, "x\x80y"), (MatchVerdict{0, 0}));
    EXPECT_EQ(matchDenseDfaWordStart(dfa, "\xff"), (MatchVerdict{0, 0}));
    EXPECT_EQ(matchDenseDfaWordStart(dfa, "xya"), (MatchVerdict{1, 1}));
    EXPECT_EQ(matchDenseDfaWordStart(dfa, "xyz"), (MatchVerdict{0, 1}));
    dfa.ascii_only = false;
    EXPECT_EQ(matchDenseDfaWordStart(dfa, "x\x80y"), (MatchVerdict{0, 1}));
}

}  // namespace
}  // namespace prask
