/*
 * Cuts a buffer into line views and counts the matches within one line. The views from
 * splitLineSlices point into the buffer, which must outlive them.
 */
#include "libface/grep/search/line_slices.h"

#include <algorithm>

#include "libface/grep/print/line_spans.h"
#include "libface/grep/search/single_literal_plan.h"

namespace prask::grep {

void splitLineSlices(std::string_view buffer, char terminator, std::vector<std::string_view>& slices) {
    const auto terminators = static_cast<size_t>(std::count(buffer.begin(), buffer.end(), terminator));
    slices.reserve(slices.size() + terminators + 1);
    size_t start = 0;
    while (start < buffer.size()) {
        size_t end = buffer.find(terminator, start);
        if (end == std::string_view::npos) end = buffer.size();
        slices.push_back(buffer.substr(start, end - start));
        start = end + 1;
    }
}

uint64_t countLineMatches(const CompiledMatcher& matcher, ScratchHalf* span_scratch,
                          const SearchSettings& settings, const ProbeConfig& prefilter, std::string_view line,
                          bool had_terminator, uint64_t limit) {
    // Stripped first so that the needle test and the matcher see the same bytes.
    line = withoutTrailingCr(settings, line);
    if (prefilter.present && !containsPrefilterNeedle(prefilter, line)) return 0;
    uint64_t count = 0;
    forEachMatchInLine(matcher, span_scratch, settings, line, !had_terminator, [&](MatchSpan) {
        ++count;
        // Returning false ends the walk: with limit 1 the first match makes count 1 and stops it,
        // while limit 0 visits all.
        return limit == 0 || count < limit;
    });
    return count;
}

}  // namespace prask::grep
