// The match-bounds programs: what the bounds-finding lazy DFA of the search
// runtime runs to report where a match lies. The forward program (the
// engine's own NFA) finds where the leftmost-first match ends; the reversed
// program, started at the forward Match state and fed the text backwards from
// that end, reaches its Match state exactly where a forward match can begin.
//
// Look states of both programs are tested on absolute positions of the text:
// AssertStart holds at position 0 and AssertEnd at its end, whichever way the
// program runs. The runtime reads a program as:
//   leftmost_first     = forward (a match cuts lower-priority threads; the
//                        reversed program keeps every thread, so the scan back
//                        sees the leftmost start)
//   word_look          = word_context
//   high_byte_gives_up = word_context && unicode
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "common/error.h"
#include "pattern/forms/byte_classes.h"
#include "pattern/forms/compiled_forms.h"

namespace prask {

struct BoundsProgram {
    std::span<const NfaState> states;
    const ByteClassMap* byte_classes = nullptr;  // the record's map, shared by both directions
    uint32_t start = 0;
    bool forward = false;
    bool word_context = false;  // the forward NFA holds a word look
    bool unicode = false;       // word looks decode UTF-8
};

// Built once with its engine and never moved (the programs point into it).
struct BoundsRecord {
    std::vector<NfaState> reverse_states;
    uint32_t reverse_start = 0;  // the forward Match state
    uint32_t reverse_match = 0;  // the reversed program's Match state
    BoundsProgram forward_program;  // over the engine's states, borrowed
    BoundsProgram reverse_program;  // over reverse_states
    ByteClassMap byte_classes;      // of the forward NFA, not split by word bytes
    bool word_context = false;
    bool unicode = false;
};

struct ReversedNfa {
    std::vector<NfaState> states;
    uint32_t match = 0;
};

// The reversed program of a forward NFA started at `start`. Forward state i
// keeps index i and becomes a Split fanning out over the states that led into
// it; every ByteClass and look state gets a reversed copy that leads back to
// the state it came from. May throw std::bad_alloc.
ReversedNfa reverseNfa(std::span<const NfaState> states, uint32_t start);

// Whether an engine gets a record: its matches are not already delimited by
// an exact literal alternation or an exact class run, its line anchors never
// need line feeds inside the text (line_context), and its NFA holds exactly
// one Match state and no text anchor.
bool wantsBoundsRecord(std::span<const NfaState> states, bool exact_literals, const ClassRunRecord& class_run,
                       bool line_context);

// The record over the engine's states (which must outlive it). Error:
// OutOfMemory.
Result<std::unique_ptr<BoundsRecord>> buildBoundsRecord(std::span<const NfaState> states, uint32_t start,
                                                        bool unicode);

}  // namespace prask
