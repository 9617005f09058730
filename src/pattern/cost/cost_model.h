// The strategy cost model of the engine build: byte statistics of typical text,
// the Markov estimate of how often a small DFA sits in a matching state, the
// fitted cost of each way of running a pattern and the benefit test of a line
// filter. Pure functions of their inputs: no allocation, no error.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "pattern/forms/dfa_forms.h"

namespace prask {

// A DFA of at most 16 states in the layout of the shuffle table: states
// first_match to state_count - 1 are matching; next[b][s] is the state after s
// on byte b.
struct SmallDfa {
    uint8_t state_count = 0;
    uint8_t first_match = 0;
    uint8_t start = 0;
    std::array<std::array<uint8_t, 16>, 256> next{};
};

enum class ByteModel : uint8_t { Uniform = 0, Text = 1 };

// The probability, averaged over the first 512 bytes of independent bytes
// drawn from the model, that the DFA is in a matching state.
double estimateMatchRate(const SmallDfa& dfa, ByteModel model);

// The probability of each byte under a model (the 256 values add up to 1).
double byteProbability(ByteModel model, uint8_t byte);

enum class CostKind : uint8_t { Automaton = 0, SelfDecidingScan = 1, ShuffleTable = 2, BitProgram = 3 };
enum class AutomatonKind : uint8_t { DenseDfa = 0, LazyDfa = 1, NfaSimulation = 2 };
enum class ScanKind : uint8_t { ClassRunRanges = 0, ClassRunNibbles = 1, SingleNeedle = 2, ManyLiterals = 3 };

// One candidate strategy; `kind` selects the fields that are read.
struct CostQuery {
    CostKind kind = CostKind::Automaton;
    // Automaton
    uint16_t skip_spacing = 0;  // spacing of the start-state accelerator, 0: none
    AutomatonKind automaton = AutomatonKind::DenseDfa;
    bool line_anchored = false;
    // SelfDecidingScan
    ScanKind run_kind = ScanKind::ClassRunRanges;
    // ShuffleTable
    uint64_t table_bytes = 0;
    uint8_t width = 0;
    bool two_tables = false;
    // BitProgram
    uint64_t footprint = 0;
    uint8_t op_count = 0;
};

// Compared on primary first, secondary on ties; the lower wins.
struct StrategyCost {
    uint32_t primary = 0;
    uint32_t secondary = 0;
    friend constexpr bool operator==(const StrategyCost&, const StrategyCost&) = default;
};

StrategyCost strategyCost(const CostQuery& query);

// Rounded half away from zero; 4,294,967,295 or more gives 0xFFFFFFFF, a
// negative value 0.
uint32_t roundCost(double x);

// Whether one or two filter DFAs in front of a strategy of primary cost x pay
// off, per 64-byte block or per 4,096-byte chunk.
FilterBenefit filterBenefit(std::span<const SmallDfa> filters, uint32_t strategy_cost, bool chunk_allowed);

}  // namespace prask
