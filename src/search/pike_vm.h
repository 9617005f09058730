// The NFA simulation: runs an NFA program breadth-first, one thread per NFA
// state, over a line or a buffer, and always decides whether a match exists.
// Thread lists are deduplicated with generation marks rather than cleared
// sets. Look states are resolved from where the position lies (line and text
// boundaries) and what characters surround it.
#pragma once

#include <cstdint>
#include <memory_resource>
#include <span>
#include <string_view>
#include <vector>

#include "pattern/forms/byte_classes.h"
#include "pattern/forms/compiled_forms.h"
#include "search/char_context.h"

namespace prask {

// The fields of a compiled matcher that the simulation reads.
struct NfaMatchProgram {
    std::span<const NfaState> nfa;
    uint32_t start_nfa = 0;
    bool always_matches = false;
    bool multi_line = false;               // line anchors also hold at '\n' inside the text
    bool final_newline_ends_text = false;  // a final '\n' ends the last line and begins no empty one
    bool unicode_word = false;             // word looks decode UTF-8
    bool word_looks = true;                // clear: no word look, so no character context is read
    bool no_restart = false;               // outside multi_line: one attempt, at position 0
    bool restart_everywhere = false;
    ByteSetPlan restart_set;  // bytes at which an attempt can start; empty: not computed
};

struct PositionContext {
    bool at_line_start = false;
    bool at_line_end = false;
    bool at_text_start = false;
    bool at_text_end = false;
};

struct NfaThreadList {
    std::pmr::vector<uint32_t> states;  // room for every NFA state
    uint32_t count = 0;
};

// The simulation's part of a search scratch: reused by every call on one
// thread, never shared. Its lists come from one memory resource.
struct NfaScratch {
    explicit NfaScratch(std::pmr::memory_resource* memory = std::pmr::get_default_resource())
        : current_list{std::pmr::vector<uint32_t>(memory)},
          next_list{std::pmr::vector<uint32_t>(memory)},
          marks(memory),
          starts(memory),
          next_starts(memory),
          pending(memory) {}

    NfaThreadList current_list;
    NfaThreadList next_list;
    std::pmr::vector<uint32_t> marks;  // generation at which each state was last added
    std::pmr::vector<uint64_t> starts;       // match start per thread of current_list, for callers that track them
    std::pmr::vector<uint64_t> next_starts;  // the same for next_list
    std::pmr::vector<uint32_t> pending;      // addNfaThread's work stack
    uint32_t generation = 0;

    // Sizes the lists for a program of this many states.
    void prepare(uint64_t nfa_count, bool track_starts = false);
    // The generation of a new list. When the counter wraps, every mark is
    // cleared and counting restarts at 1, so no stale mark can equal it.
    uint32_t nextGeneration();
};

struct ThreadContext {
    std::span<const NfaState> nfa;
    NfaThreadList* target = nullptr;
    std::pmr::vector<uint32_t>* marks = nullptr;
    std::pmr::vector<uint64_t>* starts = nullptr;  // the target's start array, or none
    uint64_t start_position = 0;
    uint32_t generation = 0;
    std::pmr::vector<uint32_t>* pending = nullptr;  // room for every NFA state and one more
    PositionContext position;
    CharContext chars;
};

// Adds the state and every state reachable from it without consuming a byte
// to the target list, a Split's first target (and all it leads to) before its
// second; true when a Match state was reached, and then nothing of lower
// priority is added. Works on an explicit stack, so epsilon chains of any
// length are fine.
bool addNfaThread(const ThreadContext& context, uint32_t nfa_state);

// Whether the text holds a match; dispatches on the program's flags.
bool matchLineNfa(const NfaMatchProgram& program, NfaScratch& scratch, std::string_view text);
// With a new attempt at every position.
bool matchLineNfaRestarting(const NfaMatchProgram& program, NfaScratch& scratch, std::string_view text);
// As matchLineNfaRestarting, with line anchors at '\n' inside the text.
bool matchLineNfaMultiLine(const NfaMatchProgram& program, NfaScratch& scratch, std::string_view text);

}  // namespace prask
