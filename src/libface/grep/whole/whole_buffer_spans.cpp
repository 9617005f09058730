/*
 * Collects the spans of a whole buffer and gathers them into groups of touching lines. Each span
 * found in the stripped text is first admitted, and perhaps cut, by the limit and then mapped back
 * to the buffer. Grouping works on those mapped spans, so its line table has to come from the
 * unstripped buffer, and it relies on the spans being in ascending order.
 */
#include "libface/grep/whole/whole_buffer_spans.h"

#include <algorithm>
#include <memory_resource>

#include "front/run_end.h"

namespace prask::grep {

std::optional<ScratchHalf> makeBufferSpanScratch(const CompiledMatcher& matcher) {
    if (!matcher.is_regex) return std::nullopt;
    Result<ScratchHalf> made = createSecondScratch(std::pmr::new_delete_resource(), matcher);
    if (!made) failOutOfMemory();
    return std::move(*made);
}

bool MatchLimit::admit(MatchSpan& span) {
    if (line_end_) {
        // A span starting exactly at line_end_ is still admitted, because the terminator there
        // belongs to the limit's line.
        if (span.start > *line_end_) return false;
        span.end = std::min(span.end, *line_end_);
        return true;
    }
    // With max_count 2 the first span raises seen_ to 1 and passes uncut; the second raises it to
    // 2 and goes on to fix line_end_.
    if (max_count_ == 0 || ++seen_ < max_count_) return true;
    // The M-th span: the line holding its last byte ends at the next
    // terminator (which that line owns) or at the end of the text.
    const uint64_t last_byte = span.end > span.start ? span.end - 1 : span.start;
    // The search includes the last byte itself: in "ab\ncd" the span [0, 3) ends with the
    // terminator at 2, so line_end_ is 2 and the span becomes [0, 2).
    const size_t end = text_.find(terminator_, last_byte);
    line_end_ = end == std::string_view::npos ? text_.size() : end;
    span.end = std::min(span.end, *line_end_);
    return true;
}

std::vector<MatchSpan> collectMatchSpans(const CompiledMatcher& matcher, const SearchSettings& settings,
                                         std::string_view buffer) {
    const CrStrippedText stripped = stripCarriageReturns(settings, buffer, CrMap::Made);
    std::optional<ScratchHalf> scratch = makeBufferSpanScratch(matcher);
    MatchLimit limit(settings, stripped.text());
    std::vector<MatchSpan> spans;
    forEachBufferSpan(matcher, scratch ? &*scratch : nullptr, settings, stripped.text(), [&](MatchSpan span) {
        // Must run before mapBack, since the limit compares offsets of the stripped text.
        if (!limit.admit(span)) return false;
        spans.push_back(stripped.mapBack(span));
        return true;
    });
    return spans;
}

uint64_t firstLineOf(const LineTable& lines, MatchSpan span) { return lineIndexAt(lines, span.start); }

uint64_t lastLineOf(const LineTable& lines, MatchSpan span) {
    return lineIndexAt(lines, span.end > span.start ? span.end - 1 : span.start);
}

std::vector<LineGroup> groupMatchLines(const LineTable& lines, const std::vector<MatchSpan>& spans,
                                       bool only_matching) {
    std::vector<LineGroup> groups;
    bool previous_multi_line = false;
    for (uint64_t i = 0; i < spans.size(); ++i) {
        const uint64_t first = firstLineOf(lines, spans[i]);
        const uint64_t last = lastLineOf(lines, spans[i]);
        const bool multi_line = last > first;
        bool joins = !groups.empty() && first <= groups.back().last_line + 1;
        // Only-matching output keeps single-line matches on adjacent lines apart.
        if (joins && only_matching && first == groups.back().last_line + 1)
            joins = multi_line || previous_multi_line;
        if (joins) {
            groups.back().last_line = std::max(groups.back().last_line, last);
            groups.back().end_match = i + 1;
        } else {
            groups.push_back({first, last, i, i + 1});
        }
        // Describes this span alone, not its group: a single-line match ending a long group does
        // not pull in the next line under only_matching.
        previous_multi_line = multi_line;
    }
    return groups;
}

}  // namespace prask::grep
