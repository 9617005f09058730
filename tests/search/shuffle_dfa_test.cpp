#include "search/shuffle_dfa.h"

#include <gtest/gtest.h>

#include "pattern/byte_dfa_fixture.h"
#include "pattern/shuffle_table.h"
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

}  // namespace
}  // namespace prask
