// A DFA over code point classes, the middle form of the Unicode DFA route
// (codepoint_dfa_build.h makes it from a pattern, utf8_dfa_expand.h turns it
// into bytes), with the class partition it reads and the work both steps count.
#pragma once

#include <cstdint>
#include <vector>

#include "pattern/forms/dfa_forms.h"

namespace prask {

// Total work (closure edges, table cells, trie and product steps) a Unicode DFA build may spend before it gives
// up with TooLarge: the state and class caps alone would allow gigabytes of tables.
inline constexpr uint64_t kDfaBuildWorkBudget = 16'000'000;

// A DFA over code point classes. T1[s * stride + c] is the state after a code point of class c that more input
// follows; T2 the state after the last code point of the input. fail1 / fail2 are where T1 / T2 fall back to
// (the empty state when the search ends at the dead state, else the restart states); invalid UTF-8 goes to fail1.
struct CodepointDfa {
    std::vector<uint32_t> T1;
    std::vector<uint32_t> T2;
    std::vector<uint8_t> accepting;
    uint32_t state_count = 0;
    uint32_t start = 0;
    uint32_t fail1 = 0;
    uint32_t fail2 = 0;
    uint32_t empty = kUnknownState;  // the state of the empty NFA state set, if any
    uint16_t stride = 0;             // the number of code point classes
    bool matches_empty = false;
};

// Disjoint code point ranges (first in the low 32 bits, last inclusive in the high 32) and their classes.
struct ClassPartition {
    std::vector<uint64_t> ranges;
    std::vector<uint16_t> classes;
    uint16_t count = 0;
};

constexpr uint64_t partitionRange(uint32_t first, uint32_t last) { return uint64_t{first} | uint64_t{last} << 32; }

struct DfaBuildStats {
    uint64_t closure_work = 0;  // edges looked at by the determinization
    uint64_t work = 0;          // everything counted against kDfaBuildWorkBudget
    uint64_t product_bound = 0;
    uint64_t product_keys = 0;
    uint32_t trie_states = 0;
    uint32_t codepoint_states = 0;
    uint32_t product_states = 0;
    uint32_t class_sets = 0;
    uint32_t range_sets = 0;  // interned by the code-point NFA
    uint32_t segments = 0;    // of the class partition
    uint16_t codepoint_classes = 0;
    uint16_t skipped_classes = 0;
};

}  // namespace prask
