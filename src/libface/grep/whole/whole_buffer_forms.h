// The line-printing forms of the whole-buffer printer, each over the line
// table and the kept match spans (in buffer offsets) of one buffer. Each
// returns the number of selected lines it printed.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "libface/grep/print/printer_state.h"
#include "libface/grep/whole/whole_buffer_lines.h"
#include "search/match_span.h"

namespace prask::grep {

// What a form reads: the buffer, its lines and the spans found in it.
struct WholeBufferView {
    std::string_view path;
    std::string_view buffer;
    const LineTable& lines;
    const std::vector<MatchSpan>& spans;
};

// Every line of a group is a matching line showing the column of the group's
// first match.
uint64_t printGroupedLines(PrinterState& state, const WholeBufferView& view);

// The marked lines with their context windows (all lines under passthru);
// columns may be empty (no columns).
uint64_t printMarkedLines(PrinterState& state, std::string_view path, const LineTable& lines,
                          std::string_view buffer, const std::vector<uint8_t>& marks,
                          const std::vector<uint64_t>& columns);

// One output line per match: the line it starts on, and the following lines of
// the match only while each was longer than max_columns.
uint64_t printPerMatchLines(PrinterState& state, const WholeBufferView& view);

// Each line's part of each non-empty match on an output line of its own.
// Returns the number of spans.
uint64_t printOnlyMatching(PrinterState& state, const WholeBufferView& view);

// Every line of the buffer, selected lines (those a match covers, or under
// invert_match those none covers, the first max_count of them) as matching
// lines, never coloured. Matches are found with the default settings but for
// word.
uint64_t printPassthruLines(PrinterState& state, std::string_view path, std::string_view buffer);

// The replacement forms need the printer's capture search; without one they
// print nothing and return 0.
uint64_t printReplacedLines(PrinterState& state, const WholeBufferView& view);
uint64_t printOnlyMatchingReplaced(PrinterState& state, const WholeBufferView& view);

}  // namespace prask::grep
