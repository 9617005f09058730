/*
 * Picks a searcher by the number of literals and stores it in a LiteralSet. Large lists go through
 * buildAhoCorasick, which works in two phases: it first enters all literals into a trie, then
 * links each state to the longest proper suffix of its text that is also in the trie. The second
 * phase needs the finished trie, since a suffix may belong to a literal entered later.
 */
#include "pattern/prefilter/literal_set.h"

#include <deque>
#include <new>

#include "common/bytes.h"
#include "common/env.h"
#include "pattern/prefilter/byte_pair_plan.h"
#include "pattern/prefilter/teddy_build.h"

namespace prask {
namespace {

AhoCorasick buildAhoCorasick(LiteralList literals, uint64_t total_bytes) {
    AhoCorasick ac;
    ac.states.emplace_back();
    // Each literal byte adds at most one edge, so this total is enough to keep the edge list from
    // reallocating. Shared prefixes leave slack, which the shrink at the end may give back.
    if (total_bytes != 0) ac.edges.reserve(total_bytes);
    for (std::string_view literal : literals) {
        if (literal.empty()) {
            ac.has_empty = true;
            continue;
        }
        uint32_t state = 0;
        for (size_t i = 0; i < literal.size(); ++i) {
            uint8_t byte = byteAt(literal, i);
            // A shared prefix is walked rather than built again: after "abc", the literal "abd"
            // adds one state. A duplicate literal adds none.
            if (std::optional<uint32_t> next = acEdgeTarget(ac, state, byte)) {
                state = *next;
                continue;
            }
            uint32_t target = static_cast<uint32_t>(ac.states.size());
            ac.states.emplace_back();
            // New edges go to the head of the state's list.
            ac.edges.push_back({target, ac.states[state].first_edge, byte});
            ac.states[state].first_edge = static_cast<uint32_t>(ac.edges.size() - 1);
            state = target;
        }
        ac.states[state].out_len = std::max<uint32_t>(ac.states[state].out_len, literal.size());
        ac.max_len = std::max<uint64_t>(ac.max_len, literal.size());
    }

    // Failure links, breadth first, in edge-list order.
    std::deque<uint32_t> queue;
    // The states one byte deep have no shorter suffix but the empty one, so they fail to the root
    // and seed the queue.
    for (uint32_t e = ac.states[0].first_edge; e != kNoEdge; e = ac.edges[e].next_edge) {
        ac.states[ac.edges[e].target].fail = 0;
        queue.push_back(ac.edges[e].target);
    }
    while (!queue.empty()) {
        uint32_t state = queue.front();
        queue.pop_front();
        for (uint32_t e = ac.states[state].first_edge; e != kNoEdge; e = ac.edges[e].next_edge) {
            uint8_t byte = ac.edges[e].byte;
            uint32_t target = ac.edges[e].target;
            uint32_t f = ac.states[state].fail;
            std::optional<uint32_t> via = acEdgeTarget(ac, f, byte);
            // Tries ever shorter suffixes until one continues with this byte. The root is the last
            // to be tried; if it has no such edge either, the link falls back to 0.
            while (!via && f != 0) {
                f = ac.states[f].fail;
                via = acEdgeTarget(ac, f, byte);
            }
            ac.states[target].fail = via.value_or(0);
            // Takes over a literal that ends here as a suffix: with "abcd" and "bc", the state for
            // "abc" fails to "bc" and its out_len rises from 0 to 2. Breadth-first order matters,
            // because the failure target is shallower and its own out_len is already final.
            ac.states[target].out_len = std::max(ac.states[target].out_len, ac.states[ac.states[target].fail].out_len);
            queue.push_back(target);
        }
    }
    ac.states.shrink_to_fit();
    ac.edges.shrink_to_fit();
    return ac;
}

}  // namespace

StoredPlan planNeedle(std::string_view needle, bool plan_pairs) {
    if (needle.size() < 2 || !plan_pairs) return {};
    return {defaultBytePair(needle), true};
}

bool readPlanPairsSetting() { return !readEnvFlag("ZODE_NO_PLAN"); }

Result<LiteralSet> buildLiteralSet(LiteralList literals, bool confirm, bool plan_pairs) {
    LiteralSet set;
    set.confirm = confirm;
    if (literals.size() == 1) {
        StoredPlan plan = planNeedle(literals[0], plan_pairs);
        set.searcher = SingleNeedle{literals[0], plan.pair, plan.has_pair};
        return set;
    }
    if (literals.size() >= 2 && literals.size() <= 64) {
        // Within these counts Teddy declines only when a literal is shorter than 2 bytes, as in
        // {"a", "bcd"}.
        if (std::optional<TeddySet> teddy = buildTeddy(literals)) {
            set.searcher = *teddy;
        } else {
            set.searcher = FewLiterals{literals};
        }
        return set;
    }
    // An empty list isn't an error: the set is returned with its searcher as default-constructed.
    if (literals.empty()) return set;
    if (literals.size() > kMaxSetLiterals) return fail(Error::TooManyLiterals);
    uint64_t total = 0;
    for (std::string_view literal : literals) {
        total += literal.size();
        if (total > kMaxSetLiteralBytes) return fail(Error::LiteralBytesExceeded);
    }
    try {
        set.searcher = buildAhoCorasick(literals, total);
    } catch (const std::bad_alloc&) {
        // Allocation failure becomes an ordinary error here; the half-built automaton is local and
        // is released on the way out.
        return fail(Error::OutOfMemory);
    }
    return set;
}

}  // namespace prask
