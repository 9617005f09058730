// A buffer that a probe proved holds no match: the files-without-match mode
// prints its path (binary files are passed over), other modes keep the
// statistics right.
#pragma once

#include <cstdint>
#include <string_view>

#include "libface/grep/print/path_printing.h"
#include "libface/grep/search_settings.h"
#include "pattern/compiled_matcher.h"

namespace prask::grep {

// A walker worker's search statistics.
struct SearchCounters {
    uint64_t matches = 0;
    uint64_t matched_lines = 0;
    uint64_t searches = 0;
    uint64_t bytes_searched = 0;
};

struct NoMatchReport {
    const SearchSettings* settings = nullptr;
    const CompiledMatcher* matcher = nullptr;
    PathOutput* paths = nullptr;
    SearchCounters* counters = nullptr;
    bool binary_detection = false;
};

void reportNoMatch(const NoMatchReport& report, std::string_view path, std::string_view buffer);

}  // namespace prask::grep
