// The JSON Lines printer: one file's search as begin, match, context and end
// messages, one JSON object a line.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "libface/grep/search/standard_search.h"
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

// What a worker keeps for the printer from file to file.
struct JsonWorker {
    JsonStats stats;
    // The half that finds match spans, made on the worker's first file.
    std::optional<ScratchHalf> span_scratch;
    bool made_span_scratch = false;
};

// The messages of one file; nothing when it reports no line. The output goes
// to the sink whole, as OutputKind::FileNoExempt. The bytes are searched as
// given: a byte-order mark is the caller's to drop. Binary detection is off
// under `text` and NUL-separated data; else a buffer with a NUL is searched
// as far as a streaming reader would have read before it. The search
// settings' multi_line, invert_match, max_count, context, crlf, null_data,
// word and quiet apply; the search's prefilter and (unless the strategy is
// LineTable) its candidate plan narrow the lines tested. `scratch` is the
// worker's search scratch, for a first test of the whole buffer.
FileOutput printJsonLines(const StandardSearch& search, SearchScratch& scratch, JsonWorker& worker,
                          std::string_view path, std::string_view bytes);

}  // namespace prask::grep
