// Reading a finished dense DFA by plain state ids, for the builders that
// derive smaller automata from it (the shuffle table and the line filter).
#pragma once

#include <cstddef>
#include <cstdint>

#include "pattern/forms/dfa_forms.h"

namespace prask {

// Table entries are state ids times the class count; accepting states come first.
struct PlainView {
    const DenseDfa& dfa;

    uint32_t id(uint32_t value) const { return value / dfa.count; }
    bool accepts(uint32_t value) const { return value < dfa.match_limit; }
    uint32_t t1(uint32_t s, unsigned c) const { return dfa.T1[static_cast<size_t>(s) * dfa.count + c]; }
    uint32_t t2(uint32_t s, unsigned c) const { return dfa.T2[static_cast<size_t>(s) * dfa.count + c]; }
    bool known(uint32_t s) const { return t1(s, 0) != kUnknownState; }
};

}  // namespace prask
