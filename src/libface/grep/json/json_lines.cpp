#include "libface/grep/json/json_lines.h"

#include <algorithm>
#include <memory_resource>

#include "front/run_end.h"
#include "libface/grep/json/json_messages.h"
#include "libface/grep/json/json_report.h"
#include "libface/grep/search/binary_detection.h"
#include "libface/grep/search/single_literal_plan.h"
#include "search/match_entry.h"

namespace prask::grep {

namespace {

// The worker's span-finding half; null for a plain literal matcher, which
// needs none. A half that cannot be made would leave every file unsearched:
// that is out of memory, not an answer.
ScratchHalf* spanScratchOf(JsonWorker& worker, const CompiledMatcher& matcher) {
    if (!matcher.is_regex) return nullptr;
    if (!worker.made_span_scratch) {
        Result<ScratchHalf> half = createSecondScratch(std::pmr::new_delete_resource(), matcher);
        if (!half) failOutOfMemory();
        worker.span_scratch.emplace(std::move(*half));
        worker.made_span_scratch = true;
    }
    return &*worker.span_scratch;
}

std::string renderMessages(const JsonFileReport& report, std::string_view path, std::string_view bytes,
                           std::optional<uint64_t> binary_offset, uint64_t& bytes_printed) {
    std::string path_value;
    writeJsonData(path_value, path);
    std::string out;
    writeJsonBegin(out, path_value);
    for (const JsonReportedLine& line : report.lines) {
        const std::string_view text = bytes.substr(line.start, line.end - line.start);
        writeJsonLineHead(out, line.match ? "match" : "context", path_value, text, line.line_number, line.start);
        for (size_t k = 0; k < line.submatches.size(); ++k)
            writeJsonSubmatch(out, text, line.submatches[k].start, line.submatches[k].end, k == 0);
        closeJsonLine(out);
    }
    // The end message counts what came before it, not itself.
    bytes_printed = out.size();
    writeJsonEnd(
        out, path_value,
        JsonEndStats{binary_offset, report.bytes_searched, bytes_printed, report.matched_lines, report.matches});
    return out;
}

}  // namespace

FileOutput printJsonLines(const StandardSearch& search, SearchScratch& scratch, JsonWorker& worker,
                          std::string_view path, std::string_view bytes) {
    // A UTF-8 mark here is one more than the reading step dropped (a text
    // that began with two); offsets count from after it.
    if (bytes.size() >= 3 && bytes.starts_with("\xEF\xBB\xBF") && (search.settings->encoding & 0x3F) != 1)
        bytes.remove_prefix(3);
    const CompiledMatcher& matcher = *search.matcher;
    PrinterState state;
    state.matcher = &matcher;
    state.settings = *search.settings;
    const SearchSettings& s = state.settings;
    JsonStats& stats = worker.stats;
    const JsonSearch json{state, spanScratchOf(worker, matcher), search.prefilter};
    FileOutput result;
    result.kind = OutputKind::FileNoExempt;
    // Skipped files count as searched, with no bytes.
    auto skip = [&] {
        ++stats.files_searched;
        return result;
    };
    if (bytes.empty()) return skip();

    const bool whole_buffer = searchesWholeBuffer(matcher, s);
    std::optional<uint64_t> binary_offset;
    if (const std::optional<uint64_t> nul = detectsBinary(!s.text, s) ? findNul(bytes, 0) : std::nullopt) {
        if (whole_buffer) {
            // A NUL past the first 64 KiB leaves the buffer text: a streaming
            // reader would have searched that much as text already.
            if (*nul < std::min<uint64_t>(bytes.size(), 65536)) return skip();
        } else {
            const uint64_t stop = binaryStopPoint(bytes, *nul);
            if (stop == 0) return skip();
            bytes = bytes.substr(0, stop);
            binary_offset = *nul;
        }
    }
    ++stats.files_searched;

    JsonFileReport report;
    // Most files of a walk hold no match: where a line with a match is what
    // selects, one test of the buffer proves that before lines are split.
    const bool provable =
        search.strategy == SearchStrategy::Auto && !s.invert_match && !s.word && !s.crlf && !s.null_data;
    if (!whole_buffer && provable && !containsMatchByLine(matcher, scratch, bytes)) {
        report.bytes_searched = bytes.size();
    } else if (whole_buffer) {
        report = reportMatchGroups(json, bytes);
    } else {
        std::optional<CandidatePlan> plan;
        if (search.strategy != SearchStrategy::LineTable)
            plan = chooseCandidatePlan(s, matcher, search.prefilter,
                                       planSingleLiteral(matcher, s.multi_line, s.no_literal_plan, bytes));
        report = reportLineByLine(json, bytes, plan ? &*plan : nullptr);
    }
    if (!report.lines.empty()) {
        ++stats.files_with_match;
        stats.matches += report.matches;
        stats.matched_lines += report.matched_lines;
        if (!s.quiet) {
            uint64_t bytes_printed = 0;
            result.output = renderMessages(report, path, bytes, binary_offset, bytes_printed);
            result.emit = true;
            stats.bytes_printed += bytes_printed;
        }
    }
    stats.bytes_searched += report.bytes_searched;
    return result;
}

}  // namespace prask::grep
