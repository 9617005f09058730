// The run statistics of one buffer searched line by line: how many matches
// and matched lines it holds and how far a streaming search would have read.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "libface/grep/buffer_probes.h"
#include "pattern/compiled_matcher.h"
#include "store/search_settings.h"

namespace prask::grep {

struct LineStats {
    uint64_t matches = 0;
    uint64_t matched_lines = 0;
    uint64_t searched_end = 0;  // the buffer counts as searched up to here
};

// Counts over `lines` (splitLineSlices of `buffer`). Under invert_match each
// selected line adds one match in the modes that count it. With max_count the
// count stops after that many matched lines and their after-context window,
// and searched_end is then the end of the last matched line. A buffer lacking
// the prefilter's needle counts nothing. Throws std::bad_alloc when a span
// scratch cannot be made.
LineStats collectLineMatchStats(const CompiledMatcher& matcher, const store::SearchSettings& settings,
                                std::string_view buffer, const std::vector<std::string_view>& lines,
                                const ProbeConfig& prefilter);

}  // namespace prask::grep
