/*
 * Selects lines of an already split buffer, then counts or prints them. Every search runs through
 * TableSearch, which holds references to the printer state, the scratch, the lines and the
 * optional candidate marks, so all of these must outlive it. searchLineTable picks one of its four
 * loops from the settings, while countLineBatch runs only the counting loop and leaves its
 * progress in the caller's LineCount. After the last batch, finishLineCount turns that count into
 * output. Marks come from buildCandidateLines and must have one entry per line of the same table.
 */
#include "libface/grep/search/line_table_search.h"

#include <algorithm>

#include "libface/grep/print/line_spans.h"
#include "libface/grep/print/line_writers.h"
#include "search/match_entry.h"

namespace prask::grep {

namespace {

// Line slices carry no terminator, so a line that reaches buffer_end exactly had none. With no
// buffer_end set, each line is taken as terminated.
bool hasTerminator(const PrinterState& state, std::string_view line) {
    return state.buffer_end == nullptr || line.data() + line.size() != state.buffer_end;
}

// Compares against the lines that remain instead of adding first, so a huge `after` cannot
// overflow. With 10 lines, index 7 and after 5 give 9, while after 1 gives 8. `count` must not be
// 0, or the subtraction wraps.
uint64_t lastWindowLine(uint64_t index, uint64_t after, size_t count) {
    const uint64_t last = count - 1;
    return after >= last - std::min<uint64_t>(index, last) ? last : index + after;
}

class TableSearch {
public:
    TableSearch(PrinterState& state, SearchScratch& scratch, std::string_view path,
                const std::vector<std::string_view>& lines, const std::vector<uint8_t>* candidates)
        : state_(state), s_(state.settings), scratch_(scratch), path_(path), lines_(lines), candidates_(candidates) {}

    // A mark of 0 rejects the line without running the matcher. That holds only for searches that
    // are not inverted, which is why buildCandidateLines makes no marks under invert_match.
    bool selected(size_t i) {
        if (candidates_ != nullptr && (*candidates_)[i] == 0) return false;
        return isSelectedLine(state_, scratch_, lines_[i]);
    }

    // Counts the lines (or, for a count of matches, the matches) until no
    // later line can add to the count.
    void count(LineCount& count) {
        const bool matches = s_.output_mode == OutputMode::CountMatches && !s_.invert_match;
        const bool listing =
            s_.output_mode == OutputMode::FilesWithMatch || s_.output_mode == OutputMode::FilesWithoutMatch;
        for (size_t i = 0; i < lines_.size() && !count.done; ++i) {
            if (count.window_left) {
                if (*count.window_left == 0) {
                    count.done = true;
                    break;
                }
                --*count.window_left;
            }
            if (matches) {
                if (candidates_ != nullptr && (*candidates_)[i] == 0) continue;
                const uint64_t found = countLineSpans(state_, lines_[i]);
                if (found == 0) continue;
                count.count += found;
            } else {
                if (!selected(i)) {
                    // The first unselected line after a counted one ends the run, but a gap inside
                    // the max_count window does not.
                    if (s_.stop_after_run && count.matched_lines != 0 && !count.window_left) count.done = true;
                    continue;
                }
                ++count.count;
            }
            ++count.matched_lines;
            if (listing) count.done = true;
            if (s_.max_count != 0 && count.matched_lines == s_.max_count && !count.window_left) {
                if (s_.after_context == 0) count.done = true;
                count.window_left = s_.after_context;
            }
        }
    }

    // Every line in order: selected ones (up to max_count) as matches, the
    // rest as context.
    uint64_t passthru() {
        uint64_t selected_lines = 0;
        for (size_t i = 0; i < lines_.size(); ++i) {
            // After max_count the matcher is no longer run: the remaining lines print as context
            // even if they hold a match.
            const bool is_selected = (s_.max_count == 0 || selected_lines < s_.max_count) && selected(i);
            if (is_selected) ++selected_lines;
            if (is_selected && s_.only_matching && !s_.invert_match)
                writeOnlyMatching(state_, path_, printedLine(i, true));
            else
                printWholeLine(i, is_selected);
        }
        return selected_lines;
    }

