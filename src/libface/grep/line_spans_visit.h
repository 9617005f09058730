// The body of forEachLineMatch (line_spans.h).
#pragma once

#include "search/find_driver.h"
#include "search/match_entry.h"

namespace prask::grep {

// Searches left to right from a moving start until visit returns false or no match is left; spans
// are offsets into the line without its trailing CR.
template <typename Visit>
void forEachLineMatch(PrinterState& state, std::string_view line, Visit&& visit) {
    bool last = isBufferLastLine(state, line);
    line = withoutTrailingCr(state.settings, line);
    bool usable = false;
    ScratchHalf* scratch = spanScratch(state, usable);
    if (!usable) return;
    const CompiledMatcher& matcher = *state.matcher;
    const bool can_match_empty = canMatchEmpty(matcher);
    bool first = true;
    uint64_t previous_end = 0;
    uint64_t start = 0;
    while (start <= line.size()) {
        std::optional<MatchSpan> found = findMatchFrom(matcher, scratch, line, start);
        if (!found) return;
        MatchSpan span = *found;
        if (state.settings.word && !isWholeWordAt(state.settings.unicode, line, span.start, span.end)) {
            // Retrying one byte on, not at the span's end, keeps matches that begin inside the
            // rejected span reachable.
            start = span.start + 1;
            continue;
        }
        bool accepted = true;
        if (span.start == span.end) {
            // An empty match touching the previous one is dropped: a* on "baab" visits 0-0 and 1-3
            // but not 3-3, then 4-4 unless last is set.
            accepted = can_match_empty && (first || span.start != previous_end) &&
                       !(span.start == line.size() && last);
            start = span.start + 1;
        } else {
            start = span.end;
        }
        if (!accepted) continue;
        first = false;
        previous_end = span.end;
        if (!visit(span)) return;
    }
}

}  // namespace prask::grep
