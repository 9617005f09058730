/*
 * Turns one buffer into output text and a decision on whether to hand it over. printStandardLines
 * fills a PrinterState, settles buffers with a NUL byte first, then tries a single has-match test
 * for path listings, and otherwise picks the whole-buffer printer, the jump from literal to
 * literal, or the line table. Whichever runs appends to state.output and returns a number that the
 * finish step reads as selected or not. The early branches return at once, so the later ones can
 * take the buffer as text to be searched in full.
 */
#include "libface/grep/standard_search.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "libface/grep/binary_detection.h"
#include "libface/grep/candidate_plan.h"
#include "libface/grep/line_slices.h"
#include "libface/grep/line_spans.h"
#include "libface/grep/line_table_search.h"
#include "libface/grep/line_writers.h"
#include "libface/grep/single_literal_plan.h"
#include "libface/grep/whole_buffer_printer.h"
#include "search/match_entry.h"

namespace prask::grep {

namespace {

using store::OutputMode;

char terminatorOf(const SearchSettings& s) { return s.null_data ? '\0' : '\n'; }

bool printsLines(OutputMode mode) {
    return mode != OutputMode::FilesWithMatch && mode != OutputMode::FilesWithoutMatch &&
           mode != OutputMode::CountLines && mode != OutputMode::CountMatches;
}

// Every hit of the plan is a match that lies inside one line.
bool hitsAreMatches(const CandidatePlan& plan, const SearchSettings& s) {
    if (!isExactPlan(plan)) return false;
    // A literal holding the terminator could hit across two lines, and with crlf one holding '\r'
    // could hit bytes that the line test leaves out. Such hits still need isMatch.
    return std::none_of(plan.literals.begin(), plan.literals.end(), [&](std::string_view literal) {
        return literal.find(terminatorOf(s)) != std::string_view::npos ||
               (s.crlf && literal.find('\r') != std::string_view::npos);
    });
}

// The fast path takes no per-line state beyond the line itself.
bool fastPathFits(const SearchSettings& s, const CompiledMatcher& matcher) {
    return !s.invert_match && !s.word && !s.passthru && !s.per_match && !s.stats && !s.stop_after_run &&
           !s.replacement && s.before_context == 0 && s.after_context == 0 &&
           !(s.only_matching && canMatchEmpty(matcher));
}

// Jumps from candidate to candidate, printing each matching line; never
// splits the buffer. Returns the number of selected lines.
uint64_t literalFastPath(PrinterState& state, SearchScratch& scratch, const CandidatePlan& plan,
                         std::string_view path, std::string_view buffer) {
    const SearchSettings& s = state.settings;
    const char terminator = terminatorOf(s);
    const bool exact = hitsAreMatches(plan, s);
    uint64_t pos = 0;
    uint64_t lines = 0;
    uint64_t matches = 0;
    uint64_t number = 1;
    uint64_t counted_to = 0;
    while (pos <= buffer.size()) {
        const Position candidate = findNextCandidate(plan, buffer, pos);
        // A candidate at the buffer's end lies on no line, so it ends the search.
        if (!candidate || *candidate >= buffer.size()) break;
        size_t line_end = buffer.find(terminator, *candidate);
        if (line_end == std::string_view::npos) line_end = buffer.size();
        // The check for 0 keeps *candidate - 1 from wrapping, which would make rfind search the
        // whole buffer. In "ab\ncd\n" a candidate at 4 finds the terminator at 2, so the line runs
        // from 3 to 5.
        const size_t before = *candidate == 0 ? std::string_view::npos : buffer.rfind(terminator, *candidate - 1);
        const size_t line_start = before == std::string_view::npos ? 0 : before + 1;
        const std::string_view line = buffer.substr(line_start, line_end - line_start);
        const bool had_terminator = line_end < buffer.size();
        // Going on after the terminator selects a line once, however many candidates it holds. An
        // unterminated last line sets pos to size + 1, which ends the loop.
        pos = line_end + 1;
        // An inexact candidate only says where to look; the matcher decides on the line, after pos
        // has moved on, so a rejected line is not tried again.
        if (!exact && !isMatch(*state.matcher, scratch, withoutTrailingCr(s, line))) continue;
        if (s.output_mode == OutputMode::FilesWithMatch) {
            printPathLine(state, path);
            return 1;
        }
        // Returns without printing, since one matching line rules the path out; the caller turns
        // this 1 into "nothing to print".
        if (s.output_mode == OutputMode::FilesWithoutMatch) return 1;
        if (s.output_mode == OutputMode::CountMatches)
            matches += exact ? countExactHits(plan, withoutTrailingCr(s, line), had_terminator)
                             : countLineSpans(state, line);
        if (printsLines(s.output_mode)) {
            number += static_cast<uint64_t>(
                std::count(buffer.begin() + static_cast<ptrdiff_t>(counted_to),
                           buffer.begin() + static_cast<ptrdiff_t>(line_start), terminator));
            counted_to = line_start;
            const PrintedLine printed{line, number, true, had_terminator};
            if (s.only_matching) {
                writeOnlyMatching(state, path, printed);
            } else {
                uint64_t column = 0;
                if (s.column) {
                    forEachLineMatch(state, line, [&](MatchSpan span) {
                        column = span.start + 1;
                        return false;
                    });
                }
                writeLinePrefix(state, path, number, column, line_start, true);
                writeLineBody(state, line, true, {}, had_terminator, 0);
            }
        }
        // lines is at least 1 here, so a max_count of 0 never stops the loop.
        if (++lines == s.max_count) break;
    }
    // Reached in this mode only when no line matched, because the first match returns above.
    if (s.output_mode == OutputMode::FilesWithoutMatch) printPathLine(state, path);
    if (s.output_mode == OutputMode::CountLines) return writeCountLine(state, path, lines);
    if (s.output_mode == OutputMode::CountMatches) return writeCountLine(state, path, matches);
    return lines;
}

// Splits the text before building the candidate marks, which are made for those lines. Without
// marks, a null pointer goes to the line table search.
uint64_t searchLines(PrinterState& state, SearchScratch& scratch, std::string_view path, std::string_view text,
                     const std::optional<CandidatePlan>& plan) {
    std::vector<std::string_view> lines;
    splitLineSlices(text, terminatorOf(state.settings), lines);
    std::optional<std::vector<uint8_t>> candidates =
        buildCandidateLines(state, plan ? &*plan : nullptr, text, lines);
    return searchLineTable(state, scratch, path, lines, candidates ? &*candidates : nullptr);
}

}  // namespace

FileOutput printStandardLines(const StandardSearch& search, SearchScratch& scratch, std::string_view path,
                              std::string_view buffer) {
    const SearchSettings& s = *search.settings;
    const CompiledMatcher& matcher = *search.matcher;
    PrinterState state;
    state.matcher = &matcher;
    state.settings = s;
    state.links = search.links;
    state.color = search.color;
    state.buffer_start = buffer.data();
    state.buffer_end = buffer.data() + buffer.size();
    // The path goes either in the heading or on the lines, not both; per-match output takes no
    // heading, so its lines keep the path.
    const bool heading = s.heading && s.output_mode == OutputMode::Default && !s.per_match;
    state.with_path = search.with_filename && !heading;
    FileOutput result;
    // Moves both the output and the result out, so it can run only once per call. With nothing
    // selected, the output is still handed over if it grew past empty_length, unless
    // drop_empty_heading is set.
    auto finish = [&](uint64_t selected, OutputKind kind, bool drop_empty_heading, size_t empty_length) {
        result.exempt = state.escape_bytes;
        result.kind = selected != 0 ? kind : OutputKind::NoFile;
        result.emit = selected != 0 || (!drop_empty_heading && state.output.size() > empty_length);
        result.output = std::move(state.output);
        return std::move(result);
    };

    const std::optional<uint64_t> nul = detectsBinary(search.binary_detection, s) ? findNul(buffer, 0) : std::nullopt;
    // A whole-buffer search treats a NUL at offset 65536 or later as part of the text: one at
    // 70000 is searched, one at 10 is binary. In a shorter buffer any NUL found lies below the
    // limit and counts as binary.
    const bool late_in_text =
        nul && searchesWholeBuffer(matcher, s) && *nul >= std::min<uint64_t>(buffer.size(), 65536);
    if (nul && !late_in_text) {
        if (s.output_mode == OutputMode::FilesWithoutMatch) {
            result.passed_over = true;
            return result;
        }
        // The default result has emit false, so a binary file prints no count.
        if (s.output_mode == OutputMode::CountLines || s.output_mode == OutputMode::CountMatches) return result;
        // A buffer searched whole is not searched as far as a line reader got.
        if (searchesWholeBuffer(matcher, s)) return result;
        // Only the bytes before the stop point are searched, and buffer_end moves with them so
        // that the printer state describes the same range.
        const uint64_t stop = binaryStopPoint(buffer, *nul);
        state.buffer_end = buffer.data() + stop;
        const uint64_t selected = searchLines(state, scratch, path, buffer.substr(0, stop), std::nullopt);
        if (selected != 0 && s.output_mode != OutputMode::FilesWithMatch) {
            writeBinaryWarning(state, path, search.with_filename, *nul);
            // The lines carry no path under a heading: the heading names the file.
            if (heading && search.with_filename) {
                // The heading is wanted only once something was selected, so it is put in front of
                // lines already written. The clear() is needed because a moved-from string has no
                // specified content.
                std::string lines = std::move(state.output);
                state.output.clear();
                printPathLine(state, path);
                state.output += lines;
            }
        }
        return finish(selected, OutputKind::FileNoSeparator, false, 0);
    }

    // Whether a file has a match is one test, unless a line with a match is
    // not what decides it (or a match may cross lines).
    const bool listing = s.output_mode == OutputMode::FilesWithMatch || s.output_mode == OutputMode::FilesWithoutMatch;
    if (listing && search.list_paths && search.strategy == SearchStrategy::Auto && !s.invert_match && !s.word && !s.crlf && !s.null_data &&
        !searchesWholeBuffer(matcher, s)) {
        // One test serves both modes: the path prints when the answer agrees with the mode, so a
        // file without a match prints only under FilesWithoutMatch. The output then tells finish
        // whether anything was selected.
        const bool has_match = containsMatchByLine(matcher, scratch, buffer);
        if (has_match == (s.output_mode == OutputMode::FilesWithMatch)) printPathLine(state, path);
        return finish(state.output.empty() ? 0 : 1, OutputKind::File, false, 0);
    }

    // Written before the search so that it comes first in the output; finish drops it again when
    // nothing was selected.
    if (heading && search.with_filename) printPathLine(state, path);
    const size_t empty_length = state.output.size();
    const SearchPlan search_plan = planSingleLiteral(matcher, s.multi_line, s.no_literal_plan, buffer);
    std::optional<CandidatePlan> plan;
    // The LineTable strategy leaves the plan empty, which also rules out the fast path.
    // CandidateLines keeps the plan but goes to searchLines.
    if (search.strategy != SearchStrategy::LineTable)
        plan = chooseCandidatePlan(s, matcher, search.prefilter, search_plan);
    uint64_t selected = 0;
    if (searchesWholeBuffer(matcher, s))  // matches may cross lines: no line split
        selected = printWholeBuffer(state, path, buffer);
    else if (plan && search.strategy == SearchStrategy::Auto && fastPathFits(s, matcher))
        selected = literalFastPath(state, scratch, *plan, path, buffer);
    else
        selected = searchLines(state, scratch, path, buffer, plan);
    // A files-without-match answer prints when nothing was selected.
    if (s.output_mode == OutputMode::FilesWithoutMatch) selected = selected == 0 ? 1 : 0;
    return finish(selected, OutputKind::File, heading && search.with_filename, empty_length);
}

}  // namespace prask::grep
