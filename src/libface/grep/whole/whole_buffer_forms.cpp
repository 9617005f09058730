/*
 * Prints the results of a search over a whole buffer, where one match may cover several lines.
 * Spans are mapped to lines through the line table and gathered into groups; a printer then either
 * marks lines and prints them once with their context, or walks the spans and prints a piece for
 * each. Line indexes count from 0 and printed line numbers from 1, while spans and line bounds are
 * offsets into the same buffer. Each printer returns how many lines or spans it counted, which can
 * differ from the number of lines written.
 */
#include "libface/grep/whole/whole_buffer_forms.h"

#include <algorithm>
#include <optional>

#include "libface/grep/print/line_writers.h"
#include "libface/grep/print/replacement.h"
#include "libface/grep/whole/whole_buffer_spans.h"

namespace prask::grep {

namespace {

// i + after, clamped to the last line; saturating, so a huge after_context
// cannot wrap around and drop the window.
uint64_t windowEnd(uint64_t index, uint64_t after, uint64_t last) {
    // With index 5 and last 9, four lines remain: an after of 2 gives 7, and an after of 4 or more
    // gives 9.
    return after >= last - std::min(index, last) ? last : index + after;
}

std::string_view lineText(std::string_view buffer, const LineRecord& line) {
    return buffer.substr(line.start, line.end - line.start);
}

// line.end leaves the terminator out, so only a last line without one ends at the buffer's size.
bool hadTerminator(std::string_view buffer, const LineRecord& line) { return line.end < buffer.size(); }

// Replaces matches only on selected lines and only with a capture search at hand; context lines
// print as they are.
void printLine(PrinterState& state, std::string_view path, std::string_view buffer, const LineTable& lines,
               uint64_t index, bool is_match, uint64_t column) {
    const LineRecord& line = lines[index];
    writeLinePrefix(state, path, index + 1, column, line.start, is_match);
    const std::string_view body = lineText(buffer, line);
    if (is_match && state.settings.replacement && state.capture != nullptr) {
        const ReplacedLine replaced = replaceLineMatches(state, *state.settings.replacement, body);
        writeLineBody(state, replaced.text, true, replaced.starts, hadTerminator(buffer, line), 0);
        return;
    }
    writeLineBody(state, body, is_match, {}, hadTerminator(buffer, line), 0);
}

// Context windows shared by the per-group printers: where the group's before
// window starts after what was printed, with the separator between windows
// that do not touch.
class GroupWindows {
public:
    // Under passthru both windows are as wide as the table, so the windows around the groups reach
    // every line.
    GroupWindows(PrinterState& state, uint64_t line_count) : state_(state), last_line_(line_count - 1) {
        const SearchSettings& s = state.settings;
        before_ = s.passthru ? line_count : s.before_context;
        after_ = s.passthru ? line_count : s.after_context;
    }

    // The first line to print for a group starting at first_line.
    uint64_t open(uint64_t first_line) {
        uint64_t from = first_line - std::min(first_line, before_);
        if (!printed_) return from;
        const SearchSettings& s = state_.settings;
        if (from > *printed_ + 1) {
            if (s.after_context != 0 || s.before_context != 0) writeContextSeparator(state_);
            return from;
        }
        return *printed_ + 1;
    }