    uint64_t onlyMatching() {
        uint64_t printed_lines = 0;
        for (size_t i = 0; i < lines_.size(); ++i) {
            if (candidates_ != nullptr && (*candidates_)[i] == 0) continue;
            if (writeOnlyMatching(state_, path_, printedLine(i, true)) == 0) continue;
            // The increment comes first, so a max_count of 0 is never equal and means no limit.
            if (++printed_lines == s_.max_count) break;
        }
        return printed_lines;
    }

    // Works in two passes, because a group's leading context comes before the line that causes it:
    // first the selected lines are listed, then the groups are printed around them. Selected lines
    // in the window after the max_count line are flagged to print as matches, but they are not
    // listed, so they neither extend the window nor add to the returned number.
    uint64_t general() {
        std::vector<size_t> listed;
        bool stopped_at_max = false;
        for (size_t i = 0; i < lines_.size(); ++i) {
            if (!selected(i)) {
                if (s_.stop_after_run && !listed.empty()) break;
                continue;
            }
            listed.push_back(i);
            if (listed.size() == s_.max_count) {
                stopped_at_max = true;
                break;
            }
        }
        std::vector<uint8_t> flags(lines_.size(), 0);
        if (stopped_at_max) markAfterWindow(listed.back(), flags);
        for (size_t i : listed) flags[i] = 1;
        printGroups(listed, flags);
        return listed.size();
    }

private:
    // Flags the selected lines among the after_context lines after `index`.
    void markAfterWindow(size_t index, std::vector<uint8_t>& flags) {
        if (s_.after_context == 0 || index + 1 >= lines_.size()) return;
        const uint64_t last = lastWindowLine(index, s_.after_context, lines_.size());
        for (uint64_t i = index + 1; i <= last; ++i) {
            if (selected(i)) flags[i] = 1;
        }
    }

    void printGroups(const std::vector<size_t>& listed, const std::vector<uint8_t>& flags) {
        std::optional<uint64_t> last_printed;
        for (size_t line : listed) {
            const uint64_t first = line - std::min<uint64_t>(line, s_.before_context);
            const uint64_t last = lastWindowLine(line, s_.after_context, lines_.size());
            const uint64_t start = last_printed ? std::max(first, *last_printed + 1) : first;
            if (start > last) continue;
            if (last_printed && start > *last_printed + 1 && (s_.before_context != 0 || s_.after_context != 0))
                writeContextSeparator(state_);
            for (uint64_t i = start; i <= last; ++i) printLine(i, flags[i] != 0);
            last_printed = last;
        }
    }

    PrintedLine printedLine(size_t i, bool is_match) const {
        return {lines_[i], i + 1, is_match, hasTerminator(state_, lines_[i])};
    }

    // Lines holding matches show only those in the only-matching form; the
    // others (context lines, or the selected lines of an inverted search)
    // print whole.
    void printLine(size_t i, bool flagged) {
        if (s_.only_matching && flagged != s_.invert_match) {
            writeOnlyMatching(state_, path_, printedLine(i, flagged));
            return;
        }
        printWholeLine(i, flagged);
    }

    // The line as a match (flagged) or as context, per match when asked.
    void printWholeLine(size_t i, bool flagged) {
        const PrintedLine line = printedLine(i, flagged);
        const bool has_matches = flagged != s_.invert_match;
        // When no per-match line was written, the line still prints whole below.
        if (s_.per_match && flagged && writePerMatchLines(state_, path_, line) != 0) return;
        uint64_t column = 0;
        if (s_.column && has_matches) {
            forEachLineMatch(state_, line.text, [&](MatchSpan span) {
                column = span.start + 1;
                return false;
            });
        }
        // Measured from the start of the whole buffer, so the lines must be views into it and not
        // copies.
        const auto offset = static_cast<uint64_t>(line.text.data() - state_.buffer_start);
        writeLinePrefix(state_, path_, line.number, column, offset, flagged);
        writeLineBody(state_, line.text, flagged, {}, line.had_terminator, 0);
    }

