// The strategy cost model of the engine build: byte statistics of typical text,
// byte-set plans, byte equivalence classes, the Markov estimate of how often a
// small DFA sits in a matching state, and the fitted cost of each way of
// running a pattern. Pure functions of their inputs: no allocation, no error.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "pattern/forms/byte_set.h"
#include "pattern/forms/compiled_forms.h"

namespace prask {

// A byte set prepared for searching: its expected frequency and its
// single-byte or range form.
struct ByteSetPlan {
    struct Range {
        uint8_t lo = 0;
        uint8_t hi = 0;
    };
    ByteSet set;
    // Low half: weight, the summed frequencies of the members (each at least 1,
    // capped at 65,535); high half: spacing = 65,535 / weight, the expected
    // distance between two member bytes. An empty set scores 0xFFFF0000.
    uint32_t score = 0;
    uint16_t single = 0;  // 0x100 + the byte when the set has exactly one member
    std::array<Range, 8> ranges{};
    uint8_t range_count = 0;  // 0: one member, or more than eight runs

    uint16_t weight() const { return static_cast<uint16_t>(score & 0xFFFF); }
    uint16_t spacing() const { return static_cast<uint16_t>(score >> 16); }
};

ByteSetPlan makeByteSetPlan(const ByteSet& set);

// Byte equivalence classes: bytes of one class lie inside or outside every
// byte set alike. representative[c] is the highest byte of class c.
struct ByteClassMap {
    uint16_t count = 1;
    std::array<uint8_t, 256> class_of{};
    std::array<uint8_t, 256> representative{};
};

// Refines the partition by every ByteClass state's set in order (stopping at
// 256 classes); with split_word, also by the ASCII word bytes.
ByteClassMap buildByteClasses(std::span<const NfaState> states, bool split_word);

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
struct FilterBenefit {
    double match_rate = 0;  // r
    double p64 = 0;         // a 64-byte block may hold a match
    double p4096 = 0;
    double block_overhead = 0;  // 17,430 per filter DFA
    double chunk_overhead = 0;  // 11,600 per filter DFA
    uint32_t strategy_cost = 0;
    bool block_mode = false;
    bool chunk_mode = false;
};

FilterBenefit filterBenefit(std::span<const SmallDfa> filters, uint32_t strategy_cost, bool chunk_allowed);

}  // namespace prask
