// The exact shuffle table the engine build derives from a finished dense DFA
// with at most 15 non-accepting states, for the 16-lane shuffle scanner.
#pragma once

#include <optional>

#include "common/error.h"
#include "pattern/forms/dfa_forms.h"

namespace prask {

// Nothing for a word-context DFA, an accepting start, more than 15
// non-accepting explored states, or an explored state with an unknown entry.
Result<std::optional<ShuffleTableRecord>> makeShuffleTable(const DenseDfa& dfa);

}  // namespace prask
