#include "pattern/dfa/line_filter.h"
#include "pattern/dfa/shuffle_table.h"

#include <gtest/gtest.h>

#include "pattern/dfa/byte_dfa_fixture.h"
#include "pattern/dfa/shuffle_dfa_table.h"

namespace prask {
namespace {

using test::classMap;
using test::PlainDfa;

// Three states over the classes {other, a}: 0 (start) -a-> 1 (accepting),
// 0 -other-> 2, 2 -> 0, 1 -> 1.
struct ThreeStates {
    std::array<uint8_t, 256> class_of = classMap({"a"}).class_of;
    std::vector<uint16_t> rows = {2, 1, 1, 1, 0, 0};
    std::vector<uint8_t> accepting = {0, 1, 0};

    SmallByteDfa dfa() const { return {rows, accepting, 3, 2, 0, &class_of}; }
};

TEST(ShuffleDfaTable, RenumbersNonAcceptingGroupsFirst) {
    ThreeStates three;
    std::vector<uint8_t> identity = {0, 1, 2};
    std::optional<ShuffleDfaTable> table = buildShuffleDfa(three.dfa(), identity, 3);
    ASSERT_TRUE(table);
    // Groups 0, 2, 1 become table states 0, 1, 2.
    EXPECT_EQ(table->state_count, 3);
    EXPECT_EQ(table->accept_threshold, 2);
    EXPECT_EQ(table->start, 0);
    EXPECT_EQ(table->next['a' * 16 + 0], 2);
    EXPECT_EQ(table->next['x' * 16 + 0], 1);
    EXPECT_EQ(table->next['a' * 16 + 1], 0);
    EXPECT_EQ(table->next['a' * 16 + 2], 2);
    for (unsigned b = 0; b < 256; ++b) {
        for (unsigned lane = 3; lane < 16; ++lane) EXPECT_EQ(table->next[b * 16 + lane], 0);
    }
}

TEST(ShuffleDfaTable, Declines) {
    ThreeStates three;
    // Group 1 holds only the accepting state: all groups accept, none does.
    std::vector<uint8_t> groups = {0, 1, 0};
    three.accepting = {1, 1, 1};
    EXPECT_FALSE(buildShuffleDfa(three.dfa(), groups, 2));
    three.accepting = {0, 0, 0};
    EXPECT_FALSE(buildShuffleDfa(three.dfa(), groups, 2));
    // The start's group accepts.
    three.accepting = {0, 1, 0};
    std::vector<uint8_t> start_with_accepting = {0, 0, 1};
    EXPECT_FALSE(buildShuffleDfa(three.dfa(), start_with_accepting, 2));
    // 0 and 2 put together disagree: on 'a', 0 goes to group 1 and 2 to group 0.
    EXPECT_FALSE(buildShuffleDfa(three.dfa(), groups, 2));
    // A group without states.
    std::vector<uint8_t> identity = {0, 1, 2};
    EXPECT_FALSE(buildShuffleDfa(three.dfa(), identity, 4));
    // A single group, or more than 16.
    std::vector<uint8_t> one = {0, 0, 0};
    EXPECT_FALSE(buildShuffleDfa(three.dfa(), one, 1));
    EXPECT_FALSE(buildShuffleDfa(three.dfa(), identity, 17));
}

TEST(ShuffleDfaTable, MergesStatesWithEqualFutures) {
    ThreeStates three;
    // A fourth state with the futures of 2.
    three.rows = {2, 1, 1, 1, 0, 0, 0, 0};
    three.accepting = {0, 1, 0, 0};
    std::vector<uint8_t> groups = {0, 1, 2, 2};
    SmallByteDfa dfa = three.dfa();
    dfa.state_count = 4;
    std::optional<ShuffleDfaTable> table = buildShuffleDfa(dfa, groups, 3);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->state_count, 3);
}

// k non-accepting states in a chain on 'a' to the accepting state 0.
PlainDfa chainTo(uint32_t k) {
    PlainDfa plain(classMap({"a", "\n"}), k + 1, k);
    plain.tables.accepting[0] = 1;
    for (uint32_t s = 1; s <= k; ++s) plain.on(s, 'a', s - 1);
    plain.onEvery(0, 0);
    return plain;
}

TEST(ShuffleTable, FifteenNonAcceptingStatesAtMost) {
    Result<std::optional<ShuffleTableRecord>> fifteen = makeShuffleTable(chainTo(15).finish());
    ASSERT_TRUE(fifteen.has_value() && fifteen->has_value());
    const ShuffleTableRecord& table = **fifteen;
    EXPECT_EQ(table.accept_id, 15);
    EXPECT_EQ(table.start, 14);
    EXPECT_FALSE(table.two_tables);
    EXPECT_EQ(table.table.size(), 4096u);
    EXPECT_TRUE(table.newline_resets);
    for (unsigned column = 0; column < 15; ++column) EXPECT_EQ(table.table[10 * 16 + column], table.start);
    EXPECT_EQ(table.table['a' * 16 + 0], 15);  // compact 0 is the state next to accepting
    EXPECT_EQ(table.table['a' * 16 + 15], 15);
    Result<std::optional<ShuffleTableRecord>> sixteen = makeShuffleTable(chainTo(16).finish());
    ASSERT_TRUE(sixteen.has_value());
    EXPECT_FALSE(sixteen->has_value());
}

TEST(ShuffleTable, EndOnlyMatchNeedsTwoTablesAndGetsNoFilter) {
    // "ab$": 1 (start) -a-> 2; 2 -b-> accepting 0 only when b ends the line.
    PlainDfa plain(classMap({"a", "b", "\n"}), 3, 1);
    plain.tables.accepting[0] = 1;
    plain.onEvery(0, 0);
    plain.on(1, 'a', 2);
    plain.on(2, 'a', 2);
    plain.t2(2, 2) = 0;
    DenseDfa dfa = plain.finish();
    Result<std::optional<ShuffleTableRecord>> table = makeShuffleTable(dfa);
    ASSERT_TRUE(table.has_value() && table->has_value());
    EXPECT_TRUE((*table)->two_tables);
    EXPECT_EQ((*table)->table.size(), 8192u);
    EXPECT_FALSE((*table)->newline_resets);
    Result<std::optional<FilterSet>> filter = makeLineFilter(dfa, 0xFFFFFFFF);
    ASSERT_TRUE(filter.has_value());
    EXPECT_FALSE(filter->has_value());
}

TEST(LineFilter, NoFilterAboveNinetySixReachableStates) {
    Result<std::optional<FilterSet>> filter = makeLineFilter(chainTo(96).finish(), 0xFFFFFFFF);
    ASSERT_TRUE(filter.has_value());
    EXPECT_FALSE(filter->has_value());
}

// The union steps bound the merge search of a large DFA over many classes.
TEST(LineFilter, MergeSearchIsBounded) {
    std::vector<std::string_view> sets;
    static const std::string bytes = [] {
        std::string all;
        for (unsigned b = 1; b < 250; ++b) all.push_back(static_cast<char>(b));
        return all;
    }();
    for (size_t b = 0; b < bytes.size(); ++b) sets.push_back(std::string_view(bytes).substr(b, 1));
    PlainDfa plain(classMap(sets), 96, 1);
    plain.tables.accepting[0] = 1;
    std::mt19937_64 rng(7);
    for (uint32_t s = 1; s < 96; ++s) {
        for (unsigned c = 0; c < plain.width(); ++c) plain.t1(s, c) = plain.t2(s, c) = 1 + rng() % 95;
    }
    plain.onEvery(0, 0);
    plain.on(1, 'q', 0);
    EXPECT_TRUE(makeLineFilter(plain.finish(), 0xFFFFFFFF).has_value());
}

// The filter of "^foo|bar" is not sound over a buffer of lines: its start
// state only begins a line, and '\n' does not return to it.
TEST(LineFilter, BlockModeOnlyWhenLineFeedsDoNotReturnToTheStart) {
    Result<std::optional<FilterSet>> made = makeLineFilter(test::fooOrBarDfa().finish(), 866690);
    ASSERT_TRUE(made.has_value() && made->has_value());
    const FilterSet& filter = **made;
    EXPECT_TRUE(filter.blockMode());
    EXPECT_FALSE(filter.chunkMode());
    EXPECT_EQ(filter.benefit.strategy_cost, 866690u);
}

// "QZX" with '\n' back to the start, and a twin of the start.
PlainDfa qzxDfa() {
    PlainDfa plain(classMap({"Q", "Z", "X", "\n"}), 6, 1);
    plain.tables.accepting[0] = 1;
    plain.onEvery(0, 0);
    for (uint32_t s = 1; s < 6; ++s) {
        plain.onEvery(s, s == 1 ? 5 : 1);
        plain.on(s, 'Q', 2);
        plain.on(s, '\n', 1);
    }
    plain.on(0, '\n', 1);
    plain.on(2, 'Z', 3);
    plain.on(3, 'X', 0);
    return plain;
}

TEST(LineFilter, ChunkModeWhenLineFeedsReturnToTheStart) {
    Result<std::optional<FilterSet>> made = makeLineFilter(qzxDfa().finish(), 0xFFFFFFFF);
    ASSERT_TRUE(made.has_value() && made->has_value());
    EXPECT_TRUE((*made)->chunkMode());
    EXPECT_TRUE((*made)->blockMode());
}

TEST(LineFilter, DeclinesAndShuffleTableDeclines) {
    struct Case {
        const char* what;
        void (*change)(DenseDfa&);
        bool table;
    };
    const Case cases[] = {
        {"empty line matches", [](DenseDfa& d) { d.matches_empty = true; }, true},
        {"dead-end search", [](DenseDfa& d) { d.dead_ends_search = true; }, true},
        {"word context", [](DenseDfa& d) { d.word_context = true; }, false},
        {"accepting start", [](DenseDfa& d) { d.match_limit = d.start + d.count; }, false},
        {"accelerator", [](DenseDfa& d) { d.accelerator = makeByteSetPlan(ByteSet{}); }, true},
        {"unknown entry", [](DenseDfa& d) { d.T2[d.start + 1] = kUnknownState; }, false},
    };
    for (const Case& c : cases) {
        DenseDfa dfa = qzxDfa().finish();
        c.change(dfa);
        Result<std::optional<FilterSet>> filter = makeLineFilter(dfa, 0xFFFFFFFF);
        ASSERT_TRUE(filter.has_value());
        EXPECT_FALSE(filter->has_value()) << c.what;
        Result<std::optional<ShuffleTableRecord>> table = makeShuffleTable(dfa);
        ASSERT_TRUE(table.has_value());
        EXPECT_EQ(table->has_value(), c.table) << c.what;
    }
    // A filter that does not pay off against a cheap strategy.
    Result<std::optional<FilterSet>> cheap = makeLineFilter(qzxDfa().finish(), 740);
    ASSERT_TRUE(cheap.has_value());
    EXPECT_FALSE(cheap->has_value());
}

}  // namespace
}  // namespace prask
