#include "libface/grep/search/standard_search.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "libface/grep/print/line_spans.h"
#include "libface/grep/print/line_writers.h"
#include "libface/grep/print/path_printing.h"
#include "libface/grep/search/binary_detection.h"
#include "libface/grep/search/candidate_plan.h"
#include "libface/grep/search/every_line_print.h"
#include "libface/grep/search/line_slices.h"
#include "libface/grep/search/line_stats.h"
#include "libface/grep/search/line_table_search.h"
#include "libface/grep/search/no_match_report.h"
#include "libface/grep/search/single_literal_plan.h"
#include "libface/grep/whole/whole_buffer_printer.h"
#include "search/match_entry.h"

namespace prask::grep {

namespace {

char terminatorOf(const SearchSettings& s) { return s.null_data ? '\0' : '\n'; }

bool printsLines(OutputMode mode) {
    return mode != OutputMode::FilesWithMatch && mode != OutputMode::FilesWithoutMatch &&
           mode != OutputMode::CountLines && mode != OutputMode::CountMatches;
}

// Every hit of the plan is a match that lies inside one line (a hit of a
// whole-word search may sit inside a longer word).
bool hitsAreMatches(const CandidatePlan& plan, const SearchSettings& s) {
    if (!isExactPlan(plan) || s.word) return false;
    return std::none_of(plan.literals.begin(), plan.literals.end(), [&](std::string_view literal) {
        return literal.find(terminatorOf(s)) != std::string_view::npos ||
               (s.crlf && literal.find('\r') != std::string_view::npos);
    });
}

// The fast path takes no per-line state beyond the line itself. Whole words
// are no obstacle when the matcher's own line test checks them.
bool fastPathFits(const SearchSettings& s, const CompiledMatcher& matcher) {
    return !s.invert_match && (!s.word || matcher.whole_word) && !s.passthru && !s.per_match && !s.stats &&
           !s.stop_after_run && !s.replacement && s.before_context == 0 && s.after_context == 0 &&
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
        if (!candidate || *candidate >= buffer.size()) break;
        size_t line_end = buffer.find(terminator, *candidate);
        if (line_end == std::string_view::npos) line_end = buffer.size();
        // pos starts a line, so the candidate's line starts after the last
        // terminator between them.
        const void* before = memrchr(buffer.data() + pos, terminator, *candidate - pos);
        const size_t line_start =
            before == nullptr ? pos : static_cast<size_t>(static_cast<const char*>(before) - buffer.data()) + 1;
        const std::string_view line = buffer.substr(line_start, line_end - line_start);
        const bool had_terminator = line_end < buffer.size();
        pos = line_end + 1;
        if (!exact && !isMatch(*state.matcher, scratch, withoutTrailingCr(s, line))) continue;
        if (s.output_mode == OutputMode::FilesWithMatch) {
            printPathLine(state, path);
            return 1;
        }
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
        if (++lines == s.max_count) break;
    }
    if (s.output_mode == OutputMode::FilesWithoutMatch) printPathLine(state, path);
    if (s.output_mode == OutputMode::CountLines) return writeCountLine(state, path, lines);
    if (s.output_mode == OutputMode::CountMatches) return writeCountLine(state, path, matches);
    return lines;
}

uint64_t searchLines(PrinterState& state, SearchScratch& scratch, std::string_view path, std::string_view text,
                     const std::vector<std::string_view>& lines, const std::optional<CandidatePlan>& plan) {
    std::optional<std::vector<uint8_t>> candidates =
        buildCandidateLines(state, plan ? &*plan : nullptr, text, lines);
    return searchLineTable(state, scratch, path, lines, candidates ? &*candidates : nullptr);
}

// Bytes of a batch: the first is small, so an answer found early (a path
// list) splits little; later ones double up to 64 KiB, so the line table
// (16 bytes a line) stays within 1 MiB however short the lines.
constexpr size_t kFirstBatchBytes = 4096;
constexpr size_t kBatchBytes = 65536;

// The end of the batch of `size` bytes that starts at `at`: after the
// terminator that ends the line holding its last byte, else the buffer's end.
size_t batchEnd(std::string_view buffer, size_t at, size_t size, char terminator) {
    if (buffer.size() - at <= size) return buffer.size();
    const size_t last = at + size - 1;
    const void* found = std::memchr(buffer.data() + last, terminator, buffer.size() - last);
    if (found == nullptr) return buffer.size();
    return static_cast<size_t>(static_cast<const char*>(found) - buffer.data()) + 1;
}

// Where only counts print: the line table is built a batch at a time, and
// the statistics, when kept, are counted from the same batches.
uint64_t countInBatches(PrinterState& state, SearchScratch& scratch, std::string_view path, std::string_view buffer,
                        const std::optional<CandidatePlan>& plan, LineStatsCollector* stats) {
    const char terminator = terminatorOf(state.settings);
    LineCount count;
    std::vector<std::string_view> lines;
    size_t batch_size = kFirstBatchBytes;
    for (size_t at = 0; at < buffer.size() && !(count.done && (stats == nullptr || stats->done()));
         batch_size = std::min(batch_size * 2, kBatchBytes)) {
        const size_t end = batchEnd(buffer, at, batch_size, terminator);
        const std::string_view batch = buffer.substr(at, end - at);
        lines.clear();
        splitLineSlices(batch, terminator, lines);
        if (stats != nullptr) stats->add(lines);
        if (!count.done) {
            std::optional<std::vector<uint8_t>> candidates =
                buildCandidateLines(state, plan ? &*plan : nullptr, batch, lines);
            countLineBatch(state, scratch, lines, candidates ? &*candidates : nullptr, count);
        }
        at = end;
    }
    return finishLineCount(state, path, count);
}

void addStats(const StandardSearch& search, const LineStats& stats) {
    if (search.counters == nullptr) return;
    search.counters->matches += stats.matches;
    search.counters->matched_lines += stats.matched_lines;
    search.counters->bytes_searched += stats.searched_end;
    search.counters->searches += 1;
}

// Whether the buffer cannot hold a match: the prefilter's needle, or every
// required literal, is absent from all of it. Under invert_match or passthru
// a buffer without matches still prints, and a zero count may print too.
bool provenWithoutMatch(const StandardSearch& search, std::string_view buffer) {
    const SearchSettings& s = *search.settings;
    if (s.invert_match || (s.passthru && s.output_mode == OutputMode::PassthruLines)) return false;
    if (s.include_zero && (s.output_mode == OutputMode::CountLines || s.output_mode == OutputMode::CountMatches))
        return false;
    if (search.prefilter.present && absenceProvesNoMatch(s, search.prefilter.needle) &&
        !containsPrefilterNeedle(search.prefilter, buffer))
        return true;
    const std::span<const std::string_view> literals = search.required_literals;
    return !literals.empty() &&
           std::all_of(literals.begin(), literals.end(),
                       [&](std::string_view literal) { return absenceProvesNoMatch(s, literal); }) &&
           !containsAnyLiteral(buffer, literals);
}

std::optional<CandidatePlan> candidatePlanFor(const StandardSearch& search, std::string_view buffer) {
    const SearchSettings& s = *search.settings;
    const CompiledMatcher& matcher = *search.matcher;
    if (search.strategy == SearchStrategy::LineTable) return std::nullopt;
    if (search.forced_plan != nullptr) return *search.forced_plan;
    const SearchPlan search_plan = planSingleLiteral(matcher, s.multi_line, s.no_literal_plan, buffer);
    if (search.forced_kind)
        return candidatePlanOfKind(*search.forced_kind, s, matcher, search.prefilter, search_plan);
    return chooseCandidatePlan(s, matcher, search.prefilter, search_plan);
}

// How a buffer is searched; all is chosen before anything prints.
enum class Route : uint8_t {
    ProvenWithoutMatch,  // a literal every match holds is absent: the no-match report
    BinaryText,          // a NUL early on: the text before the stop point, then the warning
    ListByOneTest,       // a path list answered by one has-match test
    WholeBuffer,         // matches may cross lines: no line split
    EveryLine,           // the pattern selects every line: no plan, no line table
    FastPath,            // candidate to candidate, no line table
    CountBatches,        // only counts print: the line table a batch at a time
    LineTable,           // the lines (or the plan's candidate lines) in one table
};

struct SearchRoute {
    Route route = Route::LineTable;
    std::optional<uint64_t> nul;        // BinaryText: the first NUL
    std::optional<CandidatePlan> plan;  // FastPath, CountBatches, LineTable: the candidate plan, if any
};

SearchRoute chooseRoute(const StandardSearch& search, std::string_view buffer) {
    const SearchSettings& s = *search.settings;
    const CompiledMatcher& matcher = *search.matcher;
    if (provenWithoutMatch(search, buffer)) return {Route::ProvenWithoutMatch, {}, {}};
    const bool whole = searchesWholeBuffer(matcher, s);
    const std::optional<uint64_t> nul = detectsBinary(search.binary_detection, s) ? findNul(buffer, 0) : std::nullopt;
    // A buffer searched whole stays text when its first NUL comes late.
    if (nul && !(whole && *nul >= std::min<uint64_t>(buffer.size(), 65536))) return {Route::BinaryText, nul, {}};
    if (whole) return {Route::WholeBuffer, {}, {}};
    // Whether a file has a match is one test, unless a line with a match is
    // not what decides it.
    const bool automatic =
        search.strategy == SearchStrategy::Auto && search.forced_plan == nullptr && !search.forced_kind;
    const bool listing = s.output_mode == OutputMode::FilesWithMatch || s.output_mode == OutputMode::FilesWithoutMatch;
    if (listing && search.list_paths && automatic && !s.invert_match && !s.word && !s.crlf && !s.null_data)
        return {Route::ListByOneTest, {}, {}};
    if (automatic && selectsEveryLine(s, matcher)) return {Route::EveryLine, {}, {}};
    SearchRoute route{Route::LineTable, std::nullopt, candidatePlanFor(search, buffer)};
    // A forced plan still takes the fast path where it fits.
    if (route.plan && search.strategy == SearchStrategy::Auto && fastPathFits(s, matcher))
        route.route = Route::FastPath;
    else if (printsOnlyCounts(s) && search.strategy != SearchStrategy::LineTable)
        route.route = Route::CountBatches;
    return route;
}

FileOutput reportWithoutMatch(const StandardSearch& search, std::string_view path, std::string_view buffer) {
    PathOutput paths;
    paths.sink = search.sink;
    paths.color = search.color;
    paths.path_color = search.settings->path_color;
    SearchCounters counters;
    reportNoMatch({search.settings, search.matcher, &paths, search.counters != nullptr ? search.counters : &counters,
                   search.binary_detection},
                  path, buffer);
    FileOutput result;
    result.output = std::move(paths.buffer);
    result.exempt = paths.escape_bytes;
    result.emit = !result.output.empty();
    return result;
}

// Lines print under a heading that names the file, instead of with its path.
bool printsHeading(const SearchSettings& s) {
    return s.heading && s.output_mode == OutputMode::LinesWithHeadings && !s.per_match;
}

PrinterState printerFor(const StandardSearch& search, std::string_view buffer) {
    PrinterState state;
    state.matcher = search.matcher;
    state.settings = *search.settings;
    state.links = search.links;
    state.color = search.color;
    state.buffer_start = buffer.data();
    state.buffer_end = buffer.data() + buffer.size();
    state.with_path = search.with_filename && !printsHeading(*search.settings);
    return state;
}

// Hands over what printed: with the file's kind when a line was selected;
// output past `empty_length` (a lone heading) only unless dropped.
FileOutput finishOutput(PrinterState& state, uint64_t selected, OutputKind kind, bool drop_empty_heading,
                        size_t empty_length) {
    FileOutput result;
    result.exempt = state.escape_bytes;
    result.kind = selected != 0 ? kind : OutputKind::NoFile;
    result.emit = selected != 0 || (!drop_empty_heading && state.output.size() > empty_length);
    result.output = std::move(state.output);
    return result;
}

// The text before the stop point of a buffer with a NUL, as a line reader
// would have seen it: the lines it prints, or their count, then the warning
// where lines printed.
FileOutput printBinaryText(const StandardSearch& search, SearchScratch& scratch, std::string_view path,
                           std::string_view buffer, uint64_t nul) {
    const SearchSettings& s = *search.settings;
    const CompiledMatcher& matcher = *search.matcher;
    const char terminator = terminatorOf(s);
    const uint64_t stop = binaryStopPoint(buffer, nul);
    const std::string_view searched = buffer.substr(0, stop);
    std::vector<std::string_view> lines;
    if (s.stats) {
        splitLineSlices(searched, terminator, lines);
        addStats(search, collectLineMatchStats(matcher, s, searched, lines, search.prefilter));
    }
    FileOutput result;
    if (s.output_mode == OutputMode::FilesWithoutMatch) {
        result.passed_over = true;
        return result;
    }
    // A buffer searched whole is not searched as far as a line reader got.
    if (searchesWholeBuffer(matcher, s)) return result;
    PrinterState state = printerFor(search, buffer);
    state.buffer_end = buffer.data() + stop;
    // A matcher that may match across lines searches the text before the
    // stop point whole, as any text of it.
    uint64_t selected = 0;
    if (matchesAcrossLines(matcher)) {
        selected = printWholeBuffer(state, path, searched);
    } else {
        if (!s.stats) splitLineSlices(searched, terminator, lines);
        selected = searchLines(state, scratch, path, searched, lines, std::nullopt);
    }
    if (selected != 0 && printsLines(s.output_mode)) {
        writeBinaryWarning(state, path, search.with_filename, nul);
        // The lines carry no path under a heading: the heading names the file.
        if (printsHeading(s) && search.with_filename) {
            std::string printed = std::move(state.output);
            state.output.clear();
            printPathLine(state, path);
            state.output += printed;
        }
    }
    return finishOutput(state, selected, OutputKind::FileNoSeparator, false, 0);
}

FileOutput listByOneTest(const StandardSearch& search, SearchScratch& scratch, std::string_view path,
                         std::string_view buffer) {
    PrinterState state = printerFor(search, buffer);
    const bool has_match = containsMatchByLine(*search.matcher, scratch, buffer);
    if (has_match == (search.settings->output_mode == OutputMode::FilesWithMatch)) printPathLine(state, path);
    return finishOutput(state, state.output.empty() ? 0 : 1, OutputKind::File, false, 0);
}

// The routes over text that print lines, counts or path lists.
FileOutput printText(const StandardSearch& search, SearchScratch& scratch, std::string_view path,
                     std::string_view buffer, const SearchRoute& route) {
    const SearchSettings& s = *search.settings;
    const CompiledMatcher& matcher = *search.matcher;
    PrinterState state = printerFor(search, buffer);
    std::vector<std::string_view> lines;
    if (route.route == Route::LineTable) splitLineSlices(buffer, terminatorOf(s), lines);
    std::optional<LineStatsCollector> stats;
    if (s.stats) {
        stats.emplace(matcher, s, buffer, search.prefilter);
        if (route.route != Route::CountBatches) stats->add(lines);
    }
    const bool heading = printsHeading(s) && search.with_filename;
    if (heading) printPathLine(state, path);
    const size_t empty_length = state.output.size();
    uint64_t selected = 0;
    switch (route.route) {
        case Route::WholeBuffer: selected = printWholeBuffer(state, path, buffer); break;
        case Route::EveryLine: selected = printEveryLine(state, path, buffer); break;
        case Route::FastPath: selected = literalFastPath(state, scratch, *route.plan, path, buffer); break;
        case Route::CountBatches:
            selected = countInBatches(state, scratch, path, buffer, route.plan, stats ? &*stats : nullptr);
            break;
        default: selected = searchLines(state, scratch, path, buffer, lines, route.plan); break;
    }
    if (stats) addStats(search, stats->result());
    // A files-without-match answer prints when nothing was selected.
    if (s.output_mode == OutputMode::FilesWithoutMatch) selected = selected == 0 ? 1 : 0;
    return finishOutput(state, selected, OutputKind::File, heading, empty_length);
}

}  // namespace

FileOutput printStandardLines(const StandardSearch& search, SearchScratch& scratch, std::string_view path,
                              std::string_view buffer) {
    const SearchRoute route = chooseRoute(search, buffer);
    switch (route.route) {
        case Route::ProvenWithoutMatch: return reportWithoutMatch(search, path, buffer);
        case Route::BinaryText: return printBinaryText(search, scratch, path, buffer, *route.nul);
        case Route::ListByOneTest: return listByOneTest(search, scratch, path, buffer);
        default: return printText(search, scratch, path, buffer, route);
    }
}

}  // namespace prask::grep
