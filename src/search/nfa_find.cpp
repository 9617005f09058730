/*
 * Finds the leftmost match by running all NFA threads side by side, one byte at a time, with no
 * backtracking. The thread lists are kept in priority order and every thread carries the offset
 * where it started. Each step reads the current list, builds the next one through addNfaThread,
 * and swaps the two. A match is recorded but the search goes on while threads of higher priority
 * live, since they may still replace it.
 */
#include "search/nfa_find.h"

#include <utility>

namespace prask {

namespace {

// Looks at the whole text, not the search window, so a window that starts mid-line is not taken
// for a line start. With final_newline_ends_text, the position after the last newline of "a\n"
// starts no new line.
PositionContext positionAt(const NfaMatchProgram& program, std::string_view text, uint64_t p) {
    const uint64_t n = text.size();
    PositionContext context{.at_line_start = p == 0, .at_line_end = p == n, .at_text_start = p == 0,
                            .at_text_end = p == n};
    if (program.multi_line) {
        context.at_line_start =
            p == 0 || (text[p - 1] == '\n' && (!program.final_newline_ends_text || p < n));
        context.at_line_end = p == n || text[p] == '\n';
    }
    return context;
}

}  // namespace

std::optional<MatchSpan> findNfaMatch(const NfaMatchProgram& program, NfaScratch& scratch,
                                      const NfaFindWindow& window) {
    const std::string_view text = window.haystack;
    // window.end must not exceed the haystack's size, as the loop reads text up to it.
    if (window.start > window.end) return std::nullopt;
    scratch.prepare(program.nfa.size(), true);
    const auto contextAt = [&](NfaThreadList& target, std::pmr::vector<uint64_t>& starts, uint64_t p) {
        ThreadContext context;
        context.nfa = program.nfa;
        context.target = &target;
        context.marks = &scratch.marks;
        context.starts = &starts;
        // Both lists share the marks, so each position takes a new generation to tell its entries
        // from older ones.
        context.generation = scratch.nextGeneration();
        context.pending = &scratch.pending;
        context.position = positionAt(program, text, p);
        context.chars = lookBehindContext(program.unicode_word, text, p);
        return context;
    };

    std::optional<MatchSpan> best;
    scratch.current_list.count = 0;
    ThreadContext first = contextAt(scratch.current_list, scratch.starts, window.start);
    first.start_position = window.start;
    // An empty match at the start is only provisional; threads ahead of it may still find a longer
    // one.
    if (addNfaThread(first, program.start_nfa)) best = MatchSpan{window.start, window.start};
    // The threads of the current list still followed: all of them, or those
    // before the match that was just reached (a match is always last, as it
    // cuts everything of lower priority).
    uint32_t cut = scratch.current_list.count - (best ? 1 : 0);
    for (uint64_t p = window.start; p < window.end; ++p) {
        if (best && cut == 0) break;
        if (scratch.current_list.count == 0 && (window.anchored || best)) break;
        scratch.next_list.count = 0;
        ThreadContext context = contextAt(scratch.next_list, scratch.next_starts, p + 1);
        const uint8_t byte = static_cast<uint8_t>(text[p]);
        const NfaThreadList& current = scratch.current_list;
        std::optional<uint64_t> match_start;
        // Stops at the first thread that matches, as all later ones have lower priority. For a
        // greedy `a+` on "aa", the first byte gives the span 0 to 1, the repeating thread ahead of
        // it survives, and the second byte replaces it with 0 to 2.
        for (uint32_t k = 0; k < cut && !match_start; ++k) {
            const uint32_t s = current.states[k];
            const NfaState& state = program.nfa[s];
            if (state.kind != NfaKind::ByteClass || !state.bytes.contains(byte)) continue;
            context.start_position = scratch.starts[s];
            if (addNfaThread(context, state.next)) match_start = scratch.starts[s];
        }
        // A new start is added last, so it ranks below every earlier one, and none is added once a
        // match exists. Both keep the result leftmost.
        if (!match_start && !best && !window.anchored) {
            context.start_position = p + 1;
            if (addNfaThread(context, program.start_nfa)) match_start = p + 1;
        }
        std::swap(scratch.current_list, scratch.next_list);
        std::swap(scratch.starts, scratch.next_starts);
        if (match_start) best = MatchSpan{*match_start, p + 1};
        cut = scratch.current_list.count - (match_start ? 1 : 0);
    }
    return best;
}

}  // namespace prask
