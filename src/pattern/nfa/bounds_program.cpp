/*
 * Turns a forward NFA into the two programs that delimit a match, one run forwards and one run
 * backwards. wantsBoundsRecord decides whether an engine qualifies; buildBoundsRecord relies on
 * the single Match state it checks for and gets the backward half from reverseNfa. The reversal
 * counts incoming edges, lays them out as predecessor lists, then rewrites each forward index as
 * Splits over its list. Both programs share one byte class map inside the record, while the
 * forward states stay with the engine.
 */
#include "pattern/nfa/bounds_program.h"

#include <algorithm>
#include <new>

#include "pattern/forms/nfa.h"

namespace prask {

namespace {

bool isLook(NfaKind kind) {
    return kind == NfaKind::AssertStart || kind == NfaKind::AssertEnd || kind == NfaKind::AssertWord ||
           kind == NfaKind::AssertTextStart || kind == NfaKind::AssertTextEnd;
}

}  // namespace

// Two passes over the same edges: the first sizes the lists, the second fills them. Take 'ab' as 0
// Match, 1 b to 0, 2 a to 1, start 2. The copies land at 3 (b, to 1) and 4 (a, to 2), the new
// Match at 5. State 0 then leads to 3, state 1 to 4 and state 2 to 5, so a walk from 0 reads b,
// then a.
ReversedNfa reverseNfa(std::span<const NfaState> states, uint32_t start) {
    const uint32_t n = static_cast<uint32_t>(states.size());
    std::vector<uint32_t> in_degree(n, 0);
    uint32_t consuming = 0;  // ByteClass and look states: each gets a reversed copy
    for (const NfaState& state : states) {
        if (state.kind == NfaKind::Split) {
            ++in_degree[state.next];
            ++in_degree[state.second];
        } else if (state.kind != NfaKind::Match) {
            ++in_degree[state.next];
            ++consuming;
        }
    }
    ++in_degree[start];  // the reversed Match state follows the forward start
    uint64_t extra = 0;
    // Chaining d entries takes d - 1 Splits and the state's own index holds one of them, so d - 2
    // more are appended.
    for (uint32_t d : in_degree) extra += d > 2 ? d - 2 : 0;

    // Predecessor lists of every forward state, in one array.
    std::vector<uint64_t> list_start(n + 1, 0);
    for (uint32_t j = 0; j < n; ++j) list_start[j + 1] = list_start[j] + in_degree[j];
    std::vector<uint32_t> preds(list_start[n]);
    // The next free slot of each list. The second pass must append exactly the edges counted
    // above, or one list would run into the next.
    std::vector<uint64_t> filled(list_start.begin(), list_start.end() - 1);
    const auto append = [&](uint32_t j, uint32_t entry) { preds[filled[j]++] = entry; };

    ReversedNfa reversed;
    std::vector<NfaState>& out = reversed.states;
    out.reserve(n + consuming + 1 + extra);
    out.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
        const NfaState& state = states[i];
        // A Split consumes nothing, so its targets lead straight back to its index without a copy.
        if (state.kind == NfaKind::Split) {
            append(state.next, i);
            append(state.second, i);
        } else if (state.kind == NfaKind::ByteClass || isLook(state.kind)) {
            NfaState copy = state;
            copy.next = i;
            append(state.next, static_cast<uint32_t>(out.size()));
            out.push_back(copy);
        }
    }
    reversed.match = static_cast<uint32_t>(out.size());
    append(start, reversed.match);
    out.push_back(nfaMatch());

    // Each forward index becomes a chain of Splits over its list, in order.
    for (uint32_t a = 0; a < n; ++a) {
        const uint32_t* list = preds.data() + list_start[a];
        const uint64_t k = in_degree[a];
        if (k == 0) {
            // A backward thread that arrives here dies, since nothing in the forward program leads
            // to this state.
            out[a] = nfaSplit(a, a);  // leads nowhere
            continue;
        }
        if (k <= 2) {
            out[a] = nfaSplit(list[0], list[k - 1]);
            continue;
        }
        // With four entries, a becomes Split(list[0], x), x becomes Split(list[1], y) and y
        // becomes Split(list[2], list[3]): two links for k = 4.
        uint32_t at = a;
        for (uint64_t m = 0; m + 2 < k; ++m) {
            const uint32_t link = static_cast<uint32_t>(out.size());
            out.push_back(NfaState{});
            out[at] = nfaSplit(list[m], link);
            at = link;
        }
        out[at] = nfaSplit(list[k - 2], list[k - 1]);
    }
    return reversed;
}

bool wantsBoundsRecord(std::span<const NfaState> states, bool exact_literals, const ClassRunRecord& class_run,
                       bool line_context) {
    if (exact_literals) return false;
    if (class_run.present && class_run.exact && (class_run.byte_exact || !class_run.code_point_ranges.empty())) {
        return false;
    }
    const auto holds = [&](NfaKind kind) {
        return std::any_of(states.begin(), states.end(), [kind](const NfaState& s) { return s.kind == kind; });
    };
    if (line_context && (holds(NfaKind::AssertStart) || holds(NfaKind::AssertEnd))) return false;
    // The backward scan has one start state, so a program with several Match states cannot be
    // served.
    const auto matches = std::count_if(states.begin(), states.end(),
                                       [](const NfaState& s) { return s.kind == NfaKind::Match; });
    return matches == 1 && !holds(NfaKind::AssertTextStart) && !holds(NfaKind::AssertTextEnd);
}

Result<std::unique_ptr<BoundsRecord>> buildBoundsRecord(std::span<const NfaState> states, uint32_t start,
                                                        bool unicode) {
    try {
        auto record = std::make_unique<BoundsRecord>();
        ReversedNfa reversed = reverseNfa(states, start);
        record->reverse_states = std::move(reversed.states);
        // Reversal keeps forward indices, so the forward Match index is also where the reversed
        // program starts.
        record->reverse_start = static_cast<uint32_t>(
            std::find_if(states.begin(), states.end(), [](const NfaState& s) { return s.kind == NfaKind::Match; }) -
            states.begin());
        record->reverse_match = reversed.match;
        // One map serves both directions because the reversed copies carry the same byte sets as
        // the forward states.
        record->byte_classes = buildByteClasses(states, false);
        record->word_context = std::any_of(states.begin(), states.end(),
                                           [](const NfaState& s) { return s.kind == NfaKind::AssertWord; });
        record->unicode = unicode;
        record->forward_program = {.states = states,
                                   .byte_classes = &record->byte_classes,
                                   .start = start,
                                   .forward = true,
                                   .word_context = record->word_context,
                                   .unicode = unicode};
        record->reverse_program = record->forward_program;
        record->reverse_program.states = record->reverse_states;
        record->reverse_program.start = record->reverse_start;
        record->reverse_program.forward = false;
        return record;
    } catch (const std::bad_alloc&) {
        return fail(Error::OutOfMemory);
    }
}

}  // namespace prask
