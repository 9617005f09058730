// Cutting a buffer into lines, and counting the accepted matches of one line,
// for the line-by-line search and its statistics.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "libface/grep/search/buffer_probes.h"
#include "libface/grep/search_settings.h"
#include "pattern/compiled_matcher.h"
#include "search/search_scratch.h"

namespace prask::grep {

// Appends the buffer's lines, without terminators. A final terminator starts
// no further line: "a\nb" and "a\nb\n" are two lines, "" none, "\n" one empty.
// The list grows once, to the counted number of lines.
void splitLineSlices(std::string_view buffer, char terminator, std::vector<std::string_view>& slices);

// The accepted matches of `line` (as the printers count them), none when the
// prefilter's needle is absent from it; with limit > 0 at most `limit`.
// Trailing CRs are left out under crlf.
uint64_t countLineMatches(const CompiledMatcher& matcher, ScratchHalf* span_scratch,
                          const SearchSettings& settings, const ProbeConfig& prefilter, std::string_view line,
                          bool had_terminator, uint64_t limit);

}  // namespace prask::grep
