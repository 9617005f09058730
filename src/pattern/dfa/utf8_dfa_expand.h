// The byte DFA of a DFA over code point classes: a trie of the UTF-8 sequences of every class, the product of the
// code-point DFA with that trie, minimised and finished as a DenseDfa. Invalid UTF-8 never makes the byte DFA
// stick: a byte that cannot continue the current code point fails it, and is read again as a new start.
#pragma once

#include <cstdint>

#include "common/error.h"
#include "pattern/dfa/codepoint_dfa.h"
#include "pattern/forms/dfa_forms.h"

namespace prask {

// Both the trie and the product stop at this many states.
inline constexpr uint32_t kMaxExpansionStates = 4096;

// The byte DFA of `dfa`. `stats.work` on entry is the work spent so far. Errors: TooLarge (a cap or the work
// budget), Malformed (sequences that do not form a trie; not with a valid partition), OutOfMemory.
Result<DenseDfa> expandUtf8Dfa(const CodepointDfa& dfa, const ClassPartition& partition, bool dead_ends_search,
                               DfaBuildStats& stats);

}  // namespace prask
