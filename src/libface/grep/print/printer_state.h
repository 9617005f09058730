// The per-file state of the grep-style printer: every line writer appends to
// its output, which is handed to the output sink whole when the file is done.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "front/hyperlink_render.h"
#include "libface/grep/search_settings.h"
#include "pattern/compiled_matcher.h"
#include "search/search_scratch.h"
#include "system/hyperlink_config.h"

namespace prask::grep {

class CaptureSearch;

struct PrinterState {
    const CompiledMatcher* matcher = nullptr;
    SearchSettings settings;
    std::string output;
    // The searched buffer: byte offsets count from its start, and a line that
    // ends at its end is the buffer's last line. Without an end no line is
    // the last.
    const char* buffer_start = nullptr;
    const char* buffer_end = nullptr;
    // Finds capture groups for replacements; none: lines print unchanged.
    CaptureSearch* capture = nullptr;
    const LinkConfig* links = nullptr;  // the run's hyperlink settings; none: no links
    std::optional<PreparedLink> link_cache;
    // Made on first need, for finding the spans of a line; made_span_scratch
    // tells a half that could not be made from one not yet asked for.
    std::optional<ScratchHalf> span_scratch;
    bool made_span_scratch = false;
    uint64_t escape_bytes = 0;  // colour and hyperlink bytes in output; only grows
    bool with_path = false;
    bool color = false;
    bool link_open = false;
};

// The terminator of a printed line: NUL with null_data, else "\r\n" with
// crlf, else "\n".
std::string_view lineTerminator(const SearchSettings& settings);

// The terminator of a printed path: NUL with null or null_data, else as a line.
std::string_view pathTerminator(const SearchSettings& settings);

}  // namespace prask::grep
