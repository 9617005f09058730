// The body of forEachLineMatch (line_spans.h).
#pragma once

#include "search/line_matches.h"

namespace prask::grep {

template <typename Visit>
void forEachMatchInLine(const CompiledMatcher& matcher, ScratchHalf* scratch, const SearchSettings& settings,
                        std::string_view line, bool at_buffer_end, Visit&& visit) {
    forEachAcceptedLineMatch(matcher, scratch, line, {settings.word, settings.unicode, at_buffer_end}, visit);
}

template <typename Visit>
void forEachLineMatch(PrinterState& state, std::string_view line, Visit&& visit) {
    // Checked before the CRs go: on a last line "foo\r" with crlf, the shortened view would end
    // one byte before buffer_end and pass for a terminated line.
    bool last = isBufferLastLine(state, line);
    line = withoutTrailingCr(state.settings, line);
    bool usable = false;
    ScratchHalf* scratch = spanScratch(state, usable);
    // A null scratch is also right for a literal matcher, so the flag decides, not the pointer.
    if (!usable) return;
    forEachMatchInLine(*state.matcher, scratch, state.settings, line, last, visit);
}

}  // namespace prask::grep
