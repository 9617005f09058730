/*
 * Derives one or two small automata of at most 16 states from a dense DFA, to serve as a line
 * filter. The states reachable from the start are renumbered compactly, then each pair is merged
 * in turn and the merge is closed under the transitions, which gives candidate groupings. The
 * best-scoring candidate is taken, with a second one if it separates states the first puts
 * together. The cost model then decides whether the result is worth using. Having no filter is an
 * ordinary outcome, reported apart from running out of memory.
 */
#include "pattern/dfa/line_filter.h"

#include <algorithm>
#include <new>
#include <vector>

#include "pattern/cost/cost_model.h"
#include "pattern/dfa/dense_dfa_view.h"
#include "pattern/dfa/shuffle_dfa_table.h"

namespace prask {
namespace {

// The states reachable from the start through T1, as a small DFA of compact
// ids (start 0), or nothing when the filter cannot be made from them.
struct Reachable {
    std::vector<uint32_t> states;  // compact id -> dense id
    // Row by row, dfa.count entries for each compact state; the entries are compact ids
    // themselves.
    std::vector<uint16_t> rows;
    std::vector<uint8_t> accepting;
    // Stays true only while each reachable state returns to the start on '\n', so that the state
    // after a line break does not depend on what came before it.
    bool chunk_allowed = true;
};

// The list of found states doubles as the work queue: it grows while k walks over it. Hence the
// loop uses an index and copies the id, since push_back may move the storage.
std::optional<Reachable> collectReachable(const DenseDfa& dfa) {
    PlainView view{dfa};
    Reachable r;
    std::vector<uint32_t> compact(dfa.state_count, kUnknownState);
    uint32_t start = view.id(dfa.start);
    compact[start] = 0;
    r.states.push_back(start);
    for (size_t k = 0; k < r.states.size(); ++k) {
        uint32_t s = r.states[k];
        for (unsigned c = 0; c < dfa.count; ++c) {
            uint32_t t1 = view.t1(s, c);
            uint32_t t2 = view.t2(s, c);
            if (t1 == kUnknownState || t2 == kUnknownState) return std::nullopt;
            // Only T1 is followed from here on, so a match that shows up in T2 alone would be
            // lost.
            if (view.accepts(t2) && !view.accepts(t1)) return std::nullopt;
            uint32_t to = view.id(t1);
            if (compact[to] == kUnknownState) {
                if (r.states.size() == kMaxFilterStates) return std::nullopt;
                compact[to] = static_cast<uint32_t>(r.states.size());
                r.states.push_back(to);
            }
        }
        if (view.id(view.t1(s, dfa.class_of['\n'])) != start) r.chunk_allowed = false;
    }
    for (uint32_t s : r.states) {
        for (unsigned c = 0; c < dfa.count; ++c) r.rows.push_back(static_cast<uint16_t>(compact[view.id(view.t1(s, c))]));
        // Accepting states come first and match_limit is premultiplied: with 5 classes and a limit
        // of 15, states 0, 1 and 2 accept.
        r.accepting.push_back(s < view.id(dfa.match_limit) ? 1 : 0);
    }
    return r;
}

struct Candidate {
    // Group of each compact state, numbered by first appearance.
    std::vector<uint8_t> groups;
    ShuffleDfaTable table;
    // Lower is better.
    float score = 0;
};

class UnionFind {
public:
    void reset(size_t n) {
        parent_.resize(n);
        for (size_t i = 0; i < n; ++i) parent_[i] = static_cast<uint16_t>(i);
    }
    // Each visited node is pointed at its grandparent, which shortens the path for later lookups.
    uint16_t find(uint16_t x) {
        while (parent_[x] != x) x = parent_[x] = parent_[parent_[x]];
        return x;
    }
    bool unite(uint16_t a, uint16_t b) {
        a = find(a);
        b = find(b);
        if (a == b) return false;
        // The lower id becomes the root, so the root of a set is its smallest member.
        parent_[std::max(a, b)] = std::min(a, b);
        return true;
    }

private:
    std::vector<uint16_t> parent_;
};

// Groupings made by merging one pair of states and closing the merge under
// the transitions, scored by the share of accepting groups (fewer is better)
// with a small penalty per group.
std::vector<Candidate> mergeCandidates(const DenseDfa& dfa, const Reachable& r) {
    uint16_t m = static_cast<uint16_t>(r.states.size());
    SmallByteDfa small{r.rows, r.accepting, m, dfa.count, 0, &dfa.class_of};
    std::vector<Candidate> candidates;
    UnionFind sets;
    std::vector<std::pair<uint16_t, uint16_t>> work;
    std::vector<uint8_t> groups(m);
    std::vector<int16_t> number(m);
    // The step budget is shared by all pairs. When it runs out, the candidates found so far are
    // still returned.
    uint64_t steps = 0;
    for (uint16_t i = 0; i < m; ++i) {
        for (uint16_t j = i + 1; j < m; ++j) {
            sets.reset(m);
            work.assign(1, {i, j});
            while (!work.empty()) {
                auto [a, b] = work.back();
                work.pop_back();
                // A pair already together adds no work. At most m - 1 unions can succeed, so the
                // closure ends.
                if (!sets.unite(a, b)) continue;
                steps += dfa.count;
                if (steps > kMaxFilterUnionSteps) return candidates;
                for (unsigned c = 0; c < dfa.count; ++c) {
                    // States in one group must agree on the target group for each class, or the
                    // group would have two successors. Looking at a and b alone is enough, because
                    // earlier unions queued the successors of the other members.
                    work.push_back({r.rows[static_cast<size_t>(a) * dfa.count + c],
                                    r.rows[static_cast<size_t>(b) * dfa.count + c]});
                }
            }
            std::fill(number.begin(), number.end(), -1);
            int16_t g = 0;
            // Counting stops once a 17th group appears. The groups list is then only partly
            // renewed, which is harmless because the size check below drops it.
            for (uint16_t s = 0; s < m && g <= 16; ++s) {
                uint16_t root = sets.find(s);
                if (number[root] < 0) number[root] = g++;
                groups[s] = static_cast<uint8_t>(number[root]);
            }
            // A single group can't tell any inputs apart, and the tables have 16 state slots per
            // byte.
            if (g < 2 || g > 16) continue;
            std::optional<ShuffleDfaTable> table = buildShuffleDfa(small, groups, static_cast<uint8_t>(g));
            if (!table) continue;
            // Numbering by first appearance gives equal partitions equal lists, so plain
            // comparison finds duplicates reached from different pairs.
            if (std::ranges::any_of(candidates, [&](const Candidate& c) { return c.groups == groups; })) continue;
            // The lowest score wins, so at equal shares the subtracted term favours more groups: 8
            // groups with threshold 6 score 0.25 - 0.0008 = 0.2492, while 4 groups with threshold
            // 3 score 0.2496.
            float score = static_cast<float>(g - table->accept_threshold) / static_cast<float>(g) -
                          0.0001f * static_cast<float>(g);
            candidates.push_back({groups, *table, score});
            if (candidates.size() == kMaxFilterCandidates) return candidates;
        }
    }
    return candidates;
}

// Whether `finer` separates two states that `first` puts together.
bool splitsAGroup(const Candidate& first, const Candidate& finer) {
    // Holds, per group of the first candidate, the finer group of its first state. With first =
    // {0, 0, 1} and finer = {0, 1, 1}, state 1 differs from state 0 and the answer is true.
    std::array<int16_t, 16> seen;
    seen.fill(-1);
    for (size_t s = 0; s < first.groups.size(); ++s) {
        int16_t& g = seen[first.groups[s]];
        if (g < 0) {
            g = finer.groups[s];
        } else if (g != finer.groups[s]) {
            return true;
        }
    }
    return false;
}

std::optional<FilterSet> lineFilterUnchecked(const DenseDfa& dfa, uint32_t primary) {
    // An empty DFA must be turned away here, since collectReachable writes the start's entry
    // without a check. A start below match_limit is itself accepting.
    if (dfa.accelerator || dfa.matches_empty || dfa.dead_ends_search || dfa.word_context || dfa.state_count == 0 ||
        dfa.start < dfa.match_limit) {
        return std::nullopt;
    }
    std::optional<Reachable> reachable = collectReachable(dfa);
    if (!reachable) return std::nullopt;
    std::vector<Candidate> candidates = mergeCandidates(dfa, *reachable);
    if (candidates.empty()) return std::nullopt;
    auto lower = [](const Candidate& a, const Candidate& b) { return a.score < b.score; };
    size_t first = static_cast<size_t>(std::ranges::min_element(candidates, lower) - candidates.begin());
    std::optional<size_t> second;
    for (size_t k = 0; k < candidates.size(); ++k) {
        // A candidate that splits none of the first one's groups would distinguish nothing the
        // first does not.
        if (k == first || !splitsAGroup(candidates[first], candidates[k])) continue;
        if (!second || candidates[k].score < candidates[*second].score) second = k;
    }
    FilterSet filter;
    filter.table_count = second ? 2 : 1;
    filter.tables[0] = candidates[first].table;
    if (second) filter.tables[1] = candidates[*second].table;
    std::vector<SmallDfa> smalls;
    for (uint8_t t = 0; t < filter.table_count; ++t) smalls.push_back(smallDfaOf(filter.tables[t]));
    filter.benefit = filterBenefit(smalls, primary, reachable->chunk_allowed);
    // The filter is kept if at least one of the two modes pays off.
    if (!filter.benefit.block_mode && !filter.benefit.chunk_mode) return std::nullopt;
    return filter;
}

}  // namespace

SmallDfa smallDfaOf(const ShuffleDfaTable& table) {
    SmallDfa small;
    small.state_count = table.state_count;
    small.first_match = table.accept_threshold;
    small.start = table.start;
    for (unsigned b = 0; b < 256; ++b) {
        // The table holds 16 entries per byte, one for each state: byte 10 in state 3 is entry
        // 163.
        for (unsigned s = 0; s < 16; ++s) small.next[b][s] = table.next[b * 16 + s];
    }
    return small;
}

// An empty optional means that no useful filter exists, and the caller can go on without one; only
// a failed allocation is an error.
Result<std::optional<FilterSet>> makeLineFilter(const DenseDfa& dfa, uint32_t primary) {
    try {
        return lineFilterUnchecked(dfa, primary);
    } catch (const std::bad_alloc&) {
        return fail(Error::OutOfMemory);
    }
}

}  // namespace prask
