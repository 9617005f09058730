// The line-by-line search of a buffer split into lines: selection, counts,
// max count with its after-context window, context groups, printed through
// the line writers into the printer's output.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "libface/grep/print/printer_state.h"
#include "libface/grep/search/candidate_plan.h"
#include "search/search_scratch.h"

namespace prask::grep {

// One byte per line, 1 where the plan may find a match; none when a plan
// cannot narrow the lines (no plan, invert_match, stop_after_run, an empty
// table).
std::optional<std::vector<uint8_t>> buildCandidateLines(const PrinterState& state, const CandidatePlan* plan,
                                                        std::string_view buffer,
                                                        const std::vector<std::string_view>& lines);

// Whether the line (CRs left out under crlf) is selected: it holds a match,
// or holds none under invert_match.
bool isSelectedLine(PrinterState& state, SearchScratch& scratch, std::string_view line);

// Whether the output mode prints counts or paths only, no lines.
bool printsOnlyCounts(const SearchSettings& settings);

// Where only counts print, lines can be searched a batch at a time; the count
// carries over from batch to batch.
struct LineCount {
    uint64_t count = 0;  // selected lines; matches for a count of matches
    uint64_t matched_lines = 0;
    std::optional<uint64_t> window_left;  // lines still counted after max_count
    bool done = false;                    // no later line can count
};

// Counts a batch of lines of state's buffer (the lines after the previous
// batch's) into `count`.
void countLineBatch(PrinterState& state, SearchScratch& scratch, const std::vector<std::string_view>& lines,
                    const std::vector<uint8_t>* candidates, LineCount& count);

// Prints the count line, or the path when the listing mode asks for it;
// returns what searchLineTable returns.
uint64_t finishLineCount(PrinterState& state, std::string_view path, const LineCount& count);

// Searches and prints the lines of state's buffer. Returns the number of
// selected lines (count of matches: the matches; files with and without a
// match: 1 when a line is selected, the path printed as the mode asks).
uint64_t searchLineTable(PrinterState& state, SearchScratch& scratch, std::string_view path,
                         const std::vector<std::string_view>& lines, const std::vector<uint8_t>* candidates);

}  // namespace prask::grep
