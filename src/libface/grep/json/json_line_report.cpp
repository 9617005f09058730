// The line-by-line form of the JSON Lines report.
#include <algorithm>

#include "libface/grep/json/json_report.h"
#include "libface/grep/print/line_spans.h"
#include "libface/grep/search/line_slices.h"
#include "libface/grep/search/line_table_search.h"
#include "libface/grep/search/single_literal_plan.h"

namespace prask::grep {

namespace {

enum LineMark : uint8_t { kNotReported = 0, kContext = 1, kMatch = 2 };

struct LineSearch {
    const JsonSearch& search;
    std::string_view bytes;
    const std::vector<std::string_view>& lines;
    const std::vector<uint8_t>* candidates;

    uint64_t startOf(size_t i) const { return static_cast<uint64_t>(lines[i].data() - bytes.data()); }
    bool hasTerminator(size_t i) const { return startOf(i) + lines[i].size() < bytes.size(); }

    // Visits the line's accepted matches (offsets in the line) until `visit`
    // returns false.
    template <typename Visit>
    void forEachMatch(size_t i, Visit&& visit) const {
        const SearchSettings& s = search.state.settings;
        if (!s.invert_match && candidates && (*candidates)[i] == 0) return;
        const std::string_view text = withoutTrailingCr(s, lines[i]);
        if (search.prefilter.present && !containsPrefilterNeedle(search.prefilter, text)) return;
        forEachMatchInLine(*search.state.matcher, search.spans, s, text, !hasTerminator(i), visit);
    }

    // The number of matches, or with `limit` at most that many.
    uint64_t countMatches(size_t i, uint64_t limit) const {
        uint64_t count = 0;
        forEachMatch(i, [&](MatchSpan) { return ++count != limit; });
        return count;
    }
};

}  // namespace

JsonFileReport reportLineByLine(const JsonSearch& search, std::string_view bytes, const CandidatePlan* plan) {
    const SearchSettings& s = search.state.settings;
    std::vector<std::string_view> lines;
    splitLineSlices(bytes, s.null_data ? '\0' : '\n', lines);
    const std::optional<std::vector<uint8_t>> candidates = buildCandidateLines(search.state, plan, bytes, lines);
    const LineSearch line_search{search, bytes, lines, candidates ? &*candidates : nullptr};

    JsonFileReport report;
    report.bytes_searched = bytes.size();
    std::vector<uint8_t> marks(lines.size(), kNotReported);
    uint64_t marked = 0;
    std::optional<size_t> reached;  // the line that reached max_count
    size_t context_end = 0;         // lines before it that are not selected are context
    size_t last_match = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        // Past the window after max_count nothing more is reported.
        if (reached && i - *reached > s.after_context) break;
        const uint64_t count = line_search.countMatches(i, s.invert_match ? 1 : 0);
        if ((count != 0) == s.invert_match) {
            if (i < context_end) marks[i] = kContext;
            continue;
        }
        // Lines up to the previous match line have had their marks.
        const size_t context_from =
            std::max<size_t>(i - std::min<uint64_t>(i, s.before_context), marked == 0 ? 0 : last_match + 1);
        marks[i] = kMatch;
        last_match = i;
        ++marked;
        if (!s.invert_match) report.matches += count;
        if (reached) continue;
        for (size_t j = context_from; j < i; ++j)
            if (marks[j] == kNotReported) marks[j] = kContext;
        context_end = s.after_context >= lines.size() - i ? lines.size() : i + 1 + s.after_context;
        if (s.max_count != 0 && marked == s.max_count) reached = i;
    }
    report.matched_lines = marked;
    if (reached && lines.size() - 1 - *reached >= s.after_context) {
        const uint64_t end = line_search.startOf(last_match) + lines[last_match].size() +
                             (line_search.hasTerminator(last_match) ? 1 : 0);
        report.bytes_searched = std::min(report.bytes_searched, end);
    }

    for (size_t i = 0; i < lines.size(); ++i) {
        if (marks[i] == kNotReported) continue;
        JsonReportedLine& line = report.lines.emplace_back();
        line.start = line_search.startOf(i);
        line.end = line.start + lines[i].size() + (line_search.hasTerminator(i) ? 1 : 0);
        line.line_number = i + 1;
        line.match = marks[i] == kMatch;
        // Selected lines of an inverted search hold no match; its context lines may.
        if (line.match != s.invert_match) {
            line_search.forEachMatch(i, [&](MatchSpan span) {
                line.submatches.push_back(span);
                return true;
            });
        }
    }
    return report;
}

}  // namespace prask::grep
