// Code point ranges: the unit in which Unicode classes are built, stored and searched.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

namespace prask {

inline constexpr uint32_t kMaxCodePoint = 0x10FFFF;

// An inclusive range {lo, hi}. Only the low 21 bits are significant. A range list is sorted by lo and no two of
// its ranges overlap or touch (each lo is greater than the previous hi + 1).
struct CodePointRange {
    uint32_t lo;
    uint32_t hi;

    friend constexpr bool operator==(const CodePointRange&, const CodePointRange&) = default;
};

// Whether a sorted, disjoint range list holds the code point. Bisection: O(log n).
constexpr bool rangesContain(std::span<const CodePointRange> ranges, uint32_t code_point) {
    // The first range that ends at or after the code point is the only one that can hold it.
    auto it = std::lower_bound(ranges.begin(), ranges.end(), code_point,
                               [](const CodePointRange& range, uint32_t cp) { return range.hi < cp; });
    return it != ranges.end() && it->lo <= code_point;
}

}  // namespace prask
