// The match spans of a buffer searched whole, where one match may cover
// several lines: which matches count, the max_count limit, and the groups of
// matches whose lines touch.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "libface/grep/search_settings.h"
#include "libface/grep/whole/whole_buffer_lines.h"
#include "pattern/compiled_matcher.h"
#include "search/match_span.h"
#include "search/search_scratch.h"

namespace prask::grep {

// The span-finding half for a whole-buffer search; none for a literal
// matcher, which needs none. One that cannot be made ends the process as out
// of memory: a search that finds nothing would be taken for an answer.
std::optional<ScratchHalf> makeBufferSpanScratch(const CompiledMatcher& matcher);

// Visits the accepted spans of `text` in order until `visit` returns false.
// Under word a span must be a whole word (settings.unicode). An empty span
// counts when it does not touch the previous span's end, and not at the end
// of a text whose last byte is the terminator (NUL with null_data, else LF).
// An empty text has no spans.
template <typename Visit>
void forEachBufferSpan(const CompiledMatcher& matcher, ScratchHalf* scratch, const SearchSettings& settings,
                       std::string_view text, Visit&& visit);

// max_count over spans visited in order: after the M-th span, only spans that
// start on the line holding its last byte (or before) are kept, their ends cut
// to that line's end; 0 keeps everything. Offsets are those of `text`.
class MatchLimit {
public:
    MatchLimit(const SearchSettings& settings, std::string_view text)
        : max_count_(settings.max_count), text_(text), terminator_(settings.null_data ? '\0' : '\n') {}
    // False: this span and every later one are past the limit.
    bool admit(MatchSpan& span);

private:
    uint64_t max_count_;
    std::string_view text_;
    char terminator_;
    uint64_t seen_ = 0;
    std::optional<uint64_t> line_end_;
};

// The kept spans of the buffer (CRs of CR LF pairs left out under crlf, the
// spans mapped back to the buffer's offsets), max_count applied.
std::vector<MatchSpan> collectMatchSpans(const CompiledMatcher& matcher, const SearchSettings& settings,
                                         std::string_view buffer);

// A run of spans [first_match, end_match) whose lines touch.
struct LineGroup {
    uint64_t first_line = 0;
    uint64_t last_line = 0;
    uint64_t first_match = 0;
    uint64_t end_match = 0;
};

// The line of a span's start and of its last byte (its start when empty).
uint64_t firstLineOf(const LineTable& lines, MatchSpan span);
uint64_t lastLineOf(const LineTable& lines, MatchSpan span);

// Spans on the same or adjacent lines form one group. With only_matching, a
// span starting on the line after the group joins only when it or the span
// before it covers more than one line.
std::vector<LineGroup> groupMatchLines(const LineTable& lines, const std::vector<MatchSpan>& spans,
                                       bool only_matching);

}  // namespace prask::grep

#include "libface/grep/whole/whole_buffer_spans_visit.h"
