// The body of forEachLineMatch (line_spans.h).
#pragma once

#include "search/find_driver.h"
#include "search/match_entry.h"

namespace prask::grep {

template <typename Visit>
void forEachMatchInLine(const CompiledMatcher& matcher, ScratchHalf* scratch, const SearchSettings& settings,
                        std::string_view line, bool at_buffer_end, Visit&& visit) {
    const bool can_match_empty = canMatchEmpty(matcher);
    bool first = true;
    uint64_t previous_end = 0;
    uint64_t start = 0;
    FindCursor cursor;
    while (start <= line.size()) {
        std::optional<MatchSpan> found = findMatchFrom(matcher, scratch, line, start, &cursor);
        if (!found) return;
        MatchSpan span = *found;
        if (settings.word && !isWholeWordAt(settings.unicode, line, span.start, span.end)) {
            start = span.start + 1;
            continue;
        }
        bool accepted = true;
        if (span.start == span.end) {
            accepted = can_match_empty && (first || span.start != previous_end) &&
                       !(span.start == line.size() && at_buffer_end);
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

template <typename Visit>
void forEachLineMatch(PrinterState& state, std::string_view line, Visit&& visit) {
    bool last = isBufferLastLine(state, line);
    line = withoutTrailingCr(state.settings, line);
    bool usable = false;
    ScratchHalf* scratch = spanScratch(state, usable);
    if (!usable) return;
    forEachMatchInLine(*state.matcher, scratch, state.settings, line, last, visit);
}

}  // namespace prask::grep
