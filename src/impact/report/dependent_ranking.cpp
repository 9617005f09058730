#include "impact/report/dependent_ranking.h"

#include <algorithm>
#include <array>
#include <new>
#include <vector>

namespace prask {

namespace {

constexpr unsigned kRanks = 8;

// The unreachable bit first, then the class.
constexpr unsigned rankingClass(const DependentRow& row) {
    return (row.str & 1u) + 2u * (row.gen & 1u) + 4u * (row.unreachable & 1u);
}

using RowIterator = std::span<DependentRow>::iterator;

// A stable partition by rotations: O(n log n) moves and no buffer, where
// std::stable_partition and std::stable_sort may take one from the heap.
template <typename Predicate>
RowIterator partitionStably(RowIterator first, RowIterator last, Predicate holds) {
    auto size = last - first;
    if (size == 0) return first;
    if (size == 1) return holds(*first) ? last : first;
    RowIterator middle = first + size / 2;
    RowIterator left_end = partitionStably(first, middle, holds);
    RowIterator right_end = partitionStably(middle, last, holds);
    return std::rotate(left_end, middle, right_end);
}

// One pass into a buffer: rows of a common name run to tens of thousands.
void placeByClass(std::span<DependentRow> rows) {
    std::vector<DependentRow> sorted(rows.size());
    std::array<size_t, kRanks> next{};  // where each rank's next row goes
    for (const DependentRow& row : rows) {
        if (rankingClass(row) + 1 < kRanks) ++next[rankingClass(row) + 1];
    }
    for (size_t cls = 1; cls < next.size(); ++cls) next[cls] += next[cls - 1];
    for (const DependentRow& row : rows) sorted[next[rankingClass(row)]++] = row;
    std::copy(sorted.begin(), sorted.end(), rows.begin());
}

}  // namespace

bool compareDependentRows(const DependentRow& a, const DependentRow& b) { return rankingClass(a) < rankingClass(b); }

void sortDependentRows(std::span<DependentRow> rows) {
    try {
        placeByClass(rows);
        return;
    } catch (const std::bad_alloc&) {
        // The rotations below need no memory.
    }
    RowIterator rest = rows.begin();
    for (unsigned cls = 0; cls + 1 < kRanks; ++cls) {
        rest = partitionStably(rest, rows.end(), [cls](const DependentRow& row) { return rankingClass(row) == cls; });
    }
}

}  // namespace prask
