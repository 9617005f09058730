// What the line lazy DFA runs, as the pattern compiler leaves it: the NFA
// program with its byte classes and flags, and the skip set of its start
// state. Read-only once built; threads share it.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "pattern/byte_set.h"
#include "pattern/compiled_forms.h"
#include "pattern/cost_model.h"

namespace prask {

// The bytes that can move an automaton away from its start state. Every byte
// outside the set leaves the start state as it is, whatever follows the byte,
// so a scan at the start state may jump to the next byte of the set.
struct SkipSet {
    struct Range {
        uint8_t lo = 0;
        uint8_t hi = 0;
    };
    ByteSet bits;
    uint32_t score = 0;  // the compiler's figure; prefilters use a set only from 262,144 on
    uint8_t single_byte = 0;
    bool is_single = false;  // the set is exactly single_byte
    std::array<Range, 8> ranges{};
    uint8_t range_count = 0;  // 0: more than eight runs (or none); test the bitmap

    bool empty() const { return bits.empty(); }
};

// The skip set of a byte set: its single-byte and range forms filled in, the
// score left at 0.
inline SkipSet makeSkipSet(const ByteSet& bits) {
    SkipSet set;
    set.bits = bits;
    if (bits.count() == 1) {
        forEachByteRun(bits, [&](uint8_t lo, uint8_t) {
            set.single_byte = lo;
            return false;
        });
        set.is_single = true;
    }
    unsigned runs = 0;
    forEachByteRun(bits, [&](uint8_t lo, uint8_t hi) {
        if (runs < set.ranges.size()) set.ranges[runs] = {lo, hi};
        ++runs;
        return true;
    });
    set.range_count = runs <= set.ranges.size() ? static_cast<uint8_t>(runs) : 0;
    return set;
}

struct LazyDfaProgram {
    std::span<const NfaState> nfa;  // no AssertTextStart / AssertTextEnd states
    SkipSet skip_set;
    bool has_skip_set = false;
    uint32_t start_nfa = 0;
    ByteClassMap classes;     // split by the word bytes when word_look is set
    bool anchored = false;    // matches begin only at the first byte of a line
    bool word_look = false;   // the program holds word looks
    bool high_byte_gives_up = false;  // word looks need Unicode words: lines with bytes >= 0x80 stay undecided
};

}  // namespace prask
