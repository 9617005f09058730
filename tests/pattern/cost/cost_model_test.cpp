/*
 * Checks the cost model against figures worked out by hand. Byte probabilities feed the estimate
 * of how often a small DFA sits in a matching state; filter verdicts weigh that rate against the
 * cost of the strategy behind the filter. The costs 19240, 122970 and 866690 expected from
 * strategyCost come back as literal inputs to filterBenefit, so a change to those model constants
 * must be carried into both tests.
 */
#include "pattern/cost/cost_model.h"

#include <gtest/gtest.h>

#include <cmath>

namespace prask {
namespace {

TEST(MatchRate, MarkovEstimate) {
    SmallDfa never;
    never.state_count = 2;
    // States numbered from first_match up are the matching ones, so first_match equal to
    // state_count leaves none.
    never.first_match = 2;
    EXPECT_EQ(estimateMatchRate(never, ByteModel::Text), 0);

    SmallDfa always;
    always.state_count = 1;
    always.first_match = 0;
    EXPECT_DOUBLE_EQ(estimateMatchRate(always, ByteModel::Uniform), 1);

    // In state 1 after an 'a', in state 0 after anything else.
    SmallDfa after_a;
    after_a.state_count = 2;
    after_a.first_match = 1;
    for (auto& row : after_a.next) row.fill(0);
    // Rows are indexed by byte, then by state: 'a' leads to state 1 from either state, so the
    // long-run rate is just the probability of 'a'.
    after_a.next['a'].fill(1);
    EXPECT_NEAR(estimateMatchRate(after_a, ByteModel::Uniform), 1.0 / 256, 1e-12);
    EXPECT_NEAR(estimateMatchRate(after_a, ByteModel::Text), 22100 / 1000032.4, 1e-12);

    double sum = 0;
    for (unsigned b = 0; b < 256; ++b) sum += byteProbability(ByteModel::Text, static_cast<uint8_t>(b));
    EXPECT_NEAR(sum, 1, 1e-12);
}

TEST(StrategyCost, WorkedFigures) {
    auto automaton = [](AutomatonKind kind, uint16_t spacing = 0, bool anchored = false) {
        CostQuery q;
        q.kind = CostKind::Automaton;
        q.automaton = kind;
        q.skip_spacing = spacing;
        q.line_anchored = anchored;
        return strategyCost(q);
    };
    EXPECT_EQ(automaton(AutomatonKind::DenseDfa), (StrategyCost{19240, 0}));
    EXPECT_EQ(automaton(AutomatonKind::LazyDfa), (StrategyCost{122970, 0}));
    EXPECT_EQ(automaton(AutomatonKind::NfaSimulation), (StrategyCost{866690, 0}));
    // An accelerator with spacing 704 in front of the lazy DFA: 24.664 * f / 704 + 0.082.
    double f = 12.297 / 1.924;
    // f is the lazy DFA's cost over the dense one's, about 6.39; the sum is about 0.3059, stored
    // in ten-thousandths as 3059.
    EXPECT_EQ(automaton(AutomatonKind::LazyDfa, 704).primary, std::lround((24.664 * f / 704 + 0.082) * 10000));
    EXPECT_EQ(automaton(AutomatonKind::DenseDfa, 0, true).primary, std::lround((30.473 / 64 + 0.098) * 10000));

    CostQuery scan;
    scan.kind = CostKind::SelfDecidingScan;
    for (auto [kind, cost] : {std::pair{ScanKind::ClassRunRanges, 3090u}, {ScanKind::ClassRunNibbles, 2590u},
                              {ScanKind::SingleNeedle, 740u}, {ScanKind::ManyLiterals, 6090u}}) {
        scan.run_kind = kind;
        EXPECT_EQ(strategyCost(scan), (StrategyCost{cost, 0}));
    }

    CostQuery shuffle;
    shuffle.kind = CostKind::ShuffleTable;
    shuffle.width = 16;
    shuffle.table_bytes = 4096;
    EXPECT_EQ(strategyCost(shuffle), (StrategyCost{8480, roundCost(4096 * 3.048)}));
    shuffle.two_tables = true;
    // The second figure follows table bytes alone, 3.048 for each: 4096 give 12485, 8192 give
    // 24969.
    shuffle.table_bytes = 8192;
    EXPECT_EQ(strategyCost(shuffle), (StrategyCost{22660, roundCost(8192 * 3.048)}));

    CostQuery bits;
    bits.kind = CostKind::BitProgram;
    bits.footprint = 800;
    bits.op_count = 3;
    EXPECT_EQ(strategyCost(bits), (StrategyCost{5140, 2616}));
    // With op_count still 3, the larger footprint alone lifts the primary cost from 5140 to 16060.
    bits.footprint = 832 + 1024;
    EXPECT_EQ(strategyCost(bits).primary, 16060u);

    // Halves round up, not to even; negatives clamp to 0. The last value needs double precision,
    // as a float would round it to 2^32.
    EXPECT_EQ(roundCost(2.5), 3u);
    EXPECT_EQ(roundCost(-1), 0u);
    EXPECT_EQ(roundCost(4294967295.0), 0xFFFFFFFFu);
    EXPECT_EQ(roundCost(4294967294.4), 4294967294u);
}

TEST(FilterBenefit, BlockAndChunkVerdicts) {
    // A filter that is in a matching state one byte in 256 (uniform) or less.
    SmallDfa after_q;
    after_q.state_count = 2;
    after_q.first_match = 1;
    after_q.next['q'].fill(1);
    // The larger rate of the two byte models counts, here about 0.0221 against 0.0039.
    double r = std::max(1.0 / 256, 22100 / 1000032.4);  // 'q' under the text model
    FilterBenefit cheap = filterBenefit({&after_q, 1}, 19240, true);
    EXPECT_NEAR(cheap.match_rate, r, 1e-12);
    EXPECT_NEAR(cheap.p64, 1 - std::pow(1 - r, 64), 1e-12);
    // u = 19240 * 1293 / 481 = 51,720: less than u * p64 + 17,430, so no block filter.
    EXPECT_FALSE(cheap.block_mode);
    EXPECT_FALSE(cheap.chunk_mode);
    FilterBenefit costly = filterBenefit({&after_q, 1}, 866690, true);
    EXPECT_TRUE(costly.block_mode);   // u = 2,329,700 > u * 0.76 + 17,430
    EXPECT_FALSE(costly.chunk_mode);  // p4096 is about 1

    // A filter that never reaches its matching state rules everything out.
    SmallDfa never;
    never.state_count = 2;
    never.first_match = 1;
    // One filter that never matches brings the joint rate to 0, although after_q alone has about
    // 0.0221; the overhead is still charged for each filter.
    SmallDfa both[] = {never, after_q};
    FilterBenefit rare = filterBenefit(both, 122970, false);
    EXPECT_EQ(rare.match_rate, 0);
    EXPECT_EQ(rare.block_overhead, 2 * 17430);
    EXPECT_TRUE(rare.block_mode);  // 330,558 > 34,860
    EXPECT_FALSE(rare.chunk_mode);  // not allowed
    EXPECT_TRUE(filterBenefit(both, 122970, true).chunk_mode);
}

}  // namespace
}  // namespace prask
