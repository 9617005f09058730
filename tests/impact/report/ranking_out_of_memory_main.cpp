// The dependent ranking where the heap gives no buffer: the rows come out as
// a stable sort by class puts them, the same as with the buffer.
#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#include "impact/report/dependent_ranking.h"
#include "support/failing_new.h"

int main() {
    using namespace prask;
    std::mt19937 random(3203);
    std::vector<DependentRow> rows;
    for (uint32_t line = 0; line < 5000; ++line) {
        const auto cls = static_cast<uint8_t>(random() % 4);
        rows.push_back({"unit", line % 7, line, 0, static_cast<uint8_t>(cls & 1), static_cast<uint8_t>(cls >> 1)});
    }
    std::vector<DependentRow> expected = rows;
    std::stable_sort(expected.begin(), expected.end(), compareDependentRows);
    const auto same = [&](const std::vector<DependentRow>& sorted) {
        return std::equal(sorted.begin(), sorted.end(), expected.begin(),
                          [](const DependentRow& a, const DependentRow& b) { return a.line == b.line; });
    };

    std::vector<DependentRow> with_buffer = rows;
    std::vector<DependentRow> without = rows;
    sortDependentRows(with_buffer);
    test::allocationsLeft = 0;
    sortDependentRows(without);
    const bool failed = test::injected.load();
    test::allocationsLeft = -1;
    if (!failed || !same(with_buffer) || !same(without)) {
        std::fprintf(stderr, "ranking differs (buffer refused: %d)\n", failed);
        return 1;
    }
    return 0;
}
