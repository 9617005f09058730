/*
 * Counts the matches and matched lines of one buffer and works out where the search ended. The
 * constructor can settle the answer by itself, when the prefilter's needle is absent or the buffer
 * is searched as a whole; done_ is then set and add ignores its lines. Otherwise add takes the
 * lines in buffer order, over one call or several, as the counts and the after-context window
 * carry over. result reads the state without changing it.
 */
#include "libface/grep/search/line_stats.h"

#include <algorithm>
#include <memory_resource>
#include <optional>

#include "front/run_end.h"
#include "libface/grep/search/binary_detection.h"
#include "libface/grep/search/line_slices.h"
#include "libface/grep/search/single_literal_plan.h"
#include "libface/grep/whole/whole_buffer_lines.h"
#include "libface/grep/whole/whole_buffer_spans.h"
#include "search/search_scratch.h"

namespace prask::grep {

namespace {

// What a selected line adds to the match count under invert_match: one in the
// modes that show or count lines, nothing where matches are counted as spans.
uint64_t invertedLineMatches(OutputMode mode) {
    switch (mode) {
        case OutputMode::FilesWithMatch:
        case OutputMode::FilesWithoutMatch:
        case OutputMode::CountLines:
        case OutputMode::CountMatches:
        case OutputMode::LinesWithHeadings:
            return 1;
        default:
            return 0;
    }
}

}  // namespace

LineStatsCollector::LineStatsCollector(const CompiledMatcher& matcher, const SearchSettings& settings,
                                       std::string_view buffer, const ProbeConfig& prefilter)
    : matcher_(matcher), settings_(settings), buffer_(buffer) {
    // Assumes a full scan; only a limit by max_count moves it back.
    stats_.searched_end = buffer.size();
    // Left out under invert_match, where lines without the needle are among the selected ones.
    if (!settings.invert_match && prefilter.present && absenceProvesNoMatch(settings, prefilter.needle) &&
        !containsPrefilterNeedle(prefilter, buffer)) {
        done_ = true;
        return;
    }
    if (searchesWholeBuffer(matcher, settings)) {
        countWholeBuffer();
        return;
    }
    // A literal matcher needs no scratch.
    if (matcher.is_regex) {
        Result<ScratchHalf> made = createSecondScratch(std::pmr::new_delete_resource(), matcher);
        if (!made) failOutOfMemory();
        scratch_.emplace(std::move(*made));
    }
    // With invert_match the prefilter proves nothing about a line.
    if (!settings.invert_match) line_prefilter_ = prefilter;
}

// A match may cover several lines: every line a non-empty span touches is a
// matched line, counted once.
void LineStatsCollector::countWholeBuffer() {
    done_ = true;
    const LineTable lines = buildLineTable(buffer_, settings_.null_data ? '\0' : '\n');
    std::optional<uint64_t> last_counted;
    for (const MatchSpan& span : collectMatchSpans(matcher_, settings_, buffer_)) {
        if (span.start == span.end) continue;
        ++stats_.matches;
        const uint64_t first = firstLineOf(lines, span);
        const uint64_t last = lastLineOf(lines, span);
        const uint64_t from = last_counted ? std::max(first, *last_counted + 1) : first;
        if (last >= from) stats_.matched_lines += last - from + 1;
        last_counted = last_counted ? std::max(*last_counted, last) : last;
    }
}

void LineStatsCollector::add(const std::vector<std::string_view>& lines) {
    ScratchHalf* scratch = scratch_ ? &*scratch_ : nullptr;
    for (std::string_view line : lines) {
        if (done_) return;
        if (window_left_) {
            // The window is spent, so the search ends where the last matched line did, not where
            // the window did.
            if (*window_left_ == 0) {
                stats_.searched_end = last_end_;
                done_ = true;
                return;
            }
            --*window_left_;
        }
        // The offset comes from the pointers, so each line must be a view into buffer_. In
        // "ab\ncd" the first line ends at 2, before a terminator, and the second at 5, the
        // buffer's size, without one.
        const uint64_t end = static_cast<uint64_t>(line.data() - buffer_.data()) + line.size();
        const bool had_terminator = end < buffer_.size();
        if (!settings_.invert_match) {
            uint64_t found =
                countLineMatches(matcher_, scratch, settings_, line_prefilter_, line, had_terminator, 0);
            if (found == 0) continue;
            stats_.matches += found;
        } else {
            // One match is enough to reject the line, hence the limit of 1.
            if (countLineMatches(matcher_, scratch, settings_, line_prefilter_, line, had_terminator, 1) != 0)
                continue;
            stats_.matches += invertedLineMatches(settings_.output_mode);
        }
        ++stats_.matched_lines;
        last_end_ = end + (had_terminator ? 1 : 0);
        if (settings_.max_count != 0 && stats_.matched_lines == settings_.max_count && !window_left_) {
            if (settings_.after_context == 0) {
                stats_.searched_end = last_end_;
                done_ = true;
                return;
            }
            // Matches in the window still count and move last_end_: with max_count 2 and
            // after_context 1, the line after the second matched line may become a third.
            window_left_ = settings_.after_context;
        }
    }
}

LineStats LineStatsCollector::result() const {
    LineStats stats = stats_;
    // A window that ended with the last line ended the scan too.
    if (!done_ && window_left_ && *window_left_ == 0) stats.searched_end = last_end_;
    return stats;
}

LineStats collectLineMatchStats(const CompiledMatcher& matcher, const SearchSettings& settings,
                                std::string_view buffer, const std::vector<std::string_view>& lines,
                                const ProbeConfig& prefilter) {
    LineStatsCollector collector(matcher, settings, buffer, prefilter);
    collector.add(lines);
    return collector.result();
}

}  // namespace prask::grep
