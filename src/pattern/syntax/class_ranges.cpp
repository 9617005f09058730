/*
 * Performs set arithmetic on lists of code point ranges and turns a finished list into a syntax
 * node. Lists may arrive unsorted and overlapping, so the operations that depend on order first
 * sort and merge them; after that the ranges ascend and have at least one code point between
 * neighbours, which lets complement and intersection work in one forward pass. Adding ranges or
 * case variants can break that order again, and the final step normalizes once more before it
 * chooses the node kind.
 */
#include "pattern/syntax/class_ranges.h"

#include <algorithm>

#include "pattern/unicode/case_folding.h"

namespace prask {

void normalizeRanges(RangeBuilder& ranges) {
    std::stable_sort(ranges.begin(), ranges.end(), [](const CodePointRange& a, const CodePointRange& b) {
        return a.lo != b.lo ? a.lo < b.lo : a.hi < b.hi;
    });
    size_t out = 0;
    for (const CodePointRange& range : ranges) {
        // The + 1 joins ranges that only touch: a-c and d-f become a-f. Writing in place works
        // because `out` never passes the range being read.
        if (out > 0 && range.lo <= ranges[out - 1].hi + 1) {
            ranges[out - 1].hi = std::max(ranges[out - 1].hi, range.hi);
        } else {
            ranges[out++] = range;
        }
    }
    ranges.resize(out);
}

void addByteSetRanges(RangeBuilder& ranges, const ByteSet& set) {
    forEachByteRun(set, [&](uint8_t first, uint8_t last) {
        ranges.push_back({first, last});
        return true;
    });
}

void removeCodePoint(RangeBuilder& ranges, uint32_t code_point) {
    normalizeRanges(ranges);
    auto it = std::find_if(ranges.begin(), ranges.end(),
                           [&](const CodePointRange& r) { return r.lo <= code_point && code_point <= r.hi; });
    if (it == ranges.end()) return;
    // A copy, because the split below shortens `it` before it needs the old upper end.
    CodePointRange range = *it;
    if (range.lo == range.hi) {
        ranges.erase(it);
    } else if (range.lo == code_point) {
        it->lo = code_point + 1;
    } else if (range.hi == code_point) {
        it->hi = code_point - 1;
    } else {
        it->hi = code_point - 1;
        ranges.insert(it + 1, CodePointRange{code_point + 1, range.hi});
    }
}

void addSimpleCaseFolds(RangeBuilder& ranges) {
    normalizeRanges(ranges);
    // The table is ascending: each range takes the entries from its lo to its hi.
    const std::span<const SimpleCaseFoldEntry> table = simpleCaseFoldTable();
    // Collected apart, since pushing into `ranges` would invalidate the loop over it.
    std::vector<uint32_t> found;
    for (const CodePointRange& range : ranges) {
        auto it = std::lower_bound(table.begin(), table.end(), range.lo, [](const SimpleCaseFoldEntry& e, uint32_t cp) {
            return e.code_point < cp;
        });
        for (; it != table.end() && it->code_point <= range.hi; ++it) {
            for (uint32_t other : it->otherMembers()) found.push_back(other);
        }
    }
    for (uint32_t code_point : found) ranges.push_back({code_point, code_point});
}

void complementRanges(RangeBuilder& ranges) {
    normalizeRanges(ranges);
    RangeBuilder gaps;
    // The lowest code point not yet dealt with. For a-z the gaps are 0 to 0x60 and 0x7B to
    // U+10FFFF; an empty list gives the full range.
    uint32_t next = 0;
    for (const CodePointRange& range : ranges) {
        if (range.lo > next) gaps.push_back({next, range.lo - 1});
        next = range.hi + 1;
    }
    if (next <= kMaxCodePoint) gaps.push_back({next, kMaxCodePoint});
    ranges = std::move(gaps);
}

void intersectRanges(RangeBuilder& ranges, RangeBuilder other) {
    normalizeRanges(ranges);
    normalizeRanges(other);
    RangeBuilder both;
    size_t i = 0, j = 0;
    while (i < ranges.size() && j < other.size()) {
        uint32_t lo = std::max(ranges[i].lo, other[j].lo);
        uint32_t hi = std::min(ranges[i].hi, other[j].hi);
        if (lo <= hi) both.push_back({lo, hi});
        // The range that ends first cannot overlap anything further in the other list.
        if (ranges[i].hi < other[j].hi) {
            ++i;
        } else {
            ++j;
        }
    }
    ranges = std::move(both);
}

void finishClass(SyntaxArena& arena, RangeBuilder ranges, SyntaxNode& node) {
    normalizeRanges(ranges);
    // The list is sorted and merged, so the last range holds the highest member. An empty list
    // becomes a ByteClass without members.
    if (!ranges.empty() && ranges.back().hi >= 128) {
        node.kind = SyntaxKind::CodePointClass;
        node.ranges = arena.keep(std::move(ranges));
        return;
    }
    node.kind = SyntaxKind::ByteClass;
    node.bytes = {};
    for (const CodePointRange& range : ranges) node.bytes.insertRange(uint8_t(range.lo), uint8_t(range.hi));
}

}  // namespace prask
