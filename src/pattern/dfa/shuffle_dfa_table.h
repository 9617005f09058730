// Folding a small byte DFA into a 16-column shuffle table through a grouping
// of its states (at most 16 groups) that is a true quotient of the DFA.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "pattern/forms/dfa_forms.h"

namespace prask {

// A DFA with u16 rows of class_count successors per state.
struct SmallByteDfa {
    std::span<const uint16_t> rows;
    std::span<const uint8_t> accepting;
    uint16_t state_count = 0;
    uint16_t class_count = 0;
    uint16_t start = 0;
    const std::array<uint8_t, 256>* class_of = nullptr;
};

// groups[s] < group_count (2 to 16) for every state. A group accepts when one
// of its states does; non-accepting groups are renumbered first, in group
// order. Declines (nothing) when every group or none accepts, the start's
// group accepts, two states of one group disagree on a successor group, or a
// group has no state.
std::optional<ShuffleDfaTable> buildShuffleDfa(const SmallByteDfa& dfa, std::span<const uint8_t> groups,
                                               uint8_t group_count);

}  // namespace prask
