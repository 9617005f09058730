// Byte sets prepared for the scanners: a set's expected frequency in typical
// text with its single-byte or range form, and the byte equivalence classes of
// an NFA program, which the DFAs index their tables by.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "pattern/forms/byte_set.h"
#include "pattern/forms/compiled_forms.h"

namespace prask {

// A byte set prepared for searching: its expected frequency and its
// single-byte or range form.
struct ByteSetPlan {
    struct Range {
        uint8_t lo = 0;
        uint8_t hi = 0;
    };
    ByteSet set;
    // Low half: weight, the summed frequencies of the members (each at least 1,
    // capped at 65,535); high half: spacing = 65,535 / weight, the expected
    // distance between two member bytes. An empty set scores 0xFFFF0000.
    uint32_t score = 0;
    uint16_t single = 0;  // 0x100 + the byte when the set has exactly one member
    std::array<Range, 8> ranges{};
    uint8_t range_count = 0;  // 0: one member, or more than eight runs

    uint16_t weight() const { return static_cast<uint16_t>(score & 0xFFFF); }
    uint16_t spacing() const { return static_cast<uint16_t>(score >> 16); }
};

ByteSetPlan makeByteSetPlan(const ByteSet& set);

// Byte equivalence classes: bytes of one class lie inside or outside every
// byte set alike. representative[c] is the highest byte of class c.
struct ByteClassMap {
    uint16_t count = 1;
    std::array<uint8_t, 256> class_of{};
    std::array<uint8_t, 256> representative{};
};

// Refines the partition by every ByteClass state's set in order (stopping at
// 256 classes); with split_word, also by the ASCII word bytes.
ByteClassMap buildByteClasses(std::span<const NfaState> states, bool split_word);

}  // namespace prask
