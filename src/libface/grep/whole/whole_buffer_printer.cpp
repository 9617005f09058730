#include "libface/grep/whole/whole_buffer_printer.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "libface/grep/print/line_writers.h"
#include "libface/grep/whole/whole_buffer_forms.h"
#include "libface/grep/whole/whole_buffer_spans.h"

namespace prask::grep {

namespace {

bool listsPaths(OutputMode mode) { return mode == OutputMode::FilesWithMatch || mode == OutputMode::FilesWithoutMatch; }

bool countsOnly(OutputMode mode) { return mode == OutputMode::CountLines || mode == OutputMode::CountMatches; }

// Whether the buffer holds an accepted match: its first span. (The probes'
// whole-buffer is-match asks line by line, so it would miss a match that
// crosses a line.)
bool holdsMatch(const PrinterState& state, std::string_view buffer) {
    const SearchSettings& s = state.settings;
    const CrStrippedText stripped = stripCarriageReturns(s, buffer, CrMap::None);
    std::optional<ScratchHalf> half = makeBufferSpanScratch(*state.matcher);
    bool found = false;
    forEachBufferSpan(*state.matcher, half ? &*half : nullptr, s, stripped.text(), [&](MatchSpan) {
        found = true;
        return false;
    });
    return found;
}

// The matches of the buffer with max_count applied, counted without storing
// spans, lines or a CR map, so a count costs no memory per match.
uint64_t countMatches(const PrinterState& state, std::string_view buffer) {
    const SearchSettings& s = state.settings;
    const CrStrippedText stripped = stripCarriageReturns(s, buffer, CrMap::None);
    std::optional<ScratchHalf> half = makeBufferSpanScratch(*state.matcher);
    MatchLimit limit(s, stripped.text());
    uint64_t count = 0;
    forEachBufferSpan(*state.matcher, half ? &*half : nullptr, s, stripped.text(), [&](MatchSpan span) {
        if (!limit.admit(span)) return false;
        ++count;
        return true;
    });
    return count;
}

// Inverted selection: the lines no match touches. Matches are searched in the
// text without the CRs of CR LF pairs, whose lines are the buffer's lines one
// for one. `visit(first, last)` gets each run of lines a match covers, in
// ascending order; the search goes on after the run, so runs never overlap.
template <typename Visit>
void forEachMatchedLineRun(const PrinterState& state, std::string_view text, Visit&& visit) {
    const SearchSettings& s = state.settings;
    std::optional<ScratchHalf> half = makeBufferSpanScratch(*state.matcher);
    LineCursor cursor(text, s.null_data ? '\0' : '\n');
    uint64_t position = 0;
    while (position < text.size()) {
        const std::optional<MatchSpan> found = findTextMatchFrom(*state.matcher, half ? &*half : nullptr, text, position);
        if (!found) return;
        const MatchSpan span = *found;
        if (span.start == text.size() && text.back() == '\n') return;
        if (s.word && !isWholeWordAt(true, text, span.start, span.end)) {
            position = span.start + 1;
            continue;
        }
        const uint64_t first = cursor.lineAt(span.start);
        const uint64_t last = cursor.lineAt(span.end > span.start ? span.end - 1 : span.start);
        visit(first, last);
        position = std::max(cursor.next(), position + 1);
    }
}

uint64_t printInverted(PrinterState& state, std::string_view path, std::string_view buffer) {
    const SearchSettings& s = state.settings;
    const char terminator = s.null_data ? '\0' : '\n';
    const CrStrippedText stripped = stripCarriageReturns(s, buffer, CrMap::None);
    const std::string_view text = stripped.text();
    const uint64_t limit = s.max_count == 0 ? UINT64_MAX : s.max_count;
    if (countsOnly(s.output_mode) || listsPaths(s.output_mode)) {
        // Counted without a line table or marks.
        uint64_t matched = 0;
        forEachMatchedLineRun(state, text, [&](uint64_t first, uint64_t last) { matched += last - first + 1; });
        const uint64_t selected = std::min(countLines(text, terminator) - matched, limit);
        if (countsOnly(s.output_mode)) return writeCountLine(state, path, selected);
        if ((selected != 0) == (s.output_mode == OutputMode::FilesWithMatch)) printPathLine(state, path);
        return selected != 0 ? 1 : 0;
    }
    const LineTable lines = buildLineTable(buffer, terminator);
    std::vector<uint8_t> marks(lines.size(), 1);
    forEachMatchedLineRun(state, text, [&](uint64_t first, uint64_t last) {
        for (uint64_t j = first; j <= last; ++j) marks[j] = 0;
    });
    uint64_t selected = 0;
    for (uint8_t& mark : marks) {
        if (mark == 0) continue;
        if (selected == limit)
            mark = 0;
        else
            ++selected;
    }
    return printMarkedLines(state, path, lines, buffer, marks, {});
}

}  // namespace

uint64_t printWholeBuffer(PrinterState& state, std::string_view path, std::string_view buffer) {
    const SearchSettings& s = state.settings;
    const OutputMode mode = s.output_mode;
    if (s.invert_match) {
        if (mode == OutputMode::PassthruLines && s.passthru) return printPassthruLines(state, path, buffer);
        return printInverted(state, path, buffer);
    }
    if (listsPaths(mode)) {
        const bool found = holdsMatch(state, buffer);
        if (found == (mode == OutputMode::FilesWithMatch)) printPathLine(state, path);
        return found ? 1 : 0;
    }
    if (countsOnly(mode)) return writeCountLine(state, path, countMatches(state, buffer));

    const std::vector<MatchSpan> spans = collectMatchSpans(*state.matcher, s, buffer);
    if (spans.empty()) return mode == OutputMode::PassthruLines && s.passthru ? printPassthruLines(state, path, buffer) : 0;
    const LineTable lines = buildLineTable(buffer, s.null_data ? '\0' : '\n');
    const WholeBufferView view{path, buffer, lines, spans};
    if (s.only_matching) return s.replacement ? printOnlyMatchingReplaced(state, view) : printOnlyMatching(state, view);
    if (s.replacement) return printReplacedLines(state, view);
    if (s.per_match) return printPerMatchLines(state, view);
    return printGroupedLines(state, view);
}

}  // namespace prask::grep
