/*
 * Renumbers the groups so that one comparison with a threshold tells accepting from non-accepting,
 * then translates each state's row into group numbers. The first state of a group writes the
 * group's row and later ones must match it, which proves the grouping consistent while the table
 * is made. The class columns are then spread over the 256 byte values.
 */
#include "pattern/dfa/shuffle_dfa_table.h"

namespace prask {

std::optional<ShuffleDfaTable> buildShuffleDfa(const SmallByteDfa& dfa, std::span<const uint8_t> groups,
                                               uint8_t group_count) {
    uint8_t n = group_count;
    if (n < 2 || n > 16) return std::nullopt;
    std::array<bool, 16> accepts{};
    for (uint16_t s = 0; s < dfa.state_count; ++s) {
        if (groups[s] >= n) return std::nullopt;
        if (dfa.accepting[s]) accepts[groups[s]] = true;
    }
    std::array<uint8_t, 16> renumber{};
    uint8_t threshold = 0;
    for (uint8_t g = 0; g < n; ++g) {
        // With four groups of which group 1 accepts, groups 0, 2 and 3 become 0, 1 and 2, the
        // threshold is 3, and group 1 becomes 3 in the second pass.
        if (!accepts[g]) renumber[g] = threshold++;
    }
    if (threshold == 0 || threshold == n) return std::nullopt;
    uint8_t next_id = threshold;
    for (uint8_t g = 0; g < n; ++g) {
        if (accepts[g]) renumber[g] = next_id++;
    }
    uint8_t start = renumber[groups[dfa.start]];
    if (start >= threshold) return std::nullopt;

    // rows[new group][class]: the new group of the successors.
    std::array<std::array<uint8_t, 256>, 16> rows{};
    std::array<bool, 16> filled{};
    for (uint16_t s = 0; s < dfa.state_count; ++s) {
        uint8_t g = renumber[groups[s]];
        const uint16_t* row = dfa.rows.data() + static_cast<size_t>(s) * dfa.class_count;
        for (uint16_t c = 0; c < dfa.class_count; ++c) {
            uint8_t to = renumber[groups[row[c]]];
            if (!filled[g]) {
                rows[g][c] = to;
            } else if (rows[g][c] != to) {
                return std::nullopt;
            }
        }
        filled[g] = true;
    }
    for (uint8_t g = 0; g < n; ++g) {
        if (!filled[g]) return std::nullopt;
    }
    ShuffleDfaTable table;
    for (unsigned b = 0; b < 256; ++b) {
        uint8_t c = (*dfa.class_of)[b];
        for (uint8_t s = 0; s < n; ++s) table.next[b * 16 + s] = rows[s][c];
    }
    table.state_count = n;
    table.accept_threshold = threshold;
    table.start = start;
    return table;
}

}  // namespace prask
