// Which lines of a file the JSON Lines printer reports, before any byte is
// written: line by line, or, for patterns that match across lines, as groups
// of lines that one match or touching matches cover.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "libface/grep/print/printer_state.h"
#include "libface/grep/search/candidate_plan.h"
#include "search/match_span.h"
#include "search/search_scratch.h"

namespace prask::grep {

// One match or context message: a line, or the lines of one match group.
struct JsonReportedLine {
    uint64_t start = 0;                 // offset of its first line in the searched bytes
    uint64_t end = 0;                   // past its last line's terminator
    uint64_t line_number = 0;           // of its first line, from 1
    bool match = false;                 // a match message, else a context message
    std::vector<MatchSpan> submatches;  // offsets from start
};

struct JsonFileReport {
    std::vector<JsonReportedLine> lines;  // in line order
    uint64_t matched_lines = 0;
    uint64_t matches = 0;
    uint64_t bytes_searched = 0;
};

// What both searches read: `state` holds the matcher and the settings copy;
// `spans` is a span-finding half (null for a plain literal matcher).
struct JsonSearch {
    PrinterState& state;
    ScratchHalf* spans = nullptr;
    const ProbeConfig& prefilter;  // a literal every matching line holds
};

// Every line tested on its own. Lines that lack the prefilter's literal, or
// (without invert_match) lie outside the plan's candidate lines, hold no
// match. max_count lines are reported as matches, then the selected lines
// inside the last one's after-context window; context comes only from lines
// marked before max_count was reached.
JsonFileReport reportLineByLine(const JsonSearch& search, std::string_view bytes, const CandidatePlan* plan);

// Match spans of the whole buffer (at most max_count), grouped into runs of
// touching lines, each one match message, with context lines around groups;
// under invert_match every line no span touches is a match message.
JsonFileReport reportMatchGroups(const JsonSearch& search, std::string_view bytes);

}  // namespace prask::grep
