// What the line lazy DFA runs, as the pattern compiler leaves it: the NFA
// program with its byte classes and flags, and the skip set of its start
// state. Read-only once built; threads share it.
#pragma once

#include <cstdint>
#include <span>

#include "pattern/forms/byte_classes.h"
#include "pattern/forms/compiled_forms.h"

namespace prask {

struct LazyDfaProgram {
    std::span<const NfaState> nfa;  // no AssertTextStart / AssertTextEnd states
    // The bytes that can move the automaton away from its start state: every
    // other byte leaves it there, whatever follows, so a scan there may jump
    // to the next byte of the set.
    ByteSetPlan skip_set;
    bool has_skip_set = false;
    uint32_t start_nfa = 0;
    ByteClassMap classes;     // split by the word bytes when word_look is set
    bool anchored = false;    // matches begin only at the first byte of a line
    bool word_look = false;   // the program holds word looks
    bool high_byte_gives_up = false;  // word looks need Unicode words: lines with bytes >= 0x80 stay undecided
};

}  // namespace prask
