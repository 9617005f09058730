// Which way of running a pattern the engine build chose, and what it made
// for it: the candidates priced by the cost model, the winner's tables and the
// optional line filter in front of it.
#pragma once

#include <cstdint>
#include <optional>

#include "pattern/cost/cost_model.h"
#include "pattern/forms/dfa_forms.h"
#include "pattern/position/bit_program_record.h"

namespace prask {

// Numbered apart from CostKind: this is what runs, not what was priced.
enum class StrategyChoice : uint8_t { SelfDecidingScan = 0, Automaton = 1, ShuffleTable = 2, BitProgram = 3 };

struct StrategyRecord {
    std::optional<FilterSet> filter_set;
    std::optional<ShuffleTableRecord> shuffle_table;  // only when it won
    std::optional<BitProgramRecord> bit_program;      // only when it won
    StrategyCost chosen_cost;
    StrategyCost automaton_cost;
    uint16_t accelerator_weight = 0;  // of the automaton's start-state accelerator
    uint16_t accelerator_spacing = 0;
    bool has_accelerator = false;
    StrategyChoice chosen = StrategyChoice::Automaton;
    AutomatonKind automaton = AutomatonKind::NfaSimulation;
};

}  // namespace prask
