#include "search/shuffle_dfa.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "pattern/dfa/byte_dfa_fixture.h"
#include "pattern/dfa/line_filter.h"
#include "pattern/dfa/shuffle_table.h"
#include "bitstream/program_builder.h"
#include "search/exact_buffer.h"

namespace prask {
namespace {

using test::ExactBuffer;

FilterSet fooOrBarFilter() {
    Result<std::optional<FilterSet>> made = makeLineFilter(test::fooOrBarDfa().finish(), 866690);
    EXPECT_TRUE(made.has_value() && made->has_value());
    return **made;
}

// Over one line the filter never rejects a match; over "x\nfoo" as one text it
// would, which is why it is kept out of buffer scans.
TEST(LineFilterRun, BlockModeFilterOfFooOrBar) {
    FilterSet filter = fooOrBarFilter();
    ASSERT_FALSE(filter.chunkMode());
    for (std::string_view line : {"foo", "xbar", "foobar", "abarb"}) {
        EXPECT_FALSE(filterRejects(filter, ExactBuffer(line).view())) << line;
    }
    EXPECT_TRUE(filterRejects(filter, "xfoo"));
    EXPECT_TRUE(filterRejects(filter, "x\nfoo"));
}

TEST(MatchLineFiltered, ChainOrder) {
    test::PlainDfa plain = test::fooOrBarDfa();
    Result<std::optional<ShuffleTableRecord>> table = makeShuffleTable(plain.finish());
    ASSERT_TRUE(table.has_value() && table->has_value());
    FilterSet filter = fooOrBarFilter();
    LineFilterChain nothing;
    EXPECT_EQ(matchLineFiltered(nothing, "foo"), LineDecision::Undecided);
    LineFilterChain filter_only{&filter, nullptr};
    EXPECT_EQ(matchLineFiltered(filter_only, "xfoo"), LineDecision::NotMatched);
    EXPECT_EQ(matchLineFiltered(filter_only, "foo"), LineDecision::Undecided);
    // An empty text leaves the largest state at 0, below the threshold.
    EXPECT_EQ(matchLineFiltered(filter_only, ""), LineDecision::NotMatched);
    LineFilterChain both{&filter, &**table};
    EXPECT_EQ(matchLineFiltered(both, "foo"), LineDecision::Matched);
    EXPECT_EQ(matchLineFiltered(both, "fo bar"), LineDecision::Matched);
    EXPECT_EQ(matchLineFiltered(both, "fo ba"), LineDecision::NotMatched);
    LineFilterChain shuffle_only{nullptr, &**table};
    EXPECT_EQ(matchLineFiltered(shuffle_only, ""), LineDecision::NotMatched);
    ShuffleTableRecord empty_matches = **table;
    empty_matches.matches_empty = true;
    shuffle_only.small_shuffle_dfa = &empty_matches;
    EXPECT_EQ(matchLineFiltered(shuffle_only, ""), LineDecision::Matched);
}

// Exact automata written by hand, so that a buffer filter's answer can be
// compared with the lines themselves. A: state 1 once the line has an 'a'.
// B: state 1 on a 'b'. '\n' returns both to the start, as chunk mode needs.
FilterSet aThenBFilter(bool pair) {
    ShuffleDfaTable a;
    a.state_count = 2;
    a.accept_threshold = 1;
    for (unsigned b = 0; b < 256; ++b) {
        a.next[b * 16 + 0] = b == 'a' ? 1 : 0;
        a.next[b * 16 + 1] = b == '\n' ? 0 : 1;
    }
    ShuffleDfaTable bee;
    bee.state_count = 2;
    bee.accept_threshold = 1;
    for (unsigned b = 0; b < 256; ++b) bee.next[b * 16 + 0] = bee.next[b * 16 + 1] = b == 'b' ? 1 : 0;
    FilterSet filter;
    filter.benefit.chunk_mode = true;
    filter.table_count = pair ? 2 : 1;
    filter.tables[0] = a;
    filter.tables[1] = bee;
    return filter;
}

// Single: some line holds an 'a'. Pair: some line holds an 'a' and a 'b'
// after it.
bool anyLineHits(std::string_view buffer, bool pair) {
    bool seen_a = false;
    for (char c : buffer) {
        if (c == '\n') {
            seen_a = false;
        } else if (c == 'a') {
            if (!pair) return true;
            seen_a = true;
        } else if (c == 'b' && seen_a) {
            return true;
        }
    }
    return false;
}

// Buffers of every size around the lane thresholds, with their few hits in
// any lane and line feeds anywhere (or nowhere), so that lanes of four and
// two, and their fallbacks to one lane, all meet hits early, late and never.
TEST(LineFilterRun, BufferLanesAgreeWithTheLines) {
    std::mt19937_64 rng(4111);
    int hits = 0;
    for (bool pair : {false, true}) {
        const FilterSet filter = aThenBFilter(pair);
        for (int round = 0; round < 3000; ++round) {
            const size_t size = round % 3 == 0 ? rng() % 2000 : 100 + rng() % 300;
            std::string alphabet(40, 'x');
            alphabet += round % 5 == 0 ? "" : "\n\n\n";
            alphabet += round % 2 == 0 ? "b" : "ab";
            std::string buffer = test::randomText(rng, size, alphabet);
            if (round % 7 == 0 && !buffer.empty()) buffer[rng() % buffer.size()] = 'a';
            const bool expected = anyLineHits(buffer, pair);
            hits += expected;
            const ExactBuffer exact(buffer);
            ASSERT_EQ(filterRejectsLines(filter, exact.view()), !expected) << "pair " << pair << " round " << round;
        }
    }
    EXPECT_GT(hits, 1000);
    EXPECT_TRUE(filterRejectsLines(aThenBFilter(false), ""));
}

TEST(MatchLineFiltered, BitstreamProgramDecidesAfterTheFilter) {
    test::ProgramBuilder builder;
    const uint8_t a = builder.node(test::byteNode('a'));
    builder.pattern({{StreamOpcode::Repeat, a, 2}});  // "aa"
    const BitstreamProgram program = builder.program();
    FilterSet filter = aThenBFilter(false);
    filter.benefit.block_mode = true;
    const LineFilterChain chain{.line_filter = &filter, .bitstream_program = &program};
    ChainMember member = ChainMember::None;
    EXPECT_EQ(matchLineFiltered(chain, "xyz", &member), LineDecision::NotMatched);
    EXPECT_EQ(member, ChainMember::LineFilter);
    EXPECT_EQ(matchLineFiltered(chain, "xaa", &member), LineDecision::Matched);
    EXPECT_EQ(member, ChainMember::Bitstream);
    EXPECT_EQ(matchLineFiltered(chain, "xa", &member), LineDecision::NotMatched);
    EXPECT_EQ(member, ChainMember::Bitstream);
}

}  // namespace
}  // namespace prask
