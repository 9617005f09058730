// The whole-buffer form of the JSON Lines report, for patterns that can match
// across a line terminator: the buffer is searched once for all its match
// spans and the spans are mapped to lines afterwards.
#include <algorithm>

#include "libface/grep/json/json_report.h"
#include "libface/grep/whole/whole_buffer_lines.h"
#include "libface/grep/whole/whole_buffer_spans.h"

namespace prask::grep {

namespace {

// The match spans of the buffer, in order, at most max_count of them (the
// line of the last one is not filled up, unlike the grep-style printer's).
std::vector<MatchSpan> collectBufferSpans(const JsonSearch& search, std::string_view bytes) {
    const SearchSettings& s = search.state.settings;
    std::vector<MatchSpan> spans;
    forEachBufferSpan(*search.state.matcher, search.spans, s, bytes, [&](MatchSpan span) {
        spans.push_back(span);
        return s.max_count == 0 || spans.size() < s.max_count;
    });
    return spans;
}

JsonReportedLine reportedLines(const LineTable& table, uint64_t first, uint64_t last, bool match) {
    return JsonReportedLine{table[first].start, table[last].next, first + 1, match, {}};
}

JsonFileReport reportInvertedLines(const LineTable& table, const std::vector<MatchSpan>& spans, uint64_t searched) {
    std::vector<uint8_t> touched(table.size(), 0);
    for (const MatchSpan& span : spans)
        std::fill(touched.begin() + static_cast<ptrdiff_t>(firstLineOf(table, span)),
                  touched.begin() + static_cast<ptrdiff_t>(lastLineOf(table, span)) + 1, 1);
    JsonFileReport report;
    report.bytes_searched = searched;
    for (uint64_t i = 0; i < table.size(); ++i) {
        if (touched[i] != 0) continue;
        report.lines.push_back(reportedLines(table, i, i, true));
        ++report.matched_lines;
    }
    return report;
}

}  // namespace

JsonFileReport reportMatchGroups(const JsonSearch& search, std::string_view bytes) {
    const SearchSettings& s = search.state.settings;
    const LineTable table = buildLineTable(bytes, s.null_data ? '\0' : '\n');
    const std::vector<MatchSpan> spans = collectBufferSpans(search, bytes);
    if (s.invert_match) return reportInvertedLines(table, spans, bytes.size());

    JsonFileReport report;
    report.bytes_searched = bytes.size();
    report.matches = spans.size();
    const std::vector<LineGroup> groups = groupMatchLines(table, spans, false);
    // Context lines: within the windows around groups, outside every group.
    // Each group's window stops short of the next group; none reaches back
    // past the previous one.
    uint64_t done = 0;  // lines before it are reported or passed over
    for (size_t g = 0; g < groups.size(); ++g) {
        const LineGroup& group = groups[g];
        const uint64_t before_from = group.first_line - std::min<uint64_t>(group.first_line, s.before_context);
        for (uint64_t i = std::max(before_from, done); i < group.first_line; ++i)
            report.lines.push_back(reportedLines(table, i, i, false));
        JsonReportedLine& line =
            report.lines.emplace_back(reportedLines(table, group.first_line, group.last_line, true));
        for (uint64_t k = group.first_match; k < group.end_match; ++k)
            line.submatches.push_back({spans[k].start - line.start, spans[k].end - line.start});
        report.matched_lines += group.last_line - group.first_line + 1;
        const uint64_t after_end = g + 1 < groups.size() ? groups[g + 1].first_line : table.size();
        const uint64_t after_to =
            s.after_context >= after_end - group.last_line ? after_end : group.last_line + 1 + s.after_context;
        for (uint64_t i = group.last_line + 1; i < after_to; ++i)
            report.lines.push_back(reportedLines(table, i, i, false));
        done = after_to;
    }
    if (!groups.empty() && s.max_count != 0 && s.max_count - 1 < report.matched_lines)
        report.bytes_searched = std::min<uint64_t>(report.bytes_searched, table[groups.back().last_line].next);
    return report;
}

}  // namespace prask::grep
