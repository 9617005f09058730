/*
 * Estimates what a way of matching costs and whether a filter in front of it pays off.
 * strategyCost turns the measures of a strategy into integer costs; filterBenefit weighs such a
 * cost against how often the filters let data through, which estimateMatchRate derives from
 * byteProbability.
 */
#include "pattern/cost/cost_model.h"

#include <algorithm>
#include <cmath>

#include "common/bytes.h"

namespace prask {

namespace {

// Relative weights, not probabilities: they sum to about 1,000,032, so byteProbability gives a
// space about 0.2 and a lower case letter about 0.022.
double textWeight(uint8_t b) {
    if (b == 0x09 || b == 0x0A || b == 0x0D) return 8900;
    if (b == 0x20) return 200000;
    if (b >= 0x80) return 0.8;
    if (isAsciiDigit(b)) return 1400;
    if (isAsciiUpper(b)) return 2300;
    if (isAsciiLower(b)) return 22100;
    if (b > 0x20 && b < 0x7F) return 3900;
    return 1;  // the other controls and DEL
}

double textWeightSum() {
    double sum = 0;
    for (unsigned b = 0; b < 256; ++b) sum += textWeight(static_cast<uint8_t>(b));
    return sum;
}

}  // namespace

double byteProbability(ByteModel model, uint8_t byte) {
    if (model == ByteModel::Uniform) return 1.0 / 256;
    static const double total = textWeightSum();
    return textWeight(byte) / total;
}

// Follows the probability of being in each state over 512 random bytes and returns the average
// share spent in matching states, those from first_match up. If one byte value leads to the only
// matching state and the others lead back, the uniform rate is 1/256.
double estimateMatchRate(const SmallDfa& dfa, ByteModel model) {
    unsigned n = std::min<unsigned>(dfa.state_count, 16);
    if (dfa.first_match >= n) return 0;
    std::array<std::array<double, 16>, 16> step{};
    for (unsigned b = 0; b < 256; ++b) {
        double p = byteProbability(model, static_cast<uint8_t>(b));
        for (unsigned s = 0; s < n; ++s) step[s][dfa.next[b][s] & 15] += p;
    }
    std::array<double, 16> v{};
    std::array<double, 16> total{};
    v[dfa.start & 15] = 1;
    for (int round = 0; round < 512; ++round) {
        std::array<double, 16> next{};
        for (unsigned s = 0; s < n; ++s) {
            if (v[s] == 0) continue;
            for (unsigned t = 0; t < 16; ++t) next[t] += v[s] * step[s][t];
        }
        v = next;
        for (unsigned s = 0; s < 16; ++s) total[s] += v[s];
    }
    double matching = 0;
    for (unsigned s = dfa.first_match; s < n; ++s) matching += total[s];
    return matching / 512;
}

uint32_t roundCost(double x) {
    // Written so that NaN also gives 0; the next test saturates, as converting a double beyond the
    // range is undefined.
    if (!(x > 0)) return 0;
    if (x >= 4294967295.0) return 0xFFFFFFFF;
    return static_cast<uint32_t>(std::round(x));
}

StrategyCost strategyCost(const CostQuery& query) {
    switch (query.kind) {
        case CostKind::Automaton: {
            static constexpr double kPerByte[] = {1.924, 12.297, 86.669, 0};
            double e = kPerByte[static_cast<size_t>(query.automaton) & 3];
            double f = e / 1.924;  // relative to the dense DFA
            double c = e;
            // The minimum lets a skip only lower the cost: for the dense DFA a spacing of 16 gives
            // 1.6235, stored as 16235, while 8 gives 3.165 and leaves 1.924.
            if (query.skip_spacing > 0) c = std::min(24.664 * f / query.skip_spacing + 0.082, c);
            if (query.line_anchored) c = std::min(f * 30.473 / 64 + 0.098, c);
            return {roundCost(c * 10000), 0};
        }
        case CostKind::SelfDecidingScan: {
            static constexpr uint32_t kScan[] = {3090, 2590, 740, 6090};
            return {kScan[static_cast<size_t>(query.run_kind) & 3], 0};
        }
        case CostKind::ShuffleTable: {
            double c = (query.width == 16 ? 0.848 : 0) + (query.two_tables ? 1.418 : 0);
            return {roundCost(c * 10000), roundCost(static_cast<double>(query.table_bytes) * 3.048)};
        }
        case CostKind::BitProgram: {
            double over = query.footprint > 832 ? static_cast<double>(query.footprint - 832) : 0;
            double c = over * 1.092 / 1024 + 0.514;
            return {roundCost(c * 10000), roundCost(query.op_count * 871.991)};
        }
    }
    return {};
}

FilterBenefit filterBenefit(std::span<const SmallDfa> filters, uint32_t strategy_cost, bool chunk_allowed) {
    FilterBenefit benefit;
    double r = 1;
    for (const SmallDfa& dfa : filters) {
        // A filter counts with its worse byte model, the set with its best filter. Without filters
        // r stays 1 and neither mode is chosen.
        r = std::min(r, std::max(estimateMatchRate(dfa, ByteModel::Uniform), estimateMatchRate(dfa, ByteModel::Text)));
    }
    double q = 1 - r;
    double t = filters.size() == 2 ? 2 : 1;
    double x = strategy_cost;
    benefit.match_rate = r;
    benefit.p64 = 1 - std::pow(q, 64);
    benefit.p4096 = 1 - std::pow(q, 4096);
    benefit.block_overhead = 17430 * t;
    benefit.chunk_overhead = 11600 * t;
    benefit.strategy_cost = strategy_cost;
    double unfiltered = x * 1293 / 481;
    // With one filter, r = 1/256 and a cost of 19240, unfiltered is 51720 and p64 about 0.22, so
    // the filtered side is about 28890 and block mode pays. p4096 is almost 1, so chunk mode does
    // not.
    benefit.block_mode = unfiltered > unfiltered * benefit.p64 + benefit.block_overhead;
    benefit.chunk_mode = chunk_allowed && x > benefit.p4096 * x + benefit.chunk_overhead;
    return benefit;
}

}  // namespace prask
