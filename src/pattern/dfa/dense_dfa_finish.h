// Turning a complete byte DFA given as row tables over byte classes into the
// DenseDfa the dense scanners run: accepting states first, premultiplied
// entries, the start-state accelerator, reach masks and byte-indexed tables.
#pragma once

#include <cstdint>
#include <vector>

#include "common/error.h"
#include "pattern/forms/byte_classes.h"
#include "pattern/forms/dfa_forms.h"

namespace prask {

// Row tables of `count` u32 entries per state (ids, or kUnknownState); a row
// whose first entry is unknown belongs to a state never explored. T3 and
// match_masks may be empty.
struct DfaTables {
    std::vector<uint32_t> T1;
    std::vector<uint32_t> T3;
    std::vector<uint32_t> T2;
    std::vector<uint8_t> accepting;
    uint64_t state_count = 0;
    std::vector<uint64_t> match_masks;
};

struct DenseDfaParts {
    uint64_t empty_line_mask = 0;
    uint64_t step_count = 0;
    uint32_t state_count = 0;
    uint32_t start = 0;
    uint32_t word_start = 0;
    uint32_t dead = kUnknownState;
    bool matches_empty = false;
    bool dead_ends_search = false;
    bool word_context = false;
    bool ascii_only = false;
};

// The accelerator is kept for at most 8 escape bytes ('\n' not counted) that
// are rare together (spacing of at least 32); byte tables are made for at most
// kMaxByteTableStates states without accelerator, word context or dead-end
// search. The tables' storage moves into the result. Errors: OutOfMemory.
inline constexpr uint32_t kMaxByteTableStates = 80;
Result<DenseDfa> finishDenseDfa(const ByteClassMap& classes, DfaTables&& tables, DenseDfaParts parts);

}  // namespace prask
