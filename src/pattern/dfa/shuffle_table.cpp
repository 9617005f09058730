/*
 * Numbers the explored non-accepting states densely, folds all accepting ones into a single id
 * after them, and writes the successors as 16 lanes per byte. A checking pass over the kept states
 * comes first, so the filling pass can look up ids without meeting an unexplored successor.
 */
#include "pattern/dfa/shuffle_table.h"

#include <new>
#include <vector>

#include "pattern/dfa/dense_dfa_view.h"

namespace prask {
namespace {

std::optional<ShuffleTableRecord> shuffleTableUnchecked(const DenseDfa& dfa) {
    if (dfa.word_context || dfa.state_count == 0 || dfa.start < dfa.match_limit) return std::nullopt;
    PlainView view{dfa};
    constexpr uint8_t kNone = 0xFF;
    std::vector<uint8_t> compact(dfa.state_count, kNone);
    uint8_t n = 0;
    for (uint32_t s = view.id(dfa.match_limit); s < dfa.state_count; ++s) {
        if (!view.known(s)) continue;
        // The accepting id is n itself, so at most 15 states leave it a lane: with 15 states they
        // take 0 to 14 and it is 15.
        if (n == 15) return std::nullopt;
        compact[s] = n++;
    }
    uint8_t start = compact[view.id(dfa.start)];
    if (start == kNone) return std::nullopt;
    // Every entry the table is made from must be known, and every
    // non-accepting successor explored.
    bool two_tables = false;
    for (uint32_t s = 0; s < dfa.state_count; ++s) {
        if (compact[s] == kNone) continue;
        for (unsigned c = 0; c < dfa.count; ++c) {
            uint32_t t1 = view.t1(s, c);
            uint32_t t2 = view.t2(s, c);
            if (t1 == kUnknownState || t2 == kUnknownState) return std::nullopt;
            if (!view.accepts(t1) && compact[view.id(t1)] == kNone) return std::nullopt;
            two_tables |= view.accepts(t2) && !view.accepts(t1);
        }
    }
    ShuffleTableRecord record;
    record.table.resize(two_tables ? 8192 : 4096);
    // Each lane first maps to itself. The fill below skips lane n, so an accepted match stays
    // accepted over later bytes, newlines included.
    for (size_t k = 0; k < record.table.size(); ++k) record.table[k] = static_cast<uint8_t>(k % 16);
    for (uint32_t s = 0; s < dfa.state_count; ++s) {
        uint8_t i = compact[s];
        if (i == kNone) continue;
        for (unsigned b = 0; b < 256; ++b) {
            uint8_t c = dfa.class_of[b];
            uint32_t t1 = view.t1(s, c);
            uint8_t to = b == '\n' ? start : view.accepts(t1) ? n : compact[view.id(t1)];
            record.table[b * 16 + i] = to;
            if (two_tables) {
                bool ends_match = view.accepts(t1) || view.accepts(view.t2(s, c));
                // The second half answers for a step that ends the input: accept when either table
                // does, otherwise back to the start.
                record.table[(256 + b) * 16 + i] = b != '\n' && ends_match ? n : start;
            }
        }
    }
    record.width = 16;
    record.two_tables = two_tables;
    record.start = start;
    record.accept_id = n;
    record.matches_empty = dfa.matches_empty;
    if (!two_tables && !dfa.dead_ends_search) {
        uint8_t newline = dfa.class_of['\n'];
        record.newline_resets = true;
        for (uint32_t s = 0; s < dfa.state_count; ++s) {
            // The flag holds only if the DFA's own newline step, not the forced one above, leads
            // from each kept state to the start.
            if (compact[s] == kNone) continue;
            uint32_t t1 = view.t1(s, newline);
            if (view.accepts(t1) || compact[view.id(t1)] != start) record.newline_resets = false;
        }
    }
    return record;
}

}  // namespace

Result<std::optional<ShuffleTableRecord>> makeShuffleTable(const DenseDfa& dfa) {
    try {
        return shuffleTableUnchecked(dfa);
    } catch (const std::bad_alloc&) {
        return fail(Error::OutOfMemory);
    }
}

}  // namespace prask
