// The JSON Lines printer: one file's search as begin, match, context and end
// messages, one JSON object a line.
#pragma once

#include <cstdint>
#include <string_view>

#include "libface/grep/standard_search.h"
#include "search/search_scratch.h"

namespace prask::grep {

// A worker's running totals over the files it printed.
struct JsonStats {
    uint64_t matches = 0;
    uint64_t matched_lines = 0;
    uint64_t files_with_match = 0;
    uint64_t files_searched = 0;
    uint64_t bytes_printed = 0;
    uint64_t bytes_searched = 0;
};

// The messages of one file; nothing when it reports no line. The output goes
// to the sink whole, as OutputKind::FileNoExempt.
FileOutput printJsonLines(const StandardSearch& search, SearchScratch& scratch, JsonStats& stats,
                          std::string_view path, std::string_view bytes);

}  // namespace prask::grep
