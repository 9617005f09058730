// Minimisation of a DFA given as row tables: states with equal futures in every
// table and the same accepting flag are merged, and the tables are compacted in
// place.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "common/error.h"

namespace prask {

// Each table holds state_count rows of `stride` u32 entries: a state id below
// state_count, or kUnknownState (0xFFFFFFFF), which is kept and counts as a
// value of its own. The partition is the coarsest one that Moore's refinement
// reaches, with states renumbered by the order of their first member; each
// merged row is the row of that first member. When nothing merges the tables
// and `accepting` are left untouched. `map` receives old id -> new id.
// Returns the new state count. Errors: OutOfMemory.
Result<uint32_t> minimizeDfa(uint32_t state_count, uint32_t stride, std::span<std::vector<uint32_t>* const> tables,
                             std::vector<uint8_t>& accepting, std::vector<uint32_t>& map);

}  // namespace prask