    PrinterState& state_;
    const SearchSettings& s_;
    SearchScratch& scratch_;
    std::string_view path_;
    const std::vector<std::string_view>& lines_;
    const std::vector<uint8_t>* candidates_;
};

}  // namespace

std::optional<std::vector<uint8_t>> buildCandidateLines(const PrinterState& state, const CandidatePlan* plan,
                                                        std::string_view buffer,
                                                        const std::vector<std::string_view>& lines) {
    // Under invert_match the lines without a match are the selected ones, so a missing candidate
    // could not rule a line out.
    if (plan == nullptr || state.settings.invert_match || state.settings.stop_after_run || lines.empty())
        return std::nullopt;
    std::vector<uint8_t> marks(lines.size(), 0);
    auto start_of = [&](size_t i) { return static_cast<uint64_t>(lines[i].data() - buffer.data()); };
    size_t i = 0;
    uint64_t from = 0;
    while (Position candidate = findNextCandidate(*plan, buffer, from)) {
        while (i + 1 < lines.size() && start_of(i + 1) <= *candidate) ++i;
        if (i + 1 >= lines.size()) {
            marks[i] = 1;
            break;
        }
        marks[i] = 1;
        from = start_of(i + 1);
    }
    return marks;
}

bool isSelectedLine(PrinterState& state, SearchScratch& scratch, std::string_view line) {
    const SearchSettings& s = state.settings;
    const std::string_view text = withoutTrailingCr(s, line);
    bool match = false;
    // isMatch decides a whole-word search only when the matcher checks words itself; otherwise the
    // line's match spans decide, and the first one is enough.
    if (s.word && !state.matcher->whole_word) {
        forEachLineMatch(state, line, [&](MatchSpan) {
            match = true;
            return false;
        });
    } else {
        match = isMatch(*state.matcher, scratch, text);
    }
    return match != s.invert_match;
}

bool printsOnlyCounts(const SearchSettings& settings) {
    const OutputMode mode = settings.output_mode;
    return mode == OutputMode::FilesWithMatch || mode == OutputMode::FilesWithoutMatch ||
           mode == OutputMode::CountLines || mode == OutputMode::CountMatches;
}

void countLineBatch(PrinterState& state, SearchScratch& scratch, const std::vector<std::string_view>& lines,
                    const std::vector<uint8_t>* candidates, LineCount& count) {
    // The path is empty because counting prints nothing; finishLineCount gets the real one.
    TableSearch(state, scratch, {}, lines, candidates).count(count);
}

uint64_t finishLineCount(PrinterState& state, std::string_view path, const LineCount& count) {
    switch (state.settings.output_mode) {
        case OutputMode::FilesWithMatch:
            if (count.count == 0) return 0;
            printPathLine(state, path);
            return 1;
        case OutputMode::FilesWithoutMatch:
            if (count.count != 0) return 1;
            printPathLine(state, path);
            return 0;
        default:
            return writeCountLine(state, path, count.count);
    }
}

uint64_t searchLineTable(PrinterState& state, SearchScratch& scratch, std::string_view path,
                         const std::vector<std::string_view>& lines, const std::vector<uint8_t>* candidates) {
    const SearchSettings& s = state.settings;
    TableSearch search(state, scratch, path, lines, candidates);
    if (printsOnlyCounts(s)) {
        LineCount count;
        search.count(count);
        return finishLineCount(state, path, count);
    }
    if (s.passthru && s.output_mode == OutputMode::PassthruLines) return search.passthru();
    // This loop needs no list or flags, but it prints no context, so any context setting goes to
    // the general search.
    if (s.only_matching && !s.invert_match && s.before_context == 0 && s.after_context == 0)
        return search.onlyMatching();
    return search.general();
}

}  // namespace prask::grep
