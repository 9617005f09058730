// The accepted matches of one printed line: what colouring, columns, the
// long-line texts and only-matching output show.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "libface/grep/print/printer_state.h"
#include "search/match_span.h"

namespace prask::grep {

// Visits the accepted matches (search/line_matches.h) of `line`, a view into
// the printer's buffer, in order until `visit` returns false. With crlf,
// trailing CRs are left out; under `word` a match must be a whole word; the
// buffer's last line counts as unterminated. Nothing is stored, so a line with
// a match at every byte costs no memory; a span scratch that cannot be made
// gives no matches.
template <typename Visit>
void forEachLineMatch(PrinterState& state, std::string_view line, Visit&& visit);

// The same over a line (trailing CRs already left out) of any buffer, with a
// span scratch from spanScratch or createSecondScratch. at_buffer_end: the
// line has no terminator, so an empty match at its end does not count.
template <typename Visit>
void forEachMatchInLine(const CompiledMatcher& matcher, ScratchHalf* scratch, const SearchSettings& settings,
                        std::string_view line, bool at_buffer_end, Visit&& visit);

std::vector<MatchSpan> collectLineSpans(PrinterState& state, std::string_view line);

// The number of accepted matches, without storing them.
uint64_t countLineSpans(PrinterState& state, std::string_view line);

// The line without trailing CR bytes when crlf is on.
std::string_view withoutTrailingCr(const SearchSettings& settings, std::string_view line);

// Internal: the scratch for span finding, made on first use; null for a
// literal matcher, which needs none, and when it cannot be made.
ScratchHalf* spanScratch(PrinterState& state, bool& usable);

bool isBufferLastLine(const PrinterState& state, std::string_view line);

}  // namespace prask::grep

#include "libface/grep/print/line_spans_visit.h"
