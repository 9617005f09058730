// The body of forEachBufferSpan (whole_buffer_spans.h).
#pragma once

#include <algorithm>

#include "search/find_driver.h"
#include "search/match_entry.h"

namespace prask::grep {

// Steps through the text match by match, with one cursor shared by the successive searches. A
// rejected span leaves first and previous_end alone, so the empty-match test compares against
// accepted spans only.
template <typename Visit>
void forEachBufferSpan(const CompiledMatcher& matcher, ScratchHalf* scratch, const SearchSettings& settings,
                       std::string_view text, Visit&& visit) {
    if (text.empty()) return;
    const char terminator = settings.null_data ? '\0' : '\n';
    const bool ends_with_terminator = text.back() == terminator;
    bool first = true;
    uint64_t previous_end = 0;
    uint64_t position = 0;
    FindCursor cursor;
    for (;;) {
        const std::optional<MatchSpan> found = findTextMatchFrom(matcher, scratch, text, position, &cursor);
        if (!found) return;
        MatchSpan span = *found;
        bool accepted = !settings.word || isWholeWordAt(settings.unicode, text, span.start, span.end);
        if (accepted && span.start == span.end) {
            if (span.start == text.size() && ends_with_terminator) return;
            // After an accepted [0, 3), an empty match at 3 is refused and the search resumes at
            // 4.
            accepted = first || span.start != previous_end;
        }
        if (!accepted) {
            // Resuming one byte on, not at the span's end, lets a match that begins inside the
            // rejected one be found.
            position = span.start + 1;
            if (position >= text.size()) return;
            continue;
        }
        if (!visit(span)) return;
        first = false;
        previous_end = span.end;
        // An empty span [2, 2) moves on to 3, without which it would be found again; [2, 5) moves
        // to 5.
        position = std::max(span.start + 1, span.end);
        if (position >= text.size()) return;
    }
}

}  // namespace prask::grep
