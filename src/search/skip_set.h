// The jump over bytes that cannot move an automaton away from its start
// state: every automaton of the search runtime calls it while it sits there.
#pragma once

#include <cstdint>
#include <string_view>

#include "pattern/lazy_dfa_program.h"
#include "search/substring.h"

namespace prask {

// The first position at or after `from` whose byte belongs to the set; nothing
// when there is none (also when `from` is at or past the end).
Position skipToByteSet(const SkipSet& set, std::string_view data, uint64_t from);

}  // namespace prask
