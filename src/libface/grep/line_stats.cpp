#include "libface/grep/line_stats.h"

#include <memory_resource>
#include <new>
#include <optional>

#include "libface/grep/line_slices.h"
#include "libface/grep/single_literal_plan.h"
#include "search/search_scratch.h"

namespace prask::grep {

namespace {

using store::OutputMode;

// What a selected line adds to the match count under invert_match: one in the
// modes that show or count lines, nothing where matches are counted as spans.
uint64_t invertedLineMatches(OutputMode mode) {
    switch (mode) {
        case OutputMode::FilesWithMatch:
        case OutputMode::FilesWithoutMatch:
        case OutputMode::CountLines:
        case OutputMode::CountMatches:
        case OutputMode::Default:
            return 1;
        default:
            return 0;
    }
}

}  // namespace

LineStats collectLineMatchStats(const CompiledMatcher& matcher, const store::SearchSettings& settings,
                                std::string_view buffer, const std::vector<std::string_view>& lines,
                                const ProbeConfig& prefilter) {
    LineStats stats;
    stats.searched_end = buffer.size();
    if (!settings.invert_match && prefilter.present && !containsPrefilterNeedle(prefilter, buffer)) return stats;

    // A literal matcher needs no scratch.
    std::optional<ScratchHalf> half;
    if (matcher.is_regex) {
        Result<ScratchHalf> made = createSecondScratch(std::pmr::new_delete_resource(), matcher);
        if (!made) throw std::bad_alloc();
        half.emplace(std::move(*made));
    }
    ScratchHalf* scratch = half ? &*half : nullptr;
    // With invert_match the prefilter proves nothing about a line.
    ProbeConfig line_prefilter = settings.invert_match ? ProbeConfig{} : prefilter;

    uint64_t last_end = 0;
    // Slices still counted after max_count was reached; counts down, so a huge
    // after_context cannot overflow.
    std::optional<uint64_t> window_left;
    for (std::string_view line : lines) {
        if (window_left) {
            if (*window_left == 0) {
                stats.searched_end = last_end;
                return stats;
            }
            --*window_left;
        }
        const uint64_t end = static_cast<uint64_t>(line.data() - buffer.data()) + line.size();
        const bool had_terminator = end < buffer.size();
        if (!settings.invert_match) {
            uint64_t found = countLineMatches(matcher, scratch, settings, line_prefilter, line, had_terminator, 0);
            if (found == 0) continue;
            stats.matches += found;
        } else {
            if (countLineMatches(matcher, scratch, settings, line_prefilter, line, had_terminator, 1) != 0) continue;
            stats.matches += invertedLineMatches(settings.output_mode);
        }
        ++stats.matched_lines;
        last_end = end + (had_terminator ? 1 : 0);
        if (settings.max_count != 0 && stats.matched_lines == settings.max_count && !window_left) {
            if (settings.after_context == 0) {
                stats.searched_end = last_end;
                return stats;
            }
            window_left = settings.after_context;
        }
    }
    if (window_left && *window_left == 0) stats.searched_end = last_end;
    return stats;
}

}  // namespace prask::grep
