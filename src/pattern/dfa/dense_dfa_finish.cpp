/*
 * Turns class-indexed DFA tables into the DenseDfa that a matcher runs. States are first
 * renumbered with the accepting ones in front, so that acceptance becomes one comparison with a
 * limit. The start accelerator, the reachable masks and the byte-indexed tables are derived next,
 * while entries are still plain state numbers. Multiplying the entries by the row width comes
 * last, because the derived parts would misread scaled entries. Byte tables are made only when
 * there is no accelerator.
 */
#include "pattern/dfa/dense_dfa_finish.h"

#include <algorithm>
#include <new>
#include <numeric>

namespace prask {
namespace {

// Moves rows so that row i holds the old row order[i]: cycle by cycle through
// one spare row.
template <typename T>
void permuteRows(std::vector<T>& table, size_t width, const std::vector<uint32_t>& order) {
    if (table.empty()) return;
    std::vector<uint8_t> visited(order.size(), 0);
    std::vector<T> spare(width);
    for (size_t i = 0; i < order.size(); ++i) {
        if (visited[i] || order[i] == i) continue;
        // Saving row i opens a gap that the cycle fills one row at a time. With order {2, 0, 1}
        // and rows A, B, C, A is saved, C moves to row 0, B to row 2, and A lands in row 1, giving
        // C, A, B.
        std::copy_n(table.begin() + i * width, width, spare.begin());
        size_t j = i;
        while (order[j] != i) {
            std::copy_n(table.begin() + order[j] * width, width, table.begin() + j * width);
            visited[j] = 1;
            j = order[j];
        }
        std::copy_n(spare.begin(), width, table.begin() + j * width);
        visited[j] = 1;
    }
}

// Renumbers so that every accepting state comes before every other state (with
// masks, accepting states ordered by mask, stably); rows, entries, masks and
// the start, word-start and dead states follow. Returns the accepting count.
uint32_t orderAcceptingFirst(uint16_t count, DfaTables& tables, DenseDfaParts& parts) {
    uint32_t n = parts.state_count;
    std::vector<uint32_t> order;
    order.reserve(n);
    for (uint32_t s = 0; s < n; ++s) {
        if (tables.accepting[s]) order.push_back(s);
    }
    uint32_t accepting = static_cast<uint32_t>(order.size());
    for (uint32_t s = 0; s < n; ++s) {
        if (!tables.accepting[s]) order.push_back(s);
    }
    if (!tables.match_masks.empty() && accepting >= 2) {
        // The masks are still in old numbering here, as are the entries of order; they are
        // permuted further down.
        std::stable_sort(order.begin(), order.begin() + accepting,
                         [&](uint32_t a, uint32_t b) { return tables.match_masks[a] < tables.match_masks[b]; });
    }
    bool identity = true;
    for (uint32_t i = 0; i < n && identity; ++i) identity = order[i] == i;
    if (identity) return accepting;

    std::vector<uint32_t> renumber(n);
    // Inverts order, which maps new to old. With states 1 and 3 of four accepting, order is {1, 3,
    // 0, 2}, so old state 0 becomes 2 and old state 3 becomes 1.
    for (uint32_t i = 0; i < n; ++i) renumber[order[i]] = i;
    auto rename = [&](uint32_t s) { return s == kUnknownState ? s : renumber[s]; };
    // Renaming changes where entries point and permuting changes where rows lie; the tables agree
    // only after both.
    for (std::vector<uint32_t>* table : {&tables.T1, &tables.T3, &tables.T2}) {
        for (uint32_t& entry : *table) entry = rename(entry);
        permuteRows(*table, count, order);
    }
    permuteRows(tables.match_masks, 1, order);
    for (uint32_t i = 0; i < n; ++i) tables.accepting[i] = i < accepting ? 1 : 0;
    parts.start = rename(parts.start);
    parts.word_start = rename(parts.word_start);
    parts.dead = rename(parts.dead);
    return accepting;
}

// The bytes that leave the start state or end a match from it, with '\n'
// added when it matters; nothing when more than 8 other bytes do, or when
// they are not rare enough together to skip to.
std::optional<ByteSetPlan> startAccelerator(const ByteClassMap& classes, const DfaTables& tables,
                                            const DenseDfaParts& parts, uint32_t accepting) {
    const uint32_t* t1 = tables.T1.data() + static_cast<size_t>(parts.start) * classes.count;
    const uint32_t* t2 = tables.T2.data() + static_cast<size_t>(parts.start) * classes.count;
    auto escapes = [&](uint8_t b) {
        uint8_t c = classes.class_of[b];
        // Comparing with the accepting count works only after orderAcceptingFirst. A byte that
        // fails both tests leaves the search in the start state without a match, so it can be
        // skipped.
        return t1[c] != parts.start || t2[c] < accepting;
    };
    ByteSet set;
    for (unsigned b = 0; b < 256; ++b) {
        if (b != '\n' && escapes(static_cast<uint8_t>(b))) set.insert(static_cast<uint8_t>(b));
    }
    if (set.empty() || set.count() > 8) return std::nullopt;
    // Added after the size test, so the plan may hold nine bytes.
    if (escapes('\n') || parts.matches_empty) set.insert('\n');
    ByteSetPlan plan = makeByteSetPlan(set);
    if (plan.score < 0x200000) return std::nullopt;
    return plan;
}

// reach[s]: the masks of every accepting state reachable from s, propagated
// backwards over predecessor lists until nothing changes.
std::vector<uint64_t> reachMasks(const DfaTables& tables, uint32_t n, uint32_t accepting) {
    std::vector<uint64_t> reach(n, 0);
    if (n == 0) return reach;
    for (uint32_t s = 0; s < accepting; ++s) reach[s] = tables.match_masks[s];
    std::vector<uint32_t> start(static_cast<size_t>(n) + 1, 0);
    const std::vector<uint32_t>* sources[] = {&tables.T1, &tables.T2, &tables.T3};
    for (const std::vector<uint32_t>* table : sources) {
        for (uint32_t t : *table) {
            // Counting into t + 1 makes the running sum give the bounds of each predecessor list.
            // Targets 1, 1, 2 among three states count as {0, 0, 2, 1} and sum to {0, 0, 2, 3}:
            // the list of 1 fills slots 0 and 1, that of 2 slot 2.
            if (t != kUnknownState) ++start[t + 1];
        }
    }
    std::partial_sum(start.begin(), start.end(), start.begin());
    std::vector<uint32_t> preds(start.back());
    std::vector<uint32_t> fill(start.begin(), start.end() - 1);
    for (const std::vector<uint32_t>* table : sources) {
        if (table->empty()) continue;
        size_t width = table->size() / n;
        for (size_t k = 0; k < table->size(); ++k) {
            uint32_t t = (*table)[k];
            if (t != kUnknownState) preds[fill[t]++] = static_cast<uint32_t>(k / width);
        }
    }
    std::vector<uint32_t> stack(n);
    std::iota(stack.begin(), stack.end(), 0);
    while (!stack.empty()) {
        uint32_t s = stack.back();
        stack.pop_back();
        for (uint32_t k = start[s]; k < start[s + 1]; ++k) {
            uint32_t p = preds[k];
            uint64_t merged = reach[p] | reach[s];
            // A state is pushed again only when its mask gains a bit. Masks never lose bits and
            // have 64 of them, so the loop ends even on cycles.
            if (merged != reach[p]) {
                reach[p] = merged;
                stack.push_back(p);
            }
        }
    }
    return reach;
}

std::vector<uint32_t> byteRows(const std::vector<uint32_t>& table, const ByteClassMap& classes, uint32_t n) {
    std::vector<uint32_t> rows(static_cast<size_t>(n) * 256);
    for (uint32_t s = 0; s < n; ++s) {
        const uint32_t* row = table.data() + static_cast<size_t>(s) * classes.count;
        uint32_t* out = rows.data() + static_cast<size_t>(s) * 256;
        for (unsigned b = 0; b < 256; ++b) {
            // An unknown first entry marks the whole row as unknown. Other targets are scaled by
            // 256, so state 3 is stored as 768 and adding a byte indexes its row directly.
            uint32_t t = row[0] == kUnknownState ? kUnknownState : row[classes.class_of[b]];
            out[b] = t == kUnknownState ? t : t * 256;
        }
    }
    return rows;
}

DenseDfa finishUnchecked(const ByteClassMap& classes, DfaTables& tables, DenseDfaParts& parts) {
    uint32_t n = parts.state_count;
    uint16_t count = classes.count;
    uint32_t accepting = orderAcceptingFirst(count, tables, parts);

    DenseDfa dfa;
    if (n > 0 && !parts.word_context && !parts.dead_ends_search) {
        dfa.accelerator = startAccelerator(classes, tables, parts, accepting);
    }
    if (!tables.match_masks.empty()) {
        dfa.accept_masks.assign(tables.match_masks.begin(), tables.match_masks.begin() + accepting);
        // Must run before premultiply, which scales the entries and moves the tables out.
        dfa.reach_masks = reachMasks(tables, n, accepting);
    }
    if (!parts.word_context && !parts.dead_ends_search && !dfa.accelerator && n <= kMaxByteTableStates) {
        dfa.byte_tables = DenseByteTables{byteRows(tables.T1, classes, n), byteRows(tables.T2, classes, n),
                                          parts.start * 256, accepting * 256};
    }
    size_t length = static_cast<size_t>(n) * count;
    auto premultiply = [&](std::vector<uint32_t>& table) {
        // Taking the smaller size leaves an empty table empty instead of filling it with zeros.
        // Entries are then scaled by the class count: with 5 classes state 3 becomes 15, the
        // offset of its row, while kUnknownState stays recognisable.
        table.resize(std::min(table.size(), length));
        table.shrink_to_fit();
        for (uint32_t& entry : table) {
            if (entry != kUnknownState) entry *= count;
        }
        return std::move(table);
    };
    dfa.T1 = premultiply(tables.T1);
    dfa.T2 = premultiply(tables.T2);
    dfa.T3 = premultiply(tables.T3);
    dfa.empty_line_mask = parts.empty_line_mask;
    dfa.step_count = parts.step_count;
    dfa.state_count = n;
    // Scaled like the entries: with 2 accepting states and 5 classes the limit is 10, and just the
    // accepting offsets 0 and 5 lie below it.
    dfa.match_limit = accepting * count;
    dfa.start = parts.start * count;
    dfa.word_start = parts.word_start * count;
    dfa.dead = parts.dead == kUnknownState ? kUnknownState : parts.dead * count;
    dfa.count = count;
    dfa.class_of = classes.class_of;
    dfa.matches_empty = parts.matches_empty;
    dfa.dead_ends_search = parts.dead_ends_search;
    dfa.word_context = parts.word_context;
    dfa.ascii_only = parts.ascii_only;
    return dfa;
}

}  // namespace

// The tables are reordered in place and then moved from, so the caller must not read them
// afterwards, even on failure. An allocation failure in any step becomes OutOfMemory.
Result<DenseDfa> finishDenseDfa(const ByteClassMap& classes, DfaTables&& tables, DenseDfaParts parts) {
    try {
        return finishUnchecked(classes, tables, parts);
    } catch (const std::bad_alloc&) {
        return fail(Error::OutOfMemory);
    }
}

}  // namespace prask