    // The last after-context line of a group, short of the next group.
    uint64_t close(uint64_t last_line, std::optional<uint64_t> next_first_line) {
        uint64_t to = windowEnd(last_line, after_, last_line_);
        // After-context stops just before the next group, whose lines would otherwise print first
        // as context and then again as matches.
        if (next_first_line) to = std::min(to, *next_first_line - 1);
        printed_ = std::max(to, last_line);
        return printed_.value();
    }

private:
    PrinterState& state_;
    uint64_t last_line_;
    uint64_t before_ = 0;
    uint64_t after_ = 0;
    // The last line covered so far; empty until the first close(), so no separator comes before
    // the first window.
    std::optional<uint64_t> printed_;
};

// Skips spaces and tabs only; a text made of nothing else comes back empty.
std::string_view trimmedStart(std::string_view text) {
    size_t skip = 0;
    while (skip < text.size() && (text[skip] == ' ' || text[skip] == '\t')) ++skip;
    return text.substr(skip);
}

// The part of `span` on one line, as only-matching output shows it; none:
// the line prints nothing for this span.
std::optional<MatchSpan> onlyMatchingPart(const SearchSettings& s, std::string_view buffer, const LineRecord& line,
                                          MatchSpan span) {
    if (line.end == line.start) return std::nullopt;
    // Clamps the span to the line. For the line at 0 to 2 in "ab\ncd" and a span 1 to 4, the part
    // is 1 to 2; on the next line, 3 to 5, it is 3 to 4.
    MatchSpan part{std::max(line.start, span.start), std::min(line.end, span.end)};
    if (part.start >= part.end) {
        // A match that begins at this line's terminator shows as an empty part.
        if (span.start > line.start && span.start <= line.end) return MatchSpan{span.start, span.start};
        return std::nullopt;
    }
    if (s.trim) {
        const std::string_view text = lineText(buffer, line);
        // The offset of the first byte that is not indentation. A line at 10 holding "  ab" gives
        // 12, so a span 11 to 13 shrinks to 12 to 13 and one inside the indentation shows nothing.
        const uint64_t content = line.start + (text.size() - trimmedStart(text).size());
        part.start = std::max(part.start, content);
        if (part.start >= part.end) return std::nullopt;
    }
    // The '\r' of a line ending is not shown as part of the match. The part holds at least one
    // byte here, so part.end - 1 stays inside it.
    if (s.crlf && span.end >= line.end && hadTerminator(buffer, line) && buffer[part.end - 1] == '\r') --part.end;
    return part;
}

}  // namespace

// Prints marked lines with merged context, no line twice. marks needs an entry for each line, and
// columns must be either empty or just as long.
uint64_t printMarkedLines(PrinterState& state, std::string_view path, const LineTable& lines,
                          std::string_view buffer, const std::vector<uint8_t>& marks,
                          const std::vector<uint64_t>& columns) {
    const SearchSettings& s = state.settings;
    if (lines.empty()) return 0;
    const uint64_t last_line = lines.size() - 1;
    const uint64_t before = s.passthru ? lines.size() : s.before_context;
    const uint64_t after = s.passthru ? lines.size() : s.after_context;
    std::optional<uint64_t> printed;
    uint64_t selected = 0;
    for (uint64_t i = 0; i < lines.size(); ++i) {
        if (marks[i] == 0) continue;
        ++selected;
        uint64_t from = i - std::min(i, before);
        const uint64_t to = windowEnd(i, after, last_line);
        if (printed) {
            if (from > *printed + 1) {
                if (s.after_context != 0 || s.before_context != 0) writeContextSeparator(state);
            } else if (to <= *printed) {
                // This line's window was printed in full with an earlier one; the line still
                // counts as selected.
                continue;
            } else {
                from = *printed + 1;
            }
        }
        for (uint64_t j = from; j <= to; ++j) {
            const bool marked = marks[j] != 0;
            printLine(state, path, buffer, lines, j, marked, marked && !columns.empty() ? columns[j] : 0);
        }
        printed = to;
    }
    return selected;
}

uint64_t printGroupedLines(PrinterState& state, const WholeBufferView& view) {
    std::vector<uint8_t> marks(view.lines.size(), 0);
    std::vector<uint64_t> columns(view.lines.size(), 0);
    for (const LineGroup& group : groupMatchLines(view.lines, view.spans, false)) {
        // All lines of a group share the column of its first match, counted from the group's first
        // line: a match at 14 in a group starting at 10 gives 5.
        const uint64_t column = view.spans[group.first_match].start - view.lines[group.first_line].start + 1;
        for (uint64_t line = group.first_line; line <= group.last_line; ++line) {
            marks[line] = 1;
            columns[line] = column;
        }
    }
    return printMarkedLines(state, view.path, view.lines, view.buffer, marks, columns);
}

uint64_t printPerMatchLines(PrinterState& state, const WholeBufferView& view) {
    const SearchSettings& s = state.settings;
    const std::vector<LineGroup> groups = groupMatchLines(view.lines, view.spans, false);
    GroupWindows windows(state, view.lines.size());
    uint64_t selected = 0;
    bool budget_left = true;
    for (size_t g = 0; g < groups.size(); ++g) {
        const LineGroup& group = groups[g];
        // Counts the group's lines, not its matches, and does so even after the output budget has
        // run out.
        selected += group.last_line - group.first_line + 1;
        for (uint64_t j = windows.open(group.first_line); j < group.first_line; ++j)
            printLine(state, view.path, view.buffer, view.lines, j, false, 0);
        for (uint64_t m = group.first_match; m < group.end_match && budget_left; ++m) {
            const MatchSpan span = view.spans[m];
            if (span.start == span.end) continue;
            const uint64_t first = firstLineOf(view.lines, span);
            const uint64_t last = lastLineOf(view.lines, span);
            for (uint64_t j = first; j <= last; ++j) {
                // Once the budget is spent, no further match lines print in this group or later
                // ones, while context lines and the count go on.
                if (outputBudgetExhausted(state)) {
                    budget_left = false;
                    break;
                }
                const LineRecord& line = view.lines[j];
                // On its first line a match has its real column; on the lines after that its part
                // starts at the line's beginning, so the column is 1.
                const uint64_t column = j == first ? span.start - line.start + 1 : 1;
                const uint64_t part_start = j == first ? span.start - line.start : 0;
                // The byte offset is where the match's part of the line starts,
                // as the per-match form of the line search prints it.
                writeLinePrefix(state, view.path, j + 1, column, line.start + part_start, true);
                const uint64_t starts[] = {part_start};
                writeLineBody(state, lineText(view.buffer, line), true, starts, hadTerminator(view.buffer, line), 0);
                // Later lines of the match show only while the one before was
                // too long to show.
                if (s.max_columns == 0 || line.end - line.start <= s.max_columns) break;
            }
        }
        const std::optional<uint64_t> next =
            g + 1 < groups.size() ? std::optional<uint64_t>(groups[g + 1].first_line) : std::nullopt;
        // Called after the group's matches are printed, so that the next open() knows where this
        // group's context ended.
        const uint64_t to = windows.close(group.last_line, next);
        for (uint64_t j = group.last_line + 1; j <= to; ++j)
            printLine(state, view.path, view.buffer, view.lines, j, false, 0);
    }
    return selected;
}

uint64_t printOnlyMatching(PrinterState& state, const WholeBufferView& view) {
    const SearchSettings& s = state.settings;
    for (const LineGroup& group : groupMatchLines(view.lines, view.spans, true)) {
        const uint64_t base = view.lines[group.first_line].start;
        for (uint64_t m = group.first_match; m < group.end_match; ++m) {
            const MatchSpan span = view.spans[m];
            if (span.start == span.end) continue;
            const uint64_t last = lastLineOf(view.lines, span);
            for (uint64_t j = firstLineOf(view.lines, span); j <= last; ++j) {
                const std::optional<MatchSpan> part = onlyMatchingPart(s, view.buffer, view.lines[j], span);
                if (!part) continue;
                // Each line of a match repeats the span's own column and byte offset, counted from
                // its start and not from this line's part; only the line number changes.
                writeLinePrefix(state, view.path, j + 1, span.start - base + 1, span.start, true);
                const std::string_view text = view.buffer.substr(part->start, part->end - part->start);
                // The limit is held against the shown part, so a short match on a very long line
                // still prints in full.
                if (s.max_columns != 0 && text.size() > s.max_columns) {
                    const uint64_t whole[] = {0};
                    writeLongLine(state, text, true, whole, 0);
                } else {
                    writeStyled(state, s.match_color, text);
                }
                closeLink(state);
                state.output += lineTerminator(s);
            }
        }
    }
    // Counts the empty spans too, although the loop prints nothing for them.
    return view.spans.size();
}

uint64_t printPassthruLines(PrinterState& state, std::string_view path, std::string_view buffer) {
    const SearchSettings& s = state.settings;
    const LineTable lines = buildLineTable(buffer, s.null_data ? '\0' : '\n');
    if (lines.empty()) return 0;
    // Only the word setting is carried over, so spans are collected with defaults for the rest;
    // inversion and max_count are applied to whole lines below.
    SearchSettings plain;
    plain.word = s.word;
    // With invert_match all lines start selected and each match clears the lines it touches;
    // otherwise matches set them.
    std::vector<uint8_t> selected(lines.size(), s.invert_match ? 1 : 0);
    for (MatchSpan span : collectMatchSpans(*state.matcher, plain, buffer)) {
        const uint64_t last = lastLineOf(lines, span);
        for (uint64_t j = firstLineOf(lines, span); j <= last; ++j) selected[j] = s.invert_match ? 0 : 1;
    }
    uint64_t count = 0;
    for (uint8_t& mark : selected) {
        if (mark == 0) continue;
        // Lines past the limit lose their mark but still print, as unselected lines.
        if (s.max_count != 0 && count == s.max_count)
            mark = 0;
        else
            ++count;
    }
    // Passthru shows every line as it is: no match colours.
    const bool color = state.color;
    for (uint64_t j = 0; j < lines.size(); ++j) {
        writeLinePrefix(state, path, j + 1, 0, lines[j].start, selected[j] != 0);
        // The prefix is already written and keeps its colours; the setting is restored after the
        // body for the next line's prefix.
        state.color = false;
        writeLineBody(state, lineText(buffer, lines[j]), selected[j] != 0, {}, hadTerminator(buffer, lines[j]), 0);
        state.color = color;
    }
    return count;
}

uint64_t printReplacedLines(PrinterState& state, const WholeBufferView& view) {
    // Without a capture search printLine would show the lines unreplaced, so nothing is printed.
    if (state.capture == nullptr) return 0;
    return printGroupedLines(state, view);
}

uint64_t printOnlyMatchingReplaced(PrinterState& state, const WholeBufferView& view) {
    if (state.capture == nullptr) return 0;
    const SearchSettings& s = state.settings;
    CaptureSearch& capture = *state.capture;
    // At least two slots, so that slots[0] can be read even if the capture search reports fewer.
    std::vector<int64_t> slots(std::max<uint64_t>(capture.slotCount(), 2), kNoSlot);
    std::string expansion;
    for (const LineGroup& group : groupMatchLines(view.lines, view.spans, true)) {
        const uint64_t base = view.lines[group.first_line].start;
        for (uint64_t m = group.first_match; m < group.end_match; ++m) {
            const MatchSpan span = view.spans[m];
            if (span.start == span.end) continue;
            // The capture search's match at the span's start gives the groups.
            std::fill(slots.begin(), slots.end(), kNoSlot);
            // A match that starts elsewhere would expand with the wrong groups, so the span is
            // passed over.
            if (!capture.findCaptures(view.buffer, span.start, slots) || slots[0] != static_cast<int64_t>(span.start))
                continue;
            expansion.clear();
            expandReplacement(capture, expansion, *s.replacement, view.buffer, slots);
            // One output per match, even for a match over several lines, numbered by the line
            // where it starts.
            writeLinePrefix(state, view.path, firstLineOf(view.lines, span) + 1, span.start - base + 1, span.start,
                            true);
            // Trimming acts on the expanded text, so it also removes blanks that the replacement
            // itself put in front.
            state.output += s.trim ? trimmedStart(expansion) : std::string_view(expansion);
            closeLink(state);
            state.output += lineTerminator(s);
        }
    }
    return view.spans.size();
}

}  // namespace prask::grep
