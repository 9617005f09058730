// The finished byte automata that the engine build hands to the search
// runtime: the dense DFA (premultiplied u32 tables over byte classes), the
// shuffle table (an exact 16-column rewrite of a small DFA) and the line filter
// (one or two coarser 16-state DFAs that can prove a text holds no match).
// Builders fill them once; runners only read them, so threads share them.
// The names are the builder's; compiled_forms.h lists the runtime's names.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "pattern/forms/byte_classes.h"

namespace prask {

// A table entry whose successor was never computed.
inline constexpr uint32_t kUnknownState = 0xFFFFFFFF;

// Byte-indexed copies of T1 and T2 (256 entries per state, values state id x
// 256), so that a step needs no class lookup.
struct DenseByteTables {
    std::vector<uint32_t> T1;
    std::vector<uint32_t> T2;
    uint32_t start = 0;        // start x 256
    uint32_t match_limit = 0;  // accepting count x 256
};

// A complete byte DFA laid out for a scanner that tests one number per byte.
// States are numbered accepting first and every value is premultiplied by the
// row width `count`, so a step is one load (T1[s + class_of[b]]) and the match
// test one comparison (s < match_limit). Which table steps a byte:
//   T1  another byte of the line follows (word-context DFAs: a non-word byte);
//   T3  a word byte follows (word-context DFAs only, else empty);
//   T2  the byte is the last of the line.
struct DenseDfa {
    std::vector<uint32_t> T1;
    std::vector<uint32_t> T2;
    std::vector<uint64_t> accept_masks;  // patterns matched by each accepting state; empty without masks
    std::vector<uint64_t> reach_masks;   // patterns reachable from each state; empty without masks
    uint64_t empty_line_mask = 0;        // carried for the engine build
    std::vector<uint32_t> T3;
    uint64_t step_count = 0;  // carried for the engine build
    // The bytes that leave the start state: at the start state a scan jumps to
    // the next of them. Absent with word context or dead-end search.
    std::optional<ByteSetPlan> accelerator;
    std::optional<DenseByteTables> byte_tables;
    uint32_t state_count = 0;
    uint32_t match_limit = 0;  // accepting count x count
    uint32_t start = 0;
    uint32_t word_start = 0;        // start when the first byte is a word byte
    uint32_t dead = kUnknownState;  // the state no match is reachable from, or kUnknownState
    uint16_t count = 1;             // row width: the number of byte classes
    std::array<uint8_t, 256> class_of{};
    bool matches_empty = false;     // an empty line matches
    bool dead_ends_search = false;  // reaching `dead` ends the line: matches start at line starts only
    bool word_context = false;
    bool ascii_only = false;  // a line holding a byte of 0x80 or more is left undecided (word context)
};

// A DFA of at most 16 table states for one 16-byte shuffle per input byte:
// next[b * 16 + s] is the state after byte b in state s; lanes at or above
// state_count hold 0. States at or above accept_threshold accept.
struct ShuffleDfaTable {
    uint8_t state_count = 0;
    uint8_t accept_threshold = 0;
    uint8_t start = 0;
    alignas(16) std::array<uint8_t, 4096> next{};
};

// The exact shuffle rewrite of a dense DFA with at most 15 non-accepting
// states. table holds rows of `width` bytes, one per symbol: 256 rows, or 512
// with two_tables, where the symbol of a byte that ends its line (the last
// byte of the text, or one followed by '\n') is 256 + the byte. Column i of a
// row is the state that state i moves to. Every accepting state is the one
// absorbing state accept_id.
struct ShuffleTableRecord {
    std::vector<uint8_t> table;
    uint8_t width = 16;  // 16: the shuffle form; 32: rows of 32 states, stepped one byte at a time
    bool two_tables = false;
    uint8_t start = 0;
    uint8_t accept_id = 0;
    bool matches_empty = false;
    bool newline_resets = false;  // '\n' returns every non-accepting state to start
};

// The figures of the line filter's benefit test (filterBenefit, cost_model.h).
struct FilterBenefit {
    double match_rate = 0;  // r
    double p64 = 0;         // a 64-byte block may hold a match
    double p4096 = 0;
    double block_overhead = 0;  // 17,430 per filter DFA
    double chunk_overhead = 0;  // 11,600 per filter DFA
    uint32_t strategy_cost = 0;
    bool block_mode = false;
    bool chunk_mode = false;
};

// One or two filter DFAs. Over a text, a single filter proves "no match" when
// no state it reaches is accepting; with two, when at no byte both accept at
// once. block_mode: worth running on single lines; chunk_mode: worth running
// over a whole buffer of lines, which is only sound (and only ever set) when
// '\n' returns every state to the start.
struct FilterSet {
    FilterBenefit benefit;  // the figures of the benefit test, with block_mode and chunk_mode
    uint8_t table_count = 1;
    std::array<ShuffleDfaTable, 2> tables{};

    bool blockMode() const { return benefit.block_mode; }
    bool chunkMode() const { return benefit.chunk_mode; }
};

}  // namespace prask
