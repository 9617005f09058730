// The runners of a finished DenseDfa: one line without word context, one line
// with word context, and a buffer of '\n'-separated lines. Read-only over the
// tables; no allocation, no failure. The DFA's explored states must have
// complete rows (unknown entries are never stepped to).
#pragma once

#include <string_view>

#include "pattern/forms/dfa_forms.h"
#include "search/match_verdict.h"

namespace prask {

// The whole text as one line (an empty text answers matches_empty).
bool matchLineDenseDfa(const DenseDfa& dfa, std::string_view text);

// The whole text as one line of a word-context DFA. With ascii_only, a byte of
// 0x80 or more leaves the answer undecided.
MatchVerdict matchDenseDfaWordStart(const DenseDfa& dfa, std::string_view text);

// Whether any line of the buffer matches. Lines end at '\n' or at the buffer
// end; an empty line (a '\n' at a line start) matches when matches_empty, and
// the empty rest after a final '\n' is no line. DFAs without word context.
bool scanLinesDenseDfa(const DenseDfa& dfa, std::string_view buffer);

}  // namespace prask
