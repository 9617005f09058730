// Simple case folding of Unicode 16.0 (CaseFolding.txt, statuses C and S), arranged as orbits: the code points
// that fold to one code point, together with it, form an orbit, and every member lists all the others (K lists
// k and U+212A; U+03A3 lists U+03C2 and U+03C3).
#pragma once

#include <cstdint>
#include <span>

namespace prask {

struct SimpleCaseFoldEntry {
    uint32_t code_point;
    uint32_t other_count;  // 1 to 3
    uint32_t others[3];    // ascending; unused slots are 0

    constexpr std::span<const uint32_t> otherMembers() const { return {others, other_count}; }
};

// Every code point that has a simple case variant, ascending (2,938 in Unicode 16.0). Adding the variants of a
// class walks this table and tests each entry against the class.
std::span<const SimpleCaseFoldEntry> simpleCaseFoldTable();

// The other members of the code point's orbit; empty when it has no simple case variant. Bisection.
std::span<const uint32_t> lookupSimpleCaseFold(uint32_t code_point);

}  // namespace prask
