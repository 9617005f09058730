/*
 * Checks what finish() makes of a small hand-built DFA: the new state order, the premultiplied
 * tables, and the optional start accelerator and byte tables. The tests fill a PlainDfa with plain
 * state numbers, call finish() and compare the DenseDfa with figures worked out by hand. Entries
 * of the result are row offsets, state number times row width, so the state order decides start,
 * dead, match_limit and the table entries together.
 */
#include "pattern/dfa/dense_dfa_finish.h"

#include <gtest/gtest.h>

#include "pattern/dfa/byte_dfa_fixture.h"

namespace prask {
namespace {

using test::classMap;
using test::PlainDfa;

TEST(DenseDfaFinish, AcceptingStatesComeFirstAndEntriesArePremultiplied) {
    // 0 (start) -a-> 1 (accepting), 0 -other-> 2, 2 -a-> 3 (accepting).
    PlainDfa plain(classMap({"a"}), 4, 0);
    plain.tables.accepting = {0, 1, 0, 1};
    plain.on(0, 'x', 2);
    plain.on(0, 'a', 1);
    plain.onEvery(1, 1);
    // The order of calls matters: onEvery fills the whole row and the later on() replaces one
    // entry. Swapped, state 2 would never reach 3 and the last row would be 6, 6 in place of 6, 2.
    plain.onEvery(2, 2);
    plain.on(2, 'a', 3);
    plain.onEvery(3, 3);
    plain.parts.dead = 2;
    DenseDfa dfa = plain.finish();
    // Order 1, 3, 0, 2: old 0 is 2, old 2 is 3; rows are 2 entries wide.
    EXPECT_EQ(dfa.match_limit, 4u);
    EXPECT_EQ(dfa.start, 4u);
    EXPECT_EQ(dfa.word_start, 4u);
    EXPECT_EQ(dfa.dead, 6u);
    EXPECT_EQ(dfa.T1, (std::vector<uint32_t>{0, 0, 2, 2, 6, 0, 6, 2}));
    EXPECT_EQ(dfa.T2, dfa.T1);
}

TEST(DenseDfaFinish, KeepsAnOrderThatIsAlreadyAcceptingFirst) {
    PlainDfa plain(classMap({"a"}), 2, 1);
    plain.tables.accepting = {1, 0};
    plain.on(1, 'a', 0);
    plain.onEvery(0, 0);
    DenseDfa dfa = plain.finish();
    // Entries left unset lead back to their own state: the start's row comes out as 2, 0, where 2
    // is state 1 itself.
    EXPECT_EQ(dfa.start, 2u);
    EXPECT_EQ(dfa.T1, (std::vector<uint32_t>{0, 0, 2, 0}));
    EXPECT_EQ(dfa.dead, kUnknownState);
}

TEST(DenseDfaFinish, NoAcceptingStateGivesThresholdZero) {
    PlainDfa plain(classMap({"a"}), 2, 0);
    plain.on(0, 'a', 1);
    DenseDfa dfa = plain.finish();
    // A state accepts when its offset is below match_limit, so a limit of 0 accepts nothing, not
    // even the start at offset 0.
    EXPECT_EQ(dfa.match_limit, 0u);
    EXPECT_EQ(dfa.start, 0u);
}

TEST(DenseDfaFinish, MasksOrderAcceptingStatesAndReachBackwards) {
    // 0 (start) -a-> 1 (mask 2), 0 -b-> 2 -b-> 3 (mask 1); 4 reaches nothing.
    PlainDfa plain(classMap({"a", "b"}), 5, 0);
    plain.tables.accepting = {0, 1, 0, 1, 0};
    plain.tables.match_masks = {0, 2, 0, 1, 0};
    plain.on(0, 'a', 1);
    plain.on(0, 'b', 2);
    plain.onEvery(2, 4);
    plain.on(2, 'b', 3);
    plain.onEvery(1, 1);
    plain.onEvery(3, 3);
    plain.onEvery(4, 4);
    DenseDfa dfa = plain.finish();
    // Order: 3 (mask 1), 1 (mask 2), 0, 2, 4.
    EXPECT_EQ(dfa.accept_masks, (std::vector<uint64_t>{1, 2}));
    // A reach mask joins the masks of the accepting states a state can get to, itself included.
    // Old 0 reaches both, 1 | 2 = 3; old 2 reaches only mask 1.
    EXPECT_EQ(dfa.reach_masks, (std::vector<uint64_t>{1, 2, 3, 1, 0}));
    EXPECT_EQ(dfa.start, 2u * 3);
}

// The start loops on every byte but x and y, and not on '\n' either.
PlainDfa escapingOn(std::string_view two) {
    PlainDfa plain(classMap({std::string_view(two.data(), 1), two.substr(1, 1), "\n"}), 3, 1);
    plain.tables.accepting = {1, 0, 0};
    plain.onEvery(0, 0);
    plain.onEvery(2, 1);
    plain.on(1, static_cast<uint8_t>(two[0]), 2);
    plain.on(1, static_cast<uint8_t>(two[1]), 0);
    plain.on(1, '\n', 2);
    return plain;
}

TEST(DenseDfaFinish, StartAcceleratorNeedsRareEscapeBytes) {
    // x, y and '\n' weigh 2,594 together: spacing 25, below 32.
    DenseDfa common = escapingOn("xy").finish();
    // Spacing is 65,535 divided by the weight, rounded down: 65,535 / 2,594 is 25. This DFA gets
    // byte tables in place of the accelerator; the rare one below gets the reverse.
    EXPECT_FALSE(common.accelerator);
    EXPECT_TRUE(common.byte_tables);
    // q, z and '\n' weigh 1,775: spacing 36.
    DenseDfa rare = escapingOn("qz").finish();
    ASSERT_TRUE(rare.accelerator);
    ByteSet expected;
    for (uint8_t b : {'q', 'z', '\n'}) expected.insert(b);
    EXPECT_EQ(rare.accelerator->set, expected);
    EXPECT_EQ(rare.accelerator->spacing(), 36);
    EXPECT_FALSE(rare.byte_tables);

    PlainDfa dead_ends = escapingOn("qz");
    dead_ends.parts.dead_ends_search = true;
    DenseDfa anchored = dead_ends.finish();
    EXPECT_FALSE(anchored.accelerator);
    EXPECT_FALSE(anchored.byte_tables);
}

TEST(DenseDfaFinish, AtMostEightEscapeBytesBesidesTheLineFeed) {
    auto build = [](std::string_view escapes, bool matches_empty) {
        PlainDfa plain(classMap({escapes}), 2, 1);
        plain.tables.accepting = {1, 0};
        plain.onEvery(0, 0);
        // All of escapes is one class, so setting the entry of its first byte sends the whole set
        // to state 0.
        plain.on(1, static_cast<uint8_t>(escapes[0]), 0);
        plain.parts.matches_empty = matches_empty;
        return plain.finish();
    };
    // Eight rare bytes, and '\n' because the empty line matches.
    DenseDfa eight = build("\x80\x81\x82\x83\x84\x85\x86\x87", true);
    ASSERT_TRUE(eight.accelerator);
    EXPECT_EQ(eight.accelerator->set.count(), 9);
    EXPECT_TRUE(eight.accelerator->set.contains('\n'));
    EXPECT_FALSE(build("\x80\x81\x82\x83\x84\x85\x86\x87\x88", false).accelerator);
}

TEST(DenseDfaFinish, ByteTablesUpToEightyStates) {
    auto chain = [](uint32_t n) {
        PlainDfa plain(classMap({"e"}), n, n - 1);
        plain.tables.accepting[0] = 1;
        for (uint32_t s = 1; s < n; ++s) plain.on(s, 'e', s - 1);
        return plain;
    };
    DenseDfa eighty = chain(80).finish();
    ASSERT_TRUE(eighty.byte_tables);
    EXPECT_EQ(eighty.byte_tables->start, 79u * 256);
    EXPECT_EQ(eighty.byte_tables->match_limit, 256u);
    EXPECT_EQ(eighty.byte_tables->T1[79 * 256 + 'e'], 78u * 256);
    EXPECT_EQ(eighty.byte_tables->T1[79 * 256 + 'f'], 79u * 256);
    EXPECT_FALSE(chain(81).finish().byte_tables);

    // A state never explored has byte rows of unknown entries.
    PlainDfa with_gap = chain(4);
    // The unknown entry for class 0 marks the whole T1 row as unexplored: even the entry for 'e',
    // which chain() set, comes out unknown, while the T2 row is still translated. The start moves
    // to 2 so that row 3 is no longer the start's.
    with_gap.t1(3, 0) = kUnknownState;
    with_gap.parts.start = 2;
    DenseDfa gap = with_gap.finish();
    ASSERT_TRUE(gap.byte_tables);
    for (unsigned b = 0; b < 256; ++b) EXPECT_EQ(gap.byte_tables->T1[3 * 256 + b], kUnknownState);
    EXPECT_EQ(gap.byte_tables->T2[3 * 256 + 'e'], 2u * 256);
}

}  // namespace
}  // namespace prask
