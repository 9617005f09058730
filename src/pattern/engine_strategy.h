// The automata of a pattern and the choice of how to run it: a dense DFA (from
// the code point route or by exploring the NFA ahead of time), else the record
// the runtime builds DFA states from; then the cost model picks among the
// automaton, a self-deciding scan, a shuffle table and a position program, and
// a line filter is added where it pays.
#pragma once

#include "common/error.h"
#include "pattern/pattern_engine.h"
#include "pattern/syntax/syntax_tree.h"

namespace prask {

// Past either limit the exploration gives up and the lazy record is kept.
inline constexpr uint32_t kMaxEagerStates = 4096;
inline constexpr uint64_t kMaxEagerSteps = 750000;

// Reads the class run, the prefilter and the engine flags; fills dense_dfa,
// lazy_dfa, strategy and, when the bit-parallel program is chosen,
// bitstream_program. force_bit_program (tests) chooses that program whenever
// it can be built, whatever the costs. Errors: OutOfMemory.
Error buildEngineStrategy(PatternEngine& engine, const SyntaxNode* root, bool force_bit_program);

}  // namespace prask
