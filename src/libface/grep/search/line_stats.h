// The run statistics of one buffer searched line by line: how many matches
// and matched lines it holds and how far a streaming search would have read.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "libface/grep/search/buffer_probes.h"
#include "libface/grep/search_settings.h"
#include "pattern/compiled_matcher.h"
#include "search/search_scratch.h"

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
// the prefilter's needle counts nothing. A span scratch that cannot be made
// ends the process as out of memory.
LineStats collectLineMatchStats(const CompiledMatcher& matcher, const SearchSettings& settings,
                                std::string_view buffer, const std::vector<std::string_view>& lines,
                                const ProbeConfig& prefilter);

// The same count fed the lines a batch at a time (each batch the lines that
// follow the previous one's), so no table of all the buffer's lines is needed.
// A buffer whose matches may cross lines (multi_line) is counted whole from
// its match spans at construction; its lines are not needed.
class LineStatsCollector {
public:
    LineStatsCollector(const CompiledMatcher& matcher, const SearchSettings& settings, std::string_view buffer,
                       const ProbeConfig& prefilter);
    void add(const std::vector<std::string_view>& lines);
    bool done() const { return done_; }  // later lines count for nothing
    LineStats result() const;

private:
    void countWholeBuffer();

    const CompiledMatcher& matcher_;
    const SearchSettings& settings_;
    std::string_view buffer_;
    ProbeConfig line_prefilter_;
    std::optional<ScratchHalf> scratch_;
    LineStats stats_;
    uint64_t last_end_ = 0;
    // Lines still counted after max_count was reached; counts down, so a huge
    // after_context cannot overflow.
    std::optional<uint64_t> window_left_;
    bool done_ = false;
};

}  // namespace prask::grep
