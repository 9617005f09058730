// The own engine's compiled form of one pattern, and its build.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "pattern/forms/bitstream_program.h"
#include "pattern/forms/byte_classes.h"
#include "pattern/forms/compiled_forms.h"
#include "pattern/forms/dfa_forms.h"
#include "pattern/forms/lazy_dfa_program.h"
#include "pattern/forms/nfa.h"
#include "pattern/strategy_record.h"

namespace prask {

// The match-bounds programs (where a match starts and ends); defined with their
// builder.
struct BoundsRecord;

// Read-only once built; searches share it. The prefilter and the needles point
// into the engine's own strings, so an engine stays where it was built.
struct PatternEngine {
    PatternEngine() = default;
    PatternEngine(const PatternEngine&) = delete;
    PatternEngine& operator=(const PatternEngine&) = delete;

    ClassRunRecord class_run;  // every match contains (exact: is) a run of one class
    // A hit of an exact prefilter (confirm clear) is a match; a miss of any
    // prefilter rules the text out.
    LiteralSet prefilter;
    std::string line_start_text;        // '\n' and the prefix of a line-anchored pattern
    std::string required_literal;       // every match contains it (may be empty)
    std::vector<std::string> literals;  // every match contains one of them (may be empty)
    std::vector<std::string> exact_literals;  // the pattern is exactly their alternation
    NeedleRecord needle;       // the caseless needle, else the required literal
    ByteSetPlan first_bytes;   // what a match can begin with
    std::shared_ptr<const BoundsRecord> bounds_dfa;  // none when the pattern gets no match-bounds programs
    NfaProgram nfa;            // state 0 is the Match state; nfa.start the start state
    std::string caseless_text;
    // At most one automaton: the dense DFA made ahead of time, else what the
    // line lazy DFA builds its states from on demand (nfa points into `nfa`).
    // Neither for text anchors, which the DFAs do not know.
    std::optional<DenseDfa> dense_dfa;
    std::optional<LazyDfaProgram> lazy_dfa;
    StrategyRecord strategy;
    // The chosen bit-parallel program, lowered for the bitstream runner; present
    // only when the strategy stage chose it.
    std::optional<BitstreamProgram> bitstream_program;
    NeedleRecord line_start_needle;

    bool matches_empty = false;   // an empty line matches
    bool always_matches = false;  // every input matches
    bool empty_at_line_start = false;  // an empty match holds at the start of every line
    bool multi_line = false;
    bool matches_stay_in_lines = true;  // no match holds a '\n'
    // Some NFA step takes a '\n', so a search of a whole text may find a match
    // that holds one (a search line by line never offers it one).
    bool steps_over_line_feed = false;
    bool assertion_free = false;  // only byte classes, splits and the Match state
    bool boundary_free = false;   // no answer depends on where a text or line begins or ends
    bool line_context = false;    // line anchors hold inside a text (multi_line)
    bool strict_line_end = true;
    bool line_mode = false;
    bool rare_line_byte = false;
    bool unicode = false;
    bool line_anchored = false;  // every match starts at a line start
    bool plan_pairs = true;      // needles get byte-pair plans, here and in searches

    // What the prefilter's lists point into.
    std::vector<std::string_view> prefilter_list;
};

// The parse options the engine build hands to the parser.
struct EngineOptions {
    bool case_insensitive = false;
    bool multi_line = false;
    bool multi_line_soft = false;
    bool dot_all = false;
    bool unicode = false;
    bool whole_word = false;
    bool strip_cr = false;
    bool extended = false;
    // Tests only: run the bit-parallel program whenever the pattern's position
    // program compiles and lowers, whatever the cost model says.
    bool force_bit_program = false;
};

// Compiles one regex text. Errors: BadPattern from the parser, OutOfMemory, and
// Unsupported for a pattern whose NFA would exceed its budget; the matcher
// builder reports all of them as Unsupported.
Result<std::unique_ptr<PatternEngine>> buildEngine(std::string_view text, const EngineOptions& options);

}  // namespace prask
