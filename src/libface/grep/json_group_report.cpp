// The whole-buffer form of the JSON Lines report, for patterns that can match
// across a line terminator: the buffer is searched once for all its match
// spans and the spans are mapped to lines afterwards.
#include <algorithm>

#include "libface/grep/json_report.h"
#include "libface/grep/line_slices.h"
#include "search/find_driver.h"
#include "search/match_entry.h"

namespace prask::grep {

namespace {

// The match spans of the buffer, in order, at most max_count of them. Under
// `word` a span must be a whole word. An empty span counts when it does not
// touch the previous span, and not at the buffer's end when the buffer ends
// with the terminator (there is no line there).
std::vector<MatchSpan> collectBufferSpans(const JsonSearch& search, std::string_view bytes, char terminator) {
    const SearchSettings& s = search.state.settings;
    const bool ends_with_terminator = !bytes.empty() && bytes.back() == terminator;
    std::vector<MatchSpan> spans;
    uint64_t pos = 0;
    while (pos < bytes.size()) {
        const std::optional<MatchSpan> found = findMatchFrom(*search.state.matcher, search.spans, bytes, pos);
        if (!found) break;
        const MatchSpan span = *found;
        bool accepted = true;
        if (s.word && !isWholeWordAt(s.unicode, bytes, span.start, span.end)) {
            accepted = false;
        } else if (span.start == span.end) {
            if (span.start == bytes.size() && ends_with_terminator) break;
            accepted = spans.empty() || span.start != spans.back().end;
        }
        if (!accepted) {
            pos = span.start + 1;
            continue;
        }
        spans.push_back(span);
        if (s.max_count != 0 && spans.size() >= s.max_count) break;
        pos = std::max(span.start + 1, span.end);
    }
    return spans;
}

struct LineTable {
    std::string_view bytes;
    std::vector<std::string_view> lines;

    uint64_t startOf(size_t i) const { return static_cast<uint64_t>(lines[i].data() - bytes.data()); }
    // Past the line's terminator, when it has one.
    uint64_t endOf(size_t i) const { return std::min<uint64_t>(startOf(i) + lines[i].size() + 1, bytes.size()); }
    // The line holding the offset: the last one that starts at or before it.
    size_t lineOf(uint64_t offset) const {
        size_t low = 0;
        size_t high = lines.size();
        while (high - low > 1) {
            const size_t middle = low + (high - low) / 2;
            (startOf(middle) <= offset ? low : high) = middle;
        }
        return low;
    }
    size_t firstLineOf(const MatchSpan& span) const { return lineOf(span.start); }
    size_t lastLineOf(const MatchSpan& span) const { return lineOf(span.end > span.start ? span.end - 1 : span.start); }

    JsonReportedLine reported(size_t first, size_t last, bool match) const {
        return JsonReportedLine{startOf(first), endOf(last), first + 1, match, {}};
    }
};

JsonFileReport reportInvertedLines(const LineTable& table, const std::vector<MatchSpan>& spans) {
    std::vector<uint8_t> touched(table.lines.size(), 0);
    for (const MatchSpan& span : spans)
        std::fill(touched.begin() + static_cast<ptrdiff_t>(table.firstLineOf(span)),
                  touched.begin() + static_cast<ptrdiff_t>(table.lastLineOf(span)) + 1, 1);
    JsonFileReport report;
    report.bytes_searched = table.bytes.size();
    for (size_t i = 0; i < table.lines.size(); ++i) {
        if (touched[i] != 0) continue;
        report.lines.push_back(table.reported(i, i, true));
        ++report.matched_lines;
    }
    return report;
}

}  // namespace

JsonFileReport reportMatchGroups(const JsonSearch& search, std::string_view bytes) {
    const SearchSettings& s = search.state.settings;
    const char terminator = s.null_data ? '\0' : '\n';
    LineTable table{bytes, {}};
    splitLineSlices(bytes, terminator, table.lines);
    const std::vector<MatchSpan> spans = collectBufferSpans(search, bytes, terminator);
    if (s.invert_match) return reportInvertedLines(table, spans);

    JsonFileReport report;
    report.bytes_searched = bytes.size();
    report.matches = spans.size();
    struct Group {
        size_t first_line, last_line, first_span, end_span;
    };
    std::vector<Group> groups;
    for (size_t i = 0; i < spans.size(); ++i) {
        const size_t first = table.firstLineOf(spans[i]);
        const size_t last = table.lastLineOf(spans[i]);
        if (!groups.empty() && first <= groups.back().last_line + 1) {
            groups.back().last_line = std::max(groups.back().last_line, last);
            groups.back().end_span = i + 1;
        } else {
            groups.push_back({first, last, i, i + 1});
        }
    }
    // Context lines: within the windows around groups, outside every group.
    // Each group's window stops short of the next group; none reaches back
    // past the previous one.
    size_t done = 0;  // lines before it are reported or passed over
    for (size_t g = 0; g < groups.size(); ++g) {
        const Group& group = groups[g];
        const size_t before_from = group.first_line - std::min<uint64_t>(group.first_line, s.before_context);
        for (size_t i = std::max(before_from, done); i < group.first_line; ++i)
            report.lines.push_back(table.reported(i, i, false));
        JsonReportedLine& line = report.lines.emplace_back(table.reported(group.first_line, group.last_line, true));
        for (size_t k = group.first_span; k < group.end_span; ++k)
            line.submatches.push_back({spans[k].start - line.start, spans[k].end - line.start});
        report.matched_lines += group.last_line - group.first_line + 1;
        const size_t after_end = g + 1 < groups.size() ? groups[g + 1].first_line : table.lines.size();
        const size_t after_to =
            s.after_context >= after_end - group.last_line ? after_end : group.last_line + 1 + s.after_context;
        for (size_t i = group.last_line + 1; i < after_to; ++i) report.lines.push_back(table.reported(i, i, false));
        done = after_to;
    }
    if (!groups.empty() && s.max_count != 0 && s.max_count - 1 < report.matched_lines)
        report.bytes_searched = std::min(report.bytes_searched, table.endOf(groups.back().last_line));
    return report;
}

}  // namespace prask::grep
