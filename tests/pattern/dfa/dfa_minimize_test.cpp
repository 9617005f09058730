#include "pattern/dfa/dfa_minimize.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "pattern/forms/dfa_forms.h"

namespace prask {
namespace {

constexpr uint32_t U = kUnknownState;

struct Minimized {
    uint32_t count;
    std::vector<uint32_t> t1, t2;
    std::vector<uint8_t> accepting;
    std::vector<uint32_t> map;
};

Minimized minimize(std::vector<uint32_t> t1, std::vector<uint32_t> t2, std::vector<uint8_t> accepting,
                   uint32_t stride) {
    Minimized m{0, std::move(t1), std::move(t2), std::move(accepting), {}};
    std::vector<uint32_t>* tables[] = {&m.t1, &m.t2};
    Result<uint32_t> count =
        minimizeDfa(static_cast<uint32_t>(m.accepting.size()), stride, tables, m.accepting, m.map);
    EXPECT_TRUE(count.has_value());
    m.count = count.value_or(0);
    return m;
}

TEST(DfaMinimize, MergesStatesWithEqualFutures) {
    // 0 -a-> 1, 0 -b-> 2; 1 and 2 both go to accepting 3 on a and back to 0
    // on b: they merge; 3 is absorbing.
    std::vector<uint32_t> t1 = {1, 2, 3, 0, 3, 0, 3, 3};
    Minimized m = minimize(t1, t1, {0, 0, 0, 1}, 2);
    EXPECT_EQ(m.count, 3u);
    EXPECT_EQ(m.map, (std::vector<uint32_t>{0, 1, 1, 2}));
    EXPECT_EQ(m.t1, (std::vector<uint32_t>{1, 1, 2, 0, 2, 2}));
    EXPECT_EQ(m.t2, m.t1);
    EXPECT_EQ(m.accepting, (std::vector<uint8_t>{0, 0, 1}));
}

TEST(DfaMinimize, LeavesTablesUntouchedWhenNothingMerges) {
    // A chain 0 -> 1 -> 2 (accepting); the second table tells 0 from 1 too.
    std::vector<uint32_t> t1 = {1, 0, 2, 1, 2, 2};
    std::vector<uint32_t> t2 = {0, 0, 2, 2, 2, 2};
    Minimized m = minimize(t1, t2, {0, 0, 1}, 2);
    EXPECT_EQ(m.count, 3u);
    EXPECT_EQ(m.t1, t1);
    EXPECT_EQ(m.t2, t2);
    EXPECT_EQ(m.accepting, (std::vector<uint8_t>{0, 0, 1}));
}

TEST(DfaMinimize, UnknownEntriesCountAsTheirOwnValue) {
    // 1 and 2 differ only in an unknown entry against a known one: kept apart.
    // 3 and 4 both have the unknown entry in the same place: merged, and the
    // entry stays unknown.
    std::vector<uint32_t> t1 = {1, 3, 0, 0, 0, U, 0, U, 0, U};
    Minimized m = minimize(t1, t1, {0, 0, 0, 0, 0}, 2);
    EXPECT_EQ(m.count, 3u);
    EXPECT_EQ(m.map, (std::vector<uint32_t>{0, 1, 2, 2, 2}));
    EXPECT_EQ(m.t1, (std::vector<uint32_t>{1, 2, 0, 0, 0, U}));
}

TEST(DfaMinimize, NoStatesKeepsTheCountZero) {
    Minimized m = minimize({}, {}, {}, 3);
    EXPECT_EQ(m.count, 0u);
}

// Moore's rounds would need one round per state on this chain (each round
// tells apart one more state from the end); the refinement stays fast at the
// 4,096-state cap.
TEST(DfaMinimize, LongChainAtTheCap) {
    constexpr uint32_t n = 4096;
    constexpr uint32_t stride = 64;
    std::vector<uint32_t> t1(static_cast<size_t>(n) * stride);
    std::vector<uint8_t> accepting(n, 0);
    accepting[n - 1] = 1;
    for (uint32_t s = 0; s < n; ++s) {
        for (uint32_t c = 0; c < stride; ++c) t1[s * stride + c] = c == 0 ? std::min(s + 1, n - 1) : s;
    }
    Minimized m = minimize(t1, t1, accepting, stride);
    EXPECT_EQ(m.count, n);
    // A second copy of the chain, each state equivalent to its twin.
    std::vector<uint32_t> doubled(static_cast<size_t>(2 * n) * stride);
    std::vector<uint8_t> doubled_accepting(2 * n, 0);
    for (uint32_t s = 0; s < 2 * n; ++s) {
        doubled_accepting[s] = accepting[s % n];
        for (uint32_t c = 0; c < stride; ++c) doubled[s * stride + c] = t1[(s % n) * stride + c] + (s >= n ? n : 0);
    }
    Minimized d = minimize(doubled, doubled, doubled_accepting, stride);
    EXPECT_EQ(d.count, n);
    EXPECT_EQ(d.map[n + 7], 7u);
}

}  // namespace
}  // namespace prask
