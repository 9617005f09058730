// NFA programs: the Thompson automaton that every strategy other than a plain
// literal search runs. The compiler builds one array of fixed-size states;
// the lazy DFAs, the dense DFA build and the NFA simulation read it.
//
// The state record itself (NfaKind, NfaState) lives in compiled_forms.h with
// the other compiled forms. What the runtime reads of it:
//   ByteClass        bytes, next (the state after one byte of the set)
//   Split            next (preferred) and second
//   AssertStart/End  next, taken at the start / end of a line (of the scanned
//                    line for the line automata; at '\n' too in multi-line text)
//   AssertWord       next, taken when bit (2 * word_before + word_after) of mask
//   AssertTextStart/ next, taken at the start / end of the whole text (only in
//   AssertTextEnd    programs for the NFA simulation)
//   Match            nothing
#pragma once

#include <cstdint>
#include <vector>

#include "pattern/forms/byte_set.h"
#include "pattern/forms/compiled_forms.h"

namespace prask {

// State 0 of a compiled program is always its Match state; the others follow
// in creation order (children before the states that lead into them). A
// program with several Match states is a pattern set: each Match state stands
// for one pattern, numbered by its order among the Match states.
inline constexpr uint32_t kNfaMatchState = 0;

// Word-look masks as the parser emits them. Bit 0: non-word on both sides,
// bit 1: word after only, bit 2: word before only, bit 3: word on both sides.
inline constexpr uint8_t kWordBoundaryMask = 6;     // \b
inline constexpr uint8_t kNotWordBoundaryMask = 9;  // \B
inline constexpr uint8_t kWordStartMask = 2;        // \< and \b{start}
inline constexpr uint8_t kWordEndMask = 4;          // \> and \b{end}
inline constexpr uint8_t kWordStartHalfMask = 3;    // \b{start-half}
inline constexpr uint8_t kWordEndHalfMask = 5;      // \b{end-half}

// The program: its states and the state a match attempt starts from. It owns
// its states and is read-only while searching.
struct NfaProgram {
    std::vector<NfaState> states;
    uint32_t start = kNfaMatchState;
};

// Whether a word look with this mask holds between these two sides.
constexpr bool wordMaskAllows(uint8_t mask, bool word_before, bool word_after) {
    return (mask >> (static_cast<unsigned>(word_before) * 2 + static_cast<unsigned>(word_after))) & 1;
}

// Single states, for builders and hand-made programs.
constexpr NfaState nfaByteClass(const ByteSet& bytes, uint32_t next) {
    NfaState state;
    state.bytes = bytes;
    state.next = next;
    state.kind = NfaKind::ByteClass;
    return state;
}

constexpr NfaState nfaSplit(uint32_t first, uint32_t second) {
    NfaState state;
    state.next = first;
    state.second = second;
    state.kind = NfaKind::Split;
    return state;
}

// kind: one of AssertStart, AssertEnd, AssertTextStart, AssertTextEnd.
constexpr NfaState nfaAssert(NfaKind kind, uint32_t next) {
    NfaState state;
    state.next = next;
    state.kind = kind;
    return state;
}

constexpr NfaState nfaWordLook(uint8_t mask, uint32_t next) {
    NfaState state;
    state.next = next;
    state.mask = static_cast<uint8_t>(mask & 15);
    state.kind = NfaKind::AssertWord;
    return state;
}

constexpr NfaState nfaMatch() { return NfaState{}; }

}  // namespace prask
