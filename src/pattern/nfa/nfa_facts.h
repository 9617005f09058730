// Facts of an NFA program read by walks that consume no byte.
#pragma once

#include "pattern/forms/byte_set.h"
#include "pattern/forms/nfa.h"

namespace prask {

struct NfaFacts {
    bool always_matches = false;  // Match is reached through splits and end-of-line looks only
    bool matches_empty = false;   // an empty line matches
    bool empty_at_line_start = false;  // Match is reached through splits and line-start looks only
    bool assertion_free = false;  // only byte classes, splits and Match states
    bool has_text_anchor = false;
    bool has_line_anchor = false;
    bool has_word_look = false;
    ByteSet first_bytes;  // what a match can begin with
};

NfaFacts computeNfaFacts(const NfaProgram& program);

}  // namespace prask
